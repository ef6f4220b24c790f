#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

// The requests of the maker's service: their addresses and bodies, in one place for every
// repository that talks to it. Every request is a POST with a JSON body.
class ServiceApi
{
public:
    static constexpr auto playlistInformation = "playlist_information";
    static constexpr auto addPlaylist = "add_playlist";
    static constexpr auto removePlaylist = "remove_playlist";
    static constexpr auto changeParentPin = "changeParentPin";
    static constexpr auto appType = "windows";

    explicit ServiceApi(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

    // The base address immediately followed by the endpoint name, with exactly one "/" between.
    QUrl endpointUrl(const QString &name) const;
    QUrl endpointUrl(const char *name) const { return endpointUrl(QString::fromLatin1(name)); }

    // "playlist_information": the device identifier and program version in plain JSON, with
    // "non_encrypted" asking for a plain reply.
    static QJsonObject deviceRecordBody(const QString &deviceId, const QString &appVersion);
    // "add_playlist".
    static QJsonObject addPlaylistBody(const QString &deviceAddress, const QString &name, const QString &url);
    // "remove_playlist".
    static QJsonObject removePlaylistBody(const QString &deviceAddress, const QString &playlistId);
    // The PIN report before scrambling; the request body is {"data": scrambled payload}.
    static QJsonObject pinReportPayload(const QString &deviceAddress, const QString &pin);
    static QJsonObject scrambledBody(const QString &scrambled);

    // True when the reply's "status" is the text "success" (add and remove).
    static bool isSuccessReply(const QJsonObject &reply);

private:
    QString m_baseUrl;
};
