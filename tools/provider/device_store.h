#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <mutex>
#include <optional>

// Each device's playlists and parental PIN, kept in one JSON file so that additions,
// removals and PIN changes survive a restart. Thread-safe; every change is written through.
//
// Addresses of the stock playlists are stored with the placeholder "{provider}" and
// expanded on each answer, so they stay right when the provider comes back on another port.
class DeviceStore
{
public:
    static constexpr const char *providerPlaceholder = "{provider}";

    // `m3uFirst`: new devices get the M3U demo list before the Xtream Codes account.
    // `bareDevices`: new devices get no playlist at all, as on a first start before the user
    // has added any.
    DeviceStore(QString filePath, QString baseUrl, bool m3uFirst = false, bool bareDevices = false);

    // The device record of the "playlist_information" answer; creates the stock record for a
    // device seen for the first time.
    QJsonObject deviceRecord(const QString &macAddress);
    // Appends a playlist; returns its new id, or nothing when the device is unknown.
    std::optional<QString> addPlaylist(const QString &macAddress, const QString &name, const QString &url);
    // True when the device had a playlist with that id.
    bool removePlaylist(const QString &macAddress, const QString &id);
    // Keeps a salted hash of the PIN, never the PIN itself.
    bool setParentPin(const QString &macAddress, const QString &pin);

    // Helpers shared with the tests.
    static QString pinHash(const QString &salt, const QString &pin);
    static QString deviceKeyFor(const QString &macAddress);

private:
    QJsonObject stockDevice(const QString &macAddress) const;
    QJsonArray expandedUrls(const QJsonArray &stored) const;
    static QString keyOf(const QString &macAddress) { return macAddress.trimmed().toLower(); }
    void load();
    bool save() const;

    QString m_filePath{};
    QString m_baseUrl{};
    bool m_m3uFirst{false};
    bool m_bareDevices{false};
    QJsonObject m_devices{};
    mutable std::mutex m_mutex{};
};
