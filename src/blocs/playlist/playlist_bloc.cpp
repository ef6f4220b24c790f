#include "blocs/playlist/playlist_bloc.h"

PlayListBloc::PlayListBloc(Registry &, QObject *parent) : QObject(parent) {}
