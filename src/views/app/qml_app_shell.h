#pragma once

#include "app/toast_queue.h"
#include "shared/utils/app_shell.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The interface's AppShell: navigation, dialogs and notices. C++ callers use the AppShell
// calls; screens use the same calls from QML as the `Shell` singleton. Main.qml carries the
// requests out (its stack view, dialog frames and notice layer) and reports back.
class QmlAppShell : public QObject, public AppShell
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    Q_PROPERTY(ToastQueue *toasts READ toasts CONSTANT)

public:
    // Not default-constructible, so that QML takes the registry's instance through create().
    explicit QmlAppShell(QObject *parent);

    static QmlAppShell *create(QQmlEngine *, QJSEngine *);

    static constexpr auto splashUrl = "qrc:/qt/qml/QevPlayer/splash_screen/SplashScreen.qml";
    static constexpr auto homeUrl = "qrc:/qt/qml/QevPlayer/home_screen/HomeScreen.qml";

    ToastQueue *toasts() { return &m_toasts; }

    // AppShell
    void replaceWithHome() override;
    void showToast(const QString &message) override;
    void showToastAt(const QString &message, int width, int bottomPadding) override;
    void showAlertDialog(const QString &contentUrl, const QVariantMap &properties, const QString &title,
                         int height, int width, const DialogPadding &padding) override;
    void showYesNoAlertDialog(std::function<void()> yesAction, const QString &message, const QString &title,
                              int height, int width) override;
    void showLockAlert(const QString &lockCode, const QString &title,
                       std::function<void()> unlockAction) override;
    void showProgressing() override;
    void closeDialog() override;

    // Navigation for the screens. `onClosed` runs when the pushed screen leaves the stack.
    Q_INVOKABLE void push(const QString &url, const QVariantMap &properties = {},
                          const QJSValue &onClosed = {});
    Q_INVOKABLE void pop();
    Q_INVOKABLE void replaceAll(const QString &url, const QVariantMap &properties = {});
    Q_INVOKABLE void replaceWithSplash();

    // Dialogs for the screens, with JavaScript actions.
    Q_INVOKABLE void toast(const QString &message, int width = ToastQueue::defaultWidth,
                           int bottomPadding = -1);
    Q_INVOKABLE void alertDialog(const QString &contentUrl, const QVariantMap &properties,
                                 const QString &title, int height, int width);
    // `dismissAction`, when given, runs when the question closes any other way than "Ok".
    Q_INVOKABLE void yesNoDialog(const QJSValue &yesAction, const QString &message, const QString &title,
                                 int height, int width, const QJSValue &dismissAction = {});
    Q_INVOKABLE void lockAlert(const QJSValue &unlockAction);
    Q_INVOKABLE void progressing();

    // Ends the program with `code` (the exit dialog's "Yes"). Tests replace the handler.
    Q_INVOKABLE void exitApplication(int code);
    void setExitHandler(std::function<void(int)> handler) { m_exitHandler = std::move(handler); }

    // Reports from Main.qml.
    Q_INVOKABLE void dialogFinished(int id, bool accepted);
    Q_INVOKABLE void screenClosed(int token);

    int openDialogs() const { return int(m_dialogActions.size()); }

signals:
    void pushRequested(const QString &url, const QVariantMap &properties, int token);
    void popRequested();
    void replaceAllRequested(const QString &url, const QVariantMap &properties);
    // kind: "alert", "yesno", "lock" or "progress".
    void dialogRequested(int id, const QString &kind, const QVariantMap &arguments);
    void closeDialogRequested();

private:
    int openDialog(const QString &kind, const QVariantMap &arguments, std::function<void()> action,
                   std::function<void()> dismissAction = {});

    ToastQueue m_toasts;
    QHash<int, std::function<void()>> m_dialogActions;
    QHash<int, std::function<void()>> m_dismissActions;
    QHash<int, QJSValue> m_closeCallbacks;
    int m_nextId{1};
    std::function<void(int)> m_exitHandler;
};
