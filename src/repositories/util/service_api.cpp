/*
 * Builds the service's endpoint addresses and JSON request bodies, and checks reply status. Only
 * endpointUrl needs an instance, for the base address; the rest are static.
 */
#include "repositories/util/service_api.h"

QUrl ServiceApi::endpointUrl(const QString &name) const
{
    // The setting is documented to end with "/", but a hand-edited one may not.
    QString address = m_baseUrl;
    // Only a missing trailing slash is added: a base ending in "api" joined with "add_playlist"
    // gives "api/add_playlist".
    if (!address.endsWith(u'/'))
        address += u'/';
    return QUrl(address + name);
}

QJsonObject ServiceApi::deviceRecordBody(const QString &deviceId, const QString &appVersion)
{
    // Here the device fields are nested under "data", unlike the flat add and remove bodies, and
    // "non_encrypted" is the number 1.
    return QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("mac_address"), deviceId},
                                             {QStringLiteral("app_type"), QString::fromLatin1(appType)},
                                             {QStringLiteral("version"), appVersion}}},
        {QStringLiteral("non_encrypted"), 1},
    };
}

QJsonObject ServiceApi::addPlaylistBody(const QString &deviceAddress, const QString &name, const QString &url)
{
    return QJsonObject{{QStringLiteral("mac_address"), deviceAddress},
                       {QStringLiteral("app_type"), QString::fromLatin1(appType)},
                       {QStringLiteral("playlist_name"), name},
                       {QStringLiteral("url"), url}};
}

QJsonObject ServiceApi::removePlaylistBody(const QString &deviceAddress, const QString &playlistId)
{
    return QJsonObject{{QStringLiteral("mac_address"), deviceAddress},
                       {QStringLiteral("app_type"), QString::fromLatin1(appType)},
                       {QStringLiteral("id"), playlistId}};
}

QJsonObject ServiceApi::pinReportPayload(const QString &deviceAddress, const QString &pin)
{
    return QJsonObject{{QStringLiteral("mac_address"), deviceAddress},
                       {QStringLiteral("app_type"), QString::fromLatin1(appType)},
                       {QStringLiteral("pin_code"), pin}};
}

// Wraps a payload the caller has already scrambled; no encoding happens here.
QJsonObject ServiceApi::scrambledBody(const QString &scrambled)
{
    return QJsonObject{{QStringLiteral("data"), scrambled}};
}

bool ServiceApi::isSuccessReply(const QJsonObject &reply)
{
    // A missing or non-string status converts to empty text and therefore counts as failure.
    return reply.value(QStringLiteral("status")).toString() == QLatin1String("success");
}
