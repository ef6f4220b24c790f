#pragma once

#include "platform/device/device_identity.h"
#include "repositories/util/player_theme.h"
#include "repositories/util/session_values.h"
#include "shared/net/http_client.h"
#include "shared/utils/app_shell.h"
#include "shared/utils/time_format.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class DataEncodeRepository;
class Registry;
struct Settings;
class StorageRepository;

// The program's utility facade: text lookup, time patterns, Base64 text, the adult-category and
// large-window tests, the device identifier, the PIN report, and the shared session values.
// Operations of other areas (player actions, dialogs) live in util_repository_<area>.cpp files
// beside this one.
class UtilRepository
{
public:
    explicit UtilRepository(Registry &registry);
    ~UtilRepository();
    UtilRepository(const UtilRepository &) = delete;
    UtilRepository &operator=(const UtilRepository &) = delete;

    // ---- texts and formats (util_repository.cpp)

    // The current language's text for `key`, or `fallback` when there is none.
    QString getText(const QString &key, const QString &fallback) const;
    // The clock formatter chosen by the core key "time-format".
    TimeFormat getTimeFormat() const;
    // The text whose UTF-8 bytes the standard Base64 `text` encodes; throws
    // std::invalid_argument when it is malformed.
    QString decodeBase64(const QString &text) const;
    // The same, with nothing instead of an exception.
    static std::optional<QString> tryDecodeBase64(const QString &text);
    // True when a category name marks adult content.
    static bool isAdult(const QString &name);
    // True when the window is taller than the fixed 720-pixel window, i.e. in full screen.
    static bool isFullScreen(double windowHeight) { return windowHeight > 720; }

    // ---- device identity (util_repository_device.cpp)

    // Makes the device identifier and device key known: reads them from the core box, and on the
    // first start of an installation derives the identifier from the hardware and stores it.
    // Always true.
    QCoro::Task<bool> getDeviceId();
    // Where the platform facts are read from (tests use a prepared directory).
    void setDeviceSources(DeviceIdentitySources sources) { m_deviceSources = std::move(sources); }

    // ---- the maker's service (util_repository_service.cpp)

    // Reports a new parental PIN. True on success; false on any failure, never an exception.
    QCoro::Task<bool> changePinCode(QString pin);

    // ---- player operations (util_repository_player.cpp)

    // Subtitle text size in logical pixels: the "subtitle-size" setting, 40 when absent, empty or
    // not a number.
    double getSubtitleSize() const;
    static double subtitleSizeFrom(const QString &stored);
    // Position text of the control bar: "MM : SS", or "HH : MM : SS" from one hour on.
    static QString getTimeStrFromSeconds(qint64 seconds);
    // The seek bar's look, the same for the normal and the full-screen view.
    static PlayerTheme setPlayerTheme() { return PlayerTheme{}; }

    // ---- dialogs (util_repository_dialogs.cpp), shown by the interface's AppShell

    // Each dialog call returns the handle that closes exactly that dialog (0 without an interface).
    void showToast(const QString &message, int width = 300, int bottomPadding = -1);
    // `resultAction` receives the value the content finishes the dialog with.
    DialogHandle showAlertDialog1(const QString &contentUrl, const QVariantMap &properties,
                                  const QString &title, int height, int width,
                                  const DialogPadding &contentPadding = DialogPadding{},
                                  std::function<void(const QVariant &)> resultAction = {});
    DialogHandle showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                      const QString &title, int height, int width);
    DialogHandle showLockAlert(std::function<void()> unlockAction);
    DialogHandle showProgressing();
    // Closes the dialog `handle`; without one, the newest progress overlay (never another dialog).
    void closeDialog(DialogHandle handle = 0);
    // The parental PIN: the stored "lock-code", or the configured default when none is stored.
    QString getLockCode() const;

    // ---- shared state and collaborators

    SessionValues &session() { return m_session; }
    const SessionValues &session() const { return m_session; }

    Registry &registry() const { return m_registry; }
    const Settings &settings() const { return m_settings; }
    StorageRepository &storage() const { return m_storage; }
    DataEncodeRepository &dataEncode() const { return m_dataEncode; }
    HttpClient &http() { return m_http; }

private:
    Registry &m_registry;
    const Settings &m_settings;
    StorageRepository &m_storage;
    DataEncodeRepository &m_dataEncode;
    HttpClient m_http;
    SessionValues m_session;
    DeviceIdentitySources m_deviceSources;
};
