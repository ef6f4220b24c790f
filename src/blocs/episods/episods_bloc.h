#pragma once

#include <QObject>

class Registry;

class EpisodsBloc : public QObject
{
    Q_OBJECT
public:
    explicit EpisodsBloc(Registry &registry, QObject *parent = nullptr);
};
