#pragma once

#include "app/qml_app_shell.h"

#include <QStringList>

#include <memory>

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;
class ReminderAlerts;
class Registry;

// Puts the interface in front of a filled registry: registers the QML-backed AppShell, then
// loads Main.qml. Used by the program and by the interface tests.
class AppBootstrap
{
public:
    static constexpr auto mainUrl = "qrc:/qt/qml/QevPlayer/app/Main.qml";

    explicit AppBootstrap(Registry &registry);
    ~AppBootstrap();

    // Makes an engine ready for the interface's QML: the module's place in the resources on the
    // import path (Qt 6.4 does not search qrc:/qt/qml by itself), so that `import QevPlayer`
    // finds the module's QML types in every folder, and the tinted-image provider.
    static void prepareEngine(QQmlEngine &engine);

    // Loads the window showing `first` (the splash screen in the program); null when the
    // interface cannot be loaded.
    QQuickWindow *load(QQmlApplicationEngine &engine, QmlAppShell::Screen first = QmlAppShell::Splash);
    QmlAppShell &shell() { return m_shell; }
    // What the engine reported while loading (the logger is off, so nothing else shows it).
    QStringList loadErrors() const { return m_errors; }

private:
    QmlAppShell m_shell{nullptr};
    std::unique_ptr<ReminderAlerts> m_reminders;
    QStringList m_errors;
};
