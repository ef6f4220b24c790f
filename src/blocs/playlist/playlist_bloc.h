#pragma once

#include <QObject>

class Registry;

class PlayListBloc : public QObject
{
    Q_OBJECT
public:
    explicit PlayListBloc(Registry &registry, QObject *parent = nullptr);
};
