#pragma once

#include <QObject>

class Registry;

class ContentBloc : public QObject
{
    Q_OBJECT
public:
    explicit ContentBloc(Registry &registry, QObject *parent = nullptr);
};
