/*
 * Reads single values from a record's JSON map under fixed type rules and turns them into text,
 * booleans or numbers. Absent or null usually gives a default. A value of the wrong type throws
 * ModelError, whose message quotes the key.
 */
#include "models/json_rules.h"

#include <QVariant>

namespace JsonRules {

namespace {

[[noreturn]] void fail(QLatin1StringView key, const char *what)
{
    // The message is e.g. "\"id\" is missing" or "\"rating\" is not a text".
    throw ModelError(std::string("\"") + std::string(key.data(), key.size()) + "\" " + what);
}

// Qt's JSON reader keeps integral numbers as integers (10.0 reads back as 10), so a whole
// number is written as digits whichever way the sender spelled it.
QString numberText(const QJsonValue &value)
{
    // Integral values give plain digits, e.g. 10 → "10". Only true reals take the shortest form
    // that reads back exactly, e.g. 2.5 → "2.5".
    if (value.toVariant().typeId() != QMetaType::Double)
        return QString::number(value.toInteger());
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

const QString &unknownText()
{
    // Static instances shared by every record that falls back to them.
    static const QString text = QStringLiteral("Unknown");
    return text;
}

const QString &nullText()
{
    static const QString text = QStringLiteral("null");
    return text;
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // Absent and null both read as "null".
        return nullText();
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    // Composite values have no short form; a compact JSON text stands in for them.
    return value.toVariant().toString();
}

QString textFormOr(const QJsonObject &map, QLatin1StringView key, const QString &fallback)
{
    const QJsonValue value = map.value(key);
    // Unlike textForm alone, absent or null gives the caller's fallback here instead of "null".
    if (value.isNull() || value.isUndefined())
        return fallback;
    return textForm(value);
}

QString requiredText(const QJsonObject &map, QLatin1StringView key)
{
    const QJsonValue value = map.value(key);
    // Tells a missing key apart from one of another type in the thrown message.
    if (!value.isString())
        fail(key, value.isUndefined() ? "is missing" : "is not a text");
    return value.toString();
}

QString textOr(const QJsonObject &map, QLatin1StringView key, const QString &fallback)
{
    const QJsonValue value = map.value(key);
    if (value.isNull() || value.isUndefined())
        return fallback;
    // An empty text is returned as it is; only absent or null take the fallback.
    if (!value.isString())
        fail(key, "is not a text");
    return value.toString();
}

bool flag(const QJsonObject &map, QLatin1StringView key)
{
    const QJsonValue value = map.value(key);
    if (value.isNull() || value.isUndefined())
        return false;
    // No conversion is made: the text "true" or the number 1 throws instead of reading as true.
    if (!value.isBool())
        fail(key, "is not a boolean");
    return value.toBool();
}

double real(const QJsonObject &map, QLatin1StringView key)
{
    const QJsonValue value = map.value(key);
    if (value.isNull() || value.isUndefined())
        return 0.0;
    // Any JSON number: integral reals cannot be told from integers after Qt's reader.
    if (!value.isDouble())
        fail(key, "is not a number");
    return value.toDouble();
}

void validateText(const QJsonObject &map, QLatin1StringView key)
{
    const QJsonValue value = map.value(key);
    // Absent or null passes, so only a present value of another type rejects the record.
    if (!value.isNull() && !value.isUndefined() && !value.isString())
        fail(key, "is not a text");
}

} // namespace JsonRules
