#include "blocs/localization/localization_bloc.h"

LocalizationBloc::LocalizationBloc(Registry &, QObject *parent) : QObject(parent) {}
