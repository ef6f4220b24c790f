#pragma once

#include "app/toast_queue.h"
#include "shared/utils/app_shell.h"

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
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
    // The screens a route opens. A screen not built yet opens as the placeholder screen.
    enum Screen {
        Splash,
        Home,
        Playlists,
        Live,
        Movies,
        Series,
        Replay,
        ReplayProgrammes,
        Settings,
        Detail,
        Player,
        ChannelPlayer,
        Search,
        Recordings,
    };
    Q_ENUM(Screen)
    static constexpr int screenCount = Recordings + 1;

    // Not default-constructible, so that QML takes the registry's instance through create().
    explicit QmlAppShell(QObject *parent);

    static QmlAppShell *create(QQmlEngine *, QJSEngine *);

    ToastQueue *toasts() { return &m_toasts; }

    // The QML file of a screen (a qrc URL as text, the form the stack view takes) (the placeholder's for
    // screens not built yet), and its title as the word-table key and English fallback.
    Q_INVOKABLE static QString screenUrl(Screen screen);
    // The players come in without the fade: it would hold up their first picture.
    Q_INVOKABLE static bool opensAtOnce(const QString &url);
    static bool isBuilt(Screen screen);
    static QString titleKey(Screen screen);
    static QString titleFallback(Screen screen);

    // AppShell
    using AppShell::closeDialog;
    using AppShell::showAlertDialog;
    using AppShell::showToast;
    void replaceWithHome() override;
    void showToast(const QString &message, const ToastOptions &options) override;
    DialogHandle showAlertDialog(const AlertDialogRequest &request) override;
    DialogHandle showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                      const QString &title, int height, int width) override;
    // Once the PIN was entered in this session, runs the unlock action at once (handle 0).
    DialogHandle showLockAlert(const QString &lockCode, const QString &title,
                               std::function<void()> unlockAction) override;
    DialogHandle showProgressing() override;
    // Also for QML, with the handle an open call returned.
    Q_INVOKABLE void closeDialog(int handle) override;
    void closeProgressing() override;

    // Navigation. open() pushes `screen` built with `arguments` on top of the stack; `onClosed`
    // runs when it has left the stack. While a screen opened this way is on the stack, another
    // open() of the same screen does nothing and gives false: a second click on whatever opened
    // it has no effect until it has closed.
    Q_INVOKABLE bool open(Screen screen, const QVariantMap &arguments = {}, const QJSValue &onClosed = {});
    bool open(Screen screen, const QVariantMap &arguments, std::function<void()> onClosed);
    Q_INVOKABLE bool isOpen(Screen screen) const;
    Q_INVOKABLE void pop();
    // The whole stack replaced by `screen`.
    Q_INVOKABLE void replaceAll(Screen screen, const QVariantMap &arguments = {});
    Q_INVOKABLE void replaceWithSplash();

    // Notices and dialogs for the screens, with JavaScript actions.
    // `options`: {width, bottomPadding}, both optional.
    Q_INVOKABLE void toast(const QString &message, const QJSValue &options = {});
    // `options`: {contentPadding: [left, top, right, bottom] or {left, top, right, bottom},
    // onResult: function(value), onDismissed: function()}, all optional.
    Q_INVOKABLE int alertDialog(const QString &contentUrl, const QVariantMap &properties,
                                const QString &title, int height, int width, const QJSValue &options = {});
    // `dismissAction`, when given, runs when the question closes any other way than "Ok".
    Q_INVOKABLE int yesNoDialog(const QJSValue &yesAction, const QString &message, const QString &title,
                                int height, int width, const QJSValue &dismissAction = {});
    Q_INVOKABLE int lockAlert(const QJSValue &unlockAction);
    Q_INVOKABLE int progressing();

    // Ends the program with `code` (the exit dialog's "Yes"). Tests replace the handler.
    Q_INVOKABLE void exitApplication(int code);
    void setExitHandler(std::function<void(int)> handler) { m_exitHandler = std::move(handler); }

    // Reports from Main.qml. `result` is the value the content finished with.
    Q_INVOKABLE void dialogFinished(int id, bool accepted, const QVariant &result = {});
    Q_INVOKABLE void screenClosed(int token);

    int openDialogs() const { return int(m_dialogs.size()); }
    bool isDialogOpen(DialogHandle handle) const { return m_dialogs.contains(handle); }

signals:
    void pushRequested(const QString &url, const QVariantMap &properties, int token);
    void popRequested();
    void replaceAllRequested(const QString &url, const QVariantMap &properties);
    // kind: "alert", "yesno", "lock" or "progress".
    void dialogRequested(int id, const QString &kind, const QVariantMap &arguments);
    void closeDialogRequested(int id);

private:
    struct OpenDialog
    {
        QString kind;
        std::function<void(const QVariant &)> action;
        std::function<void()> dismissAction;
    };
    struct OpenScreen
    {
        int token;
        Screen screen;
        std::function<void()> onClosed;
    };

    DialogHandle openDialog(const QString &kind, const QVariantMap &arguments, OpenDialog dialog);
    DialogHandle openYesNo(std::function<void()> yesAction, std::function<void()> dismissAction,
                           const QString &message, const QString &title, int height, int width);
    QVariantMap screenProperties(Screen screen, const QVariantMap &arguments) const;

    ToastQueue m_toasts;
    QHash<int, OpenDialog> m_dialogs;
    // Progress overlays in order of opening, for closeProgressing().
    QList<DialogHandle> m_progress;
    QList<OpenScreen> m_screens;
    int m_nextId{1};
    std::function<void(int)> m_exitHandler;
};
