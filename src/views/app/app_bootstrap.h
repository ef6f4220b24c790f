#pragma once

#include "app/qml_app_shell.h"

#include <QStringList>

class QQmlApplicationEngine;
class QQuickWindow;
class Registry;

// Puts the interface in front of a filled registry: registers the QML-backed AppShell, then
// loads Main.qml. Used by the program and by the interface tests.
class AppBootstrap
{
public:
    static constexpr auto mainUrl = "qrc:/qt/qml/QevPlayer/app/Main.qml";

    explicit AppBootstrap(Registry &registry);
    ~AppBootstrap();

    // Loads the window; null when the interface cannot be loaded.
    QQuickWindow *load(QQmlApplicationEngine &engine);
    QmlAppShell &shell() { return m_shell; }
    // What the engine reported while loading (the logger is off, so nothing else shows it).
    QStringList loadErrors() const { return m_errors; }

private:
    QmlAppShell m_shell{nullptr};
    QStringList m_errors;
};
