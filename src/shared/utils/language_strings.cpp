/*
 * Reads one key of the shared word table as display text: strings as stored, numbers and booleans
 * turned into text, anything else replaced by the caller's fallback.
 */
#include "shared/utils/language_strings.h"

#include <QJsonValue>

QString LanguageStrings::text(const QString &key, const QString &fallback)
{
    const QJsonValue value = s_data.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return fallback; // absent, null, or a list/object that is no text
    }
}
