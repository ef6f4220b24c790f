/*
 * Builds a PlayListModel from one service playlist record and writes it back as JSON. The local
 * readers throw std::runtime_error with a "playlist record:" prefix. The name goes through its own
 * textForm, so any JSON type is shown as text. Xtream Codes records that have both a user name and
 * a password get the M3U list address built onto their url.
 */
#include "models/playlist_model.h"

#include "shared/utils/panel_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace {

QString requiredText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // Missing and wrong-typed values take the same message here.
    if (!value.isString())
        throw std::runtime_error(std::string("playlist record: \"") + key + "\" is not a text");
    return value.toString();
}

QString textOr(const QJsonObject &json, const char *key, const QString &fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // An empty text is kept; only absent or null give the fallback.
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        throw std::runtime_error(std::string("playlist record: \"") + key + "\" is not a text");
    return value.toString();
}

// The service sends names of any JSON type; they are shown in their text form.
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // A number past qint64 (or not finite) is no name: it is read as absent.
        const double number = value.toDouble();
        if (const std::optional<qint64> whole = PanelValues::wholeNumber(number))
            return QString::number(*whole);
        if (!std::isfinite(number) || std::fabs(number) >= 9223372036854775808.0)
            return {};
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Array:
        // Arrays and objects are shown as their compact JSON text, e.g. [1,2] stays "[1,2]".
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

} // namespace

PlayListModel PlayListModel::fromJson(const QJsonObject &json)
{
    PlayListModel model;
    model.id = requiredText(json, "id");
    model.url = requiredText(json, "url");
    model.playlistName = textForm(json.value(QLatin1String("name")));
    // A name that textForm leaves empty (null, absent, empty text, or a number past qint64) is
    // shown as "Unknown".
    if (model.playlistName.isEmpty())
        model.playlistName = QStringLiteral("Unknown");
    model.username = textOr(json, "username", QString());
    model.password = textOr(json, "password", QString());
    // A record with no playlist_type counts as Xtream Codes.
    model.playlistType = textOr(json, "playlist_type", QStringLiteral("xc"));

    if (model.playlistType == QLatin1String("xc") && !model.username.isEmpty() && !model.password.isEmpty()) {
        if (model.url.endsWith(QLatin1Char('/')))
            model.url.chop(1);
        model.url += QStringLiteral("/get.php?username=") + model.username + QStringLiteral("&password=") +
                     model.password;
    }
    return model;
}

QJsonObject PlayListModel::toJson() const
{
    // The name is written under "playlist_name", while fromJson reads "name". The built url goes
    // under both "origin_url" and "url", and the type under both "playlist_type" and
    // "origin_type".
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("playlist_name"), playlistName},
        {QStringLiteral("username"), username},
        {QStringLiteral("password"), password},
        {QStringLiteral("playlist_type"), playlistType},
        {QStringLiteral("origin_url"), url},
        {QStringLiteral("url"), url},
        {QStringLiteral("origin_type"), playlistType},
    };
}
