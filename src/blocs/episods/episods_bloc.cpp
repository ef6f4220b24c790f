#include "blocs/episods/episods_bloc.h"

EpisodsBloc::EpisodsBloc(Registry &, QObject *parent) : QObject(parent) {}
