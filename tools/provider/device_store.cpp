/*
 * Keeps each device's playlist record in one JSON object keyed by the trimmed, lower-cased MAC
 * address. The object is loaded from the state file once, at construction, and each change is
 * written back at once. deviceRecord creates a stock record for a device it has not seen, then
 * answers with its lists, swapping the placeholder for the current base URL. addPlaylist,
 * removePlaylist and setParentPin edit a copy of the stored record, put it back and save, all
 * while holding m_mutex so the object and the file change together.
 */
#include "device_store.h"

#include "word_tables.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

DeviceStore::DeviceStore(QString filePath, QString baseUrl, bool m3uFirst, bool bareDevices)
    : m_filePath(std::move(filePath)), m_baseUrl(std::move(baseUrl)), m_m3uFirst(m3uFirst),
      m_bareDevices(bareDevices)
{
    // A missing or unreadable file leaves m_devices empty, so every device is then first met as
    // new and gets the stock record.
    load();
}

void DeviceStore::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Invalid JSON gives a null document whose object() is empty, so a damaged file starts an
    // empty store, and the next save replaces it.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    m_devices = root.value("devices").toObject();
}

bool DeviceStore::save() const
{
    // Written to a side file and renamed, so a crash never leaves half a state file.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject{{"devices", m_devices}}).toJson(QJsonDocument::Indented));
    // Only setParentPin passes this result on; the other callers keep the in-memory change whether
    // or not the file was written.
    return file.commit();
}

QString DeviceStore::deviceKeyFor(const QString &macAddress)
{
    // Stable per device, so a user sees the same key at every start.
    const QByteArray digest =
        QCryptographicHash::hash(macAddress.trimmed().toLower().toUtf8(), QCryptographicHash::Sha1);
    // Folds the first four digest bytes, big-endian, into 32 bits; 100000 + value % 900000 stays
    // within 100000..999999, e.g. 1234567 gives 334567 + 100000 = 434567, always six digits.
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(digest.at(i));
    return QString::number(100000 + value % 900000);
}

QString DeviceStore::pinHash(const QString &salt, const QString &pin)
{
    // The salt goes before the PIN, and the hex form of the SHA-256 digest is always 64
    // characters.
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + pin).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject DeviceStore::stockDevice(const QString &macAddress) const
{
    // Stored literally; expandedUrls replaces it only when a record is answered.
    const QString provider = QString::fromLatin1(providerPlaceholder);
    QJsonArray urls{
        QJsonObject{{"id", "1"},
                    {"name", "QEV Demo (Xtream Codes)"},
                    {"url", provider},
                    {"playlist_type", "xc"},
                    {"username", "demo"},
                    {"password", "demo"}},
        QJsonObject{{"id", "2"},
                    {"name", "QEV Demo (M3U)"},
                    {"url", provider + "/m3u/demo.m3u"},
                    {"playlist_type", "m3u"}},
        QJsonObject{{"id", "3"},
                    {"name", "QEV Demo (HLS)"},
                    {"url", provider + "/get.php?username=demo&password=demo&type=m3u_plus&output=m3u8"},
                    {"playlist_type", "m3u"}},
        // No usable address: the player keeps it stored but does not offer it.
        QJsonObject{
            {"id", "4"}, {"name", "Local file"}, {"url", "/media/usb/list.m3u"}, {"playlist_type", "m3u"}},
    };
    // next_id stays 5 either way, so lists added later never reuse ids 1 to 4.
    if (m_bareDevices)
        urls = {};
    else if (m_m3uFirst) {
        // Moves the M3U demo (id "2") to the front without changing any id, since callers find
        // lists by id.
        const QJsonValue m3u = urls.takeAt(1);
        urls.prepend(m3u);
    }
    return QJsonObject{{"mac_address", macAddress.trimmed()},
                       {"device_key", deviceKeyFor(macAddress)},
                       {"urls", urls},
                       {"next_id", 5}};
}

QJsonArray DeviceStore::expandedUrls(const QJsonArray &stored) const
{
    QJsonArray out;
    // Only the address changes; a record without a "url" field comes back with an empty one.
    for (const QJsonValue &value : stored) {
        QJsonObject record = value.toObject();
        QString url = record.value("url").toString();
        url.replace(QString::fromLatin1(providerPlaceholder), m_baseUrl);
        record.insert("url", url);
        out.append(record);
    }
    return out;
}

QJsonObject DeviceStore::deviceRecord(const QString &macAddress)
{
    std::lock_guard lock(m_mutex);
    const QString key = keyOf(macAddress);
    // The stock record is saved at first sight, so the device key and lists are already on file at
    // the next start.
    if (!m_devices.contains(key)) {
        m_devices.insert(key, stockDevice(macAddress));
        save();
    }
    const QJsonObject device = m_devices.value(key).toObject();
    // The PIN fields and next_id stay out of the answer; languages are not stored per device.
    return QJsonObject{{"device_key", device.value("device_key")},
                       {"mac_address", device.value("mac_address")},
                       {"urls", expandedUrls(device.value("urls").toArray())},
                       {"languages", interfaceLanguages()}};
}

std::optional<QString> DeviceStore::addPlaylist(const QString &macAddress, const QString &name,
                                                const QString &url)
{
    std::lock_guard lock(m_mutex);
    const QString key = keyOf(macAddress);
    if (!m_devices.contains(key))
        return std::nullopt;
    QJsonObject device = m_devices.value(key).toObject();
    // next_id only grows, so an id freed by a removal is never given out again; a record lacking
    // it starts at 1.
    const int next = device.value("next_id").toInt(1);
    const QString id = QString::number(next);
    QJsonArray urls = device.value("urls").toArray();
    // The player sends Xtream Codes accounts as a full get.php address, so every added
    // playlist is stored as given; its credentials travel inside the address.
    urls.append(QJsonObject{{"id", id}, {"name", name}, {"url", url}, {"playlist_type", "m3u"}});
    device.insert("urls", urls);
    device.insert("next_id", next + 1);
    m_devices.insert(key, device);
    save();
    return id;
}

bool DeviceStore::removePlaylist(const QString &macAddress, const QString &id)
{
    std::lock_guard lock(m_mutex);
    const QString key = keyOf(macAddress);
    // An unknown device yields an empty object, so the loop never runs and no record is created.
    QJsonObject device = m_devices.value(key).toObject();
    QJsonArray urls = device.value("urls").toArray();
    // Only the first list with a matching id is removed.
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (urls.at(i).toObject().value("id").toString() == id) {
            urls.removeAt(i);
            device.insert("urls", urls);
            m_devices.insert(key, device);
            save();
            return true;
        }
    }
    return false;
}

bool DeviceStore::setParentPin(const QString &macAddress, const QString &pin)
{
    std::lock_guard lock(m_mutex);
    const QString key = keyOf(macAddress);
    if (!m_devices.contains(key))
        return false;
    QJsonObject device = m_devices.value(key).toObject();
    // A fresh random salt each time means setting the same PIN twice stores different hashes, and
    // the old salt is dropped.
    const QString salt = QString::number(QRandomGenerator::system()->generate64(), 16);
    device.insert("pin_salt", salt);
    device.insert("pin_sha256", pinHash(salt, pin));
    m_devices.insert(key, device);
    return save();
}
