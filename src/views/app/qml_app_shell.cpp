#include "app/qml_app_shell.h"

#include "app/app_context.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QCoreApplication>
#include <QQmlEngine>

QmlAppShell::QmlAppShell(QObject *parent) : QObject(parent)
{
    m_exitHandler = [](int code) { QCoreApplication::exit(code); };
}

QmlAppShell *QmlAppShell::create(QQmlEngine *, QJSEngine *)
{
    auto *shell = &AppContext::registry().get<QmlAppShell>();
    QQmlEngine::setObjectOwnership(shell, QQmlEngine::CppOwnership);
    return shell;
}

void QmlAppShell::replaceWithHome()
{
    replaceAll(QString::fromLatin1(homeUrl));
}

void QmlAppShell::replaceWithSplash()
{
    replaceAll(QString::fromLatin1(splashUrl));
}

void QmlAppShell::showToast(const QString &message)
{
    m_toasts.enqueue(message);
}

void QmlAppShell::showToastAt(const QString &message, int width, int bottomPadding)
{
    m_toasts.enqueue(message, width, bottomPadding);
}

void QmlAppShell::toast(const QString &message, int width, int bottomPadding)
{
    m_toasts.enqueue(message, width, bottomPadding);
}

void QmlAppShell::showAlertDialog(const QString &contentUrl, const QVariantMap &properties,
                                  const QString &title, int height, int width, const DialogPadding &padding)
{
    openDialog(
        QStringLiteral("alert"),
        {{QStringLiteral("contentUrl"), contentUrl},
         {QStringLiteral("properties"), properties},
         {QStringLiteral("title"), title},
         {QStringLiteral("height"), height},
         {QStringLiteral("width"), width},
         {QStringLiteral("padding"), QVariantList{padding.left, padding.top, padding.right, padding.bottom}}},
        {});
}

void QmlAppShell::alertDialog(const QString &contentUrl, const QVariantMap &properties, const QString &title,
                              int height, int width)
{
    showAlertDialog(contentUrl, properties, title, height, width, DialogPadding{});
}

void QmlAppShell::showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                       const QString &title, int height, int width)
{
    openDialog(QStringLiteral("yesno"),
               {{QStringLiteral("message"), message},
                {QStringLiteral("title"), title},
                {QStringLiteral("height"), height},
                {QStringLiteral("width"), width}},
               std::move(yesAction));
}

void QmlAppShell::yesNoDialog(const QJSValue &yesAction, const QString &message, const QString &title,
                              int height, int width, const QJSValue &dismissAction)
{
    openDialog(
        QStringLiteral("yesno"),
        {{QStringLiteral("message"), message},
         {QStringLiteral("title"), title},
         {QStringLiteral("height"), height},
         {QStringLiteral("width"), width}},
        [yesAction]() mutable {
            if (yesAction.isCallable())
                yesAction.call();
        },
        [dismissAction]() mutable {
            if (dismissAction.isCallable())
                dismissAction.call();
        });
}

void QmlAppShell::showLockAlert(const QString &lockCode, const QString &title,
                                std::function<void()> unlockAction)
{
    openDialog(QStringLiteral("lock"),
               {{QStringLiteral("lockCode"), lockCode},
                {QStringLiteral("title"), title},
                {QStringLiteral("height"), 280},
                {QStringLiteral("width"), 400}},
               std::move(unlockAction));
}

void QmlAppShell::lockAlert(const QJSValue &unlockAction)
{
    AppContext::registry().get<UtilRepository>().showLockAlert([unlockAction]() mutable {
        if (unlockAction.isCallable())
            unlockAction.call();
    });
}

void QmlAppShell::showProgressing()
{
    openDialog(QStringLiteral("progress"), {}, {});
}

void QmlAppShell::progressing()
{
    showProgressing();
}

void QmlAppShell::closeDialog()
{
    emit closeDialogRequested();
}

int QmlAppShell::openDialog(const QString &kind, const QVariantMap &arguments, std::function<void()> action,
                            std::function<void()> dismissAction)
{
    const int id = m_nextId++;
    m_dialogActions.insert(id, std::move(action));
    if (dismissAction)
        m_dismissActions.insert(id, std::move(dismissAction));
    emit dialogRequested(id, kind, arguments);
    return id;
}

void QmlAppShell::dialogFinished(int id, bool accepted)
{
    // Taken out first: an action may open the next dialog.
    std::function<void()> action = m_dialogActions.take(id);
    std::function<void()> dismissed = m_dismissActions.take(id);
    if (accepted && action)
        action();
    else if (!accepted && dismissed)
        dismissed();
}

void QmlAppShell::push(const QString &url, const QVariantMap &properties, const QJSValue &onClosed)
{
    const int token = m_nextId++;
    if (onClosed.isCallable())
        m_closeCallbacks.insert(token, onClosed);
    emit pushRequested(url, properties, token);
}

void QmlAppShell::screenClosed(int token)
{
    QJSValue callback = m_closeCallbacks.take(token);
    if (callback.isCallable())
        callback.call();
}

void QmlAppShell::pop()
{
    emit popRequested();
}

void QmlAppShell::replaceAll(const QString &url, const QVariantMap &properties)
{
    emit replaceAllRequested(url, properties);
}

void QmlAppShell::exitApplication(int code)
{
    if (m_exitHandler)
        m_exitHandler(code);
}
