#pragma once

#include <QObject>

class Registry;

class LocalizationBloc : public QObject
{
    Q_OBJECT
public:
    explicit LocalizationBloc(Registry &registry, QObject *parent = nullptr);
};
