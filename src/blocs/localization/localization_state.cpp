/*
 * Gives the status names and the text form of LocalizationState used in logs and QML.
 */
#include "blocs/localization/localization_state.h"

QString localizationStatusName(LocalizationProcessStatus status)
{
    switch (status) {
    case LocalizationProcessStatus::INIT:
        return QStringLiteral("INIT");
    case LocalizationProcessStatus::SELECT:
        return QStringLiteral("SELECT");
    case LocalizationProcessStatus::SELECTED:
        return QStringLiteral("SELECTED");
    }
    // Reached only for a value outside the three enumerators, which yields an empty name.
    return {};
}

QString LocalizationState::toString() const
{
    return QStringLiteral("state is {") + statusName() + QStringLiteral("} |||| {") + selectedCode +
           QStringLiteral("}");
}
