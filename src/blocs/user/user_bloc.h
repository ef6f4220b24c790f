#pragma once

#include <QObject>

class Registry;

class UserBloc : public QObject
{
    Q_OBJECT
public:
    explicit UserBloc(Registry &registry, QObject *parent = nullptr);
};
