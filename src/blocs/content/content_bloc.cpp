#include "blocs/content/content_bloc.h"

ContentBloc::ContentBloc(Registry &, QObject *parent) : QObject(parent) {}
