#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

enum class LocalizationProcessStatus { INIT, SELECT, SELECTED };

QString localizationStatusName(LocalizationProcessStatus status);

// Which interface language the user last chose, and how far the change has got.
class LocalizationState
{
    Q_GADGET
    Q_PROPERTY(QString statusName READ statusName CONSTANT)
    Q_PROPERTY(QString selectedCode MEMBER selectedCode CONSTANT)
public:
    LocalizationProcessStatus status{LocalizationProcessStatus::INIT};
    QString selectedCode;

    // A copy with `nextStatus`, and `nextCode` when given (else the current code).
    LocalizationState copyWith(LocalizationProcessStatus nextStatus,
                               const std::optional<QString> &nextCode = std::nullopt) const
    {
        return LocalizationState{nextStatus, nextCode.value_or(selectedCode)};
    }

    QString statusName() const { return localizationStatusName(status); }
    // "state is {SELECTED} |||| {de}"
    QString toString() const;

    friend bool operator==(const LocalizationState &, const LocalizationState &) = default;
};

// Event: the user picked an interface language.
struct SelectLanguage
{
    QString code;
};

Q_DECLARE_METATYPE(LocalizationState)
