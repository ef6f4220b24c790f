#pragma once

#include "models/model_error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The value rules every record constructor applies to its JSON map.
namespace JsonRules {

// A JSON value as text: texts unchanged, numbers as their shortest decimal digits, booleans as
// "true"/"false", null or absent as "null".
QString textForm(const QJsonValue &value);

// Absent or null -> fallback; any other value goes through textForm.
QString textFormOr(const QJsonObject &map, QLatin1StringView key, const QString &fallback);

// The value must be a JSON text.
QString requiredText(const QJsonObject &map, QLatin1StringView key);

// Absent or null -> fallback; otherwise it must be a JSON text.
QString textOr(const QJsonObject &map, QLatin1StringView key, const QString &fallback);

// Absent or null -> false; otherwise it must be a JSON boolean.
bool flag(const QJsonObject &map, QLatin1StringView key);

// Absent or null -> 0.0; otherwise it must be a JSON number.
double real(const QJsonObject &map, QLatin1StringView key);

// Present and not null -> must be a JSON text; the value is dropped.
void validateText(const QJsonObject &map, QLatin1StringView key);

// Shared texts, so that default fields of thousands of records cost no allocation.
const QString &unknownText();
const QString &nullText();

// An empty text becomes "Unknown".
inline QString orUnknown(const QString &text)
{
    return text.isEmpty() ? unknownText() : text;
}

} // namespace JsonRules
