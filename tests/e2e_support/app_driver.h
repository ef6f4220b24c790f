#pragma once

#include "support/provider_process.h"
#include "support/test_registry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppBootstrap;
class QmlAppShell;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

// Boots the real interface offscreen against a local provider, on a registry of its own in a
// temporary folder, and drives it as a user would: find items by object name, click them, type,
// press keys and take screenshots into the build's "screenshots" folder. One driver per test
// executable; its cases share the provider and the app start.
class AppDriver
{
public:
    AppDriver();
    ~AppDriver();
    AppDriver(const AppDriver &) = delete;
    AppDriver &operator=(const AppDriver &) = delete;

    // Starts the provider (with `providerArguments` on its command line), the registry with its
    // core storage, and the interface in a 1280×720 window. False with the reason in errorString().
    bool start(const QStringList &providerArguments = {});
    // The same, with the settings changed by `configure` before any repository is built.
    bool start(const QStringList &providerArguments, const std::function<void(Settings &)> &configure);
    // Closes the interface, clears the registry and stops the provider; safe to call twice.
    void stop();
    // Whether this run draws through Qt Quick on OpenGL (under tests/run-on-xvfb) rather than
    // the software scene graph offscreen.
    static bool openGlRun();
    QString errorString() const { return m_error; }

    ProviderProcess &provider() { return m_provider; }
    TestRegistry &fixture() { return *m_fixture; }
    template <typename T> T &get() { return m_fixture->get<T>(); }
    AppBootstrap &bootstrap() { return *m_bootstrap; }
    QmlAppShell &shell();
    QQuickWindow *window() const { return m_window; }
    // The code the app asked to exit with, if it did.
    std::optional<int> exitCode() const { return m_exitCode; }

    // The first item of that name under the window (visible ones only unless `hiddenToo`).
    QQuickItem *find(const QString &name, bool hiddenToo = false) const;
    // Waits until a visible item of that name exists; null after `timeoutMs`.
    QQuickItem *waitFor(const QString &name, int timeoutMs = 10000) const;
    // The "text" of the visible item of that name, or an empty text when there is none.
    QString textOf(const QString &name) const;
    // Saves the window as build/screenshots/<name>.png once pending frames have settled.
    bool shoot(const QString &name) const;

    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Clicks the item's centre once no screen transition runs; false when there is no item.
    bool click(QQuickItem *item);
    // From the home screen into Live TV and, by keys, onto the category at `row` until one of its
    // channels is selected; the live screen's state, or null when it does not get there.
    QObject *openLiveCategory(int row);
    void typeText(const QString &text);
    // Closes every dialog the shell has open (after a failed case, so the next starts clean).
    void closeAllDialogs();

private:
    // A screen or a dialog is still moving in or out.
    bool inTransition() const;

    ProviderProcess m_provider;
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window{nullptr};
    std::optional<int> m_exitCode;
    QString m_shotDir;
    QString m_error;
};
