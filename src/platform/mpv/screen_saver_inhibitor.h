#pragma once

#include <QObject>
#include <QString>

// Keeps the display awake while active. Asks the desktop's org.freedesktop.ScreenSaver service
// over D-Bus when a session bus is there, else runs "xdg-screensaver suspend" for the window;
// where neither exists (headless machines) it does nothing.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit ScreenSaverInhibitor(QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // windowId is used by the xdg-screensaver fallback only.
    void setActive(bool active, quintptr windowId = 0);
    bool isActive() const { return m_active; }
    // Which layer took the request: "dbus", "xdg-screensaver" or "none".
    QString method() const { return m_method; }

private:
    void inhibit(quintptr windowId);
    void release();

    bool m_active{false};
    quint32 m_cookie{0};
    quintptr m_windowId{0};
    QString m_method{QStringLiteral("none")};
};
