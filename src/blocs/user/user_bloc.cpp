#include "blocs/user/user_bloc.h"

UserBloc::UserBloc(Registry &, QObject *parent) : QObject(parent) {}
