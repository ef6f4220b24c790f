/*
 * Turns navigation, dialog and toast requests from C++ and QML into signals that the QML host
 * carries out, and keeps the records needed to run callbacks when the host reports back. A static
 * route table maps each Screen to its QML file and title. open() records the screen under a fresh
 * token and emits pushRequested; screenClosed() with that token removes the record and runs its
 * callback. Dialogs work the same way: openDialog() stores the actions under an id and emits
 * dialogRequested, and dialogFinished() removes the entry and runs the accept or the dismiss
 * action. Screen tokens and dialog ids come from one shared counter.
 */
#include "app/qml_app_shell.h"

#include "app/app_context.h"
#include "app/view_logging.h"
#include "channels/channel_player_state.h"
#include "contents/player_screen_state.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <algorithm>
#include <array>

namespace {

struct Route
{
    // Under qrc:/qt/qml/QevPlayer/; null while the screen is not built.
    const char *file;
    // Empty for Splash and Home, which show no title.
    const char *titleKey;
    const char *titleFallback;
};

// Reached only for a route whose file is null; every row of the table names a file, so as it
// stands isBuilt() is true for each screen.
constexpr auto placeholderFile = "app/PlaceholderScreen.qml";

// By QmlAppShell::Screen.
constexpr std::array<Route, QmlAppShell::screenCount> routes{{
    {"splash_screen/SplashScreen.qml", "", ""},
    {"home_screen/HomeScreen.qml", "", ""},
    {"playlist/PlaylistScreen.qml", "playlists", "Playlists"},
    {"live/ChannelsScreen.qml", "live_tv", "Live TV"},
    {"contents/MovieScreen.qml", "movies", "Movies"},
    {"contents/SeriesScreen.qml", "series", "Series"},
    {"reply/ReplyScreen.qml", "replay", "Replay"},
    {"reply/ReplyProgramScreen.qml", "replay", "Replay"},
    {"setting/SettingScreen.qml", "settings", "Settings"},
    {"contents/ContentDetailScreen.qml", "details", "Details"},
    {"contents/PlayerScreen.qml", "player", "Player"},
    {"channels/ChannelPlayerScreen.qml", "live_tv", "Live TV"},
    {"search/SearchScreen.qml", "search", "Search"},
    {"recordings/RecordingsScreen.qml", "recordings", "Recordings"},
}};

// Values outside the enum, which can arrive from QML as plain ints, fall back to the Home row so
// routes.at() never throws; Screen(20) yields Home's file and its empty title.
const Route &routeOf(QmlAppShell::Screen screen)
{
    const int at = int(screen);
    return routes.at(at >= 0 && at < QmlAppShell::screenCount ? at : int(QmlAppShell::Home));
}

// Gives the named property only when it is a function, and an undefined value otherwise, including
// when options is not an object; callers then test isCallable().
QJSValue callable(const QJSValue &options, const char *name)
{
    if (!options.isObject())
        return {};
    const QJSValue value = options.property(QString::fromLatin1(name));
    return value.isCallable() ? value : QJSValue();
}

// [left, top, right, bottom] or {left, top, right, bottom}; missing sides keep their default.
DialogPadding paddingFrom(const QJSValue &value)
{
    DialogPadding padding;
    // Tested before isObject(), which is also true for a JavaScript array.
    if (value.isArray()) {
        // A short array sets only the leading sides: [8, 4] sets left 8 and top 4, and right and
        // bottom keep their defaults; entries past the fourth are ignored.
        const int length = value.property(QStringLiteral("length")).toInt();
        int *sides[] = {&padding.left, &padding.top, &padding.right, &padding.bottom};
        for (int i = 0; i < 4 && i < length; ++i)
            *sides[i] = value.property(quint32(i)).toInt();
    } else if (value.isObject()) {
        const auto side = [&value](const char *name, int &to) {
            const QJSValue given = value.property(QString::fromLatin1(name));
            // A side given as a string or null keeps its default.
            if (given.isNumber())
                to = given.toInt();
        };
        side("left", padding.left);
        side("top", padding.top);
        side("right", padding.right);
        side("bottom", padding.bottom);
    }
    return padding;
}

} // namespace

QmlAppShell::QmlAppShell(QObject *parent) : QObject(parent)
{
    // By default ends the Qt event loop with the code; setExitHandler() swaps this out.
    m_exitHandler = [](int code) { QCoreApplication::exit(code); };
}

QmlAppShell *QmlAppShell::create(QQmlEngine *, QJSEngine *)
{
    // QML gets the registry's single instance rather than a new object; CppOwnership keeps the QML
    // engine from deleting it.
    auto *shell = &AppContext::registry().get<QmlAppShell>();
    QQmlEngine::setObjectOwnership(shell, QQmlEngine::CppOwnership);
    return shell;
}

bool QmlAppShell::opensAtOnce(const QString &url)
{
    // Compares whole URLs, so the placeholder's URL or any other screen's gives false.
    return url == screenUrl(Player) || url == screenUrl(ChannelPlayer);
}

QString QmlAppShell::screenUrl(Screen screen)
{
    const Route &route = routeOf(screen);
    // Movies, for example, gives qrc:/qt/qml/QevPlayer/contents/MovieScreen.qml.
    return QStringLiteral("qrc:/qt/qml/QevPlayer/") +
           QString::fromLatin1(route.file ? route.file : placeholderFile);
}

bool QmlAppShell::isBuilt(Screen screen)
{
    return routeOf(screen).file != nullptr;
}

QString QmlAppShell::titleKey(Screen screen)
{
    return QString::fromLatin1(routeOf(screen).titleKey);
}

QString QmlAppShell::titleFallback(Screen screen)
{
    return QString::fromLatin1(routeOf(screen).titleFallback);
}

QVariantMap QmlAppShell::screenProperties(Screen screen, const QVariantMap &arguments) const
{
    // A built screen takes the arguments as its own properties; the placeholder instead gets its
    // title, its title key and the arguments nested under one property.
    if (isBuilt(screen))
        return arguments;
    QVariantMap properties{{QStringLiteral("title"), titleFallback(screen)},
                           {QStringLiteral("titleKey"), titleKey(screen)},
                           {QStringLiteral("arguments"), arguments}};
    return properties;
}

void QmlAppShell::replaceWithHome()
{
    replaceAll(Home);
}

void QmlAppShell::replaceWithSplash()
{
    replaceAll(Splash);
}

bool QmlAppShell::open(Screen screen, const QVariantMap &arguments, const QJSValue &onClosed)
{
    // The QJSValue is tested only when the screen closes, so an omitted or non-function onClosed
    // makes the callback do nothing.
    return open(screen, arguments, [onClosed]() mutable {
        if (onClosed.isCallable())
            onClosed.call();
    });
}

bool QmlAppShell::open(Screen screen, const QVariantMap &arguments, std::function<void()> onClosed)
{
    // The guard is per Screen, not per argument set: a Detail screen on the stack blocks opening
    // another Detail with different arguments.
    if (isOpen(screen)) {
        qCDebug(lcShell) << "already open:" << screen;
        return false;
    }
    const int token = m_nextId++;
    // Recorded before the signal is emitted, so a screenClosed() arriving during the emission
    // finds the entry.
    m_screens.append(OpenScreen{token, screen, std::move(onClosed)});
    qCDebug(lcShell) << "open" << screen << token;
    // The stream connects while its player's screen is built.
    if (screen == Player)
        PlayerScreenState::openAhead(AppContext::registry(), arguments);
    else if (screen == ChannelPlayer)
        ChannelPlayerState::openAhead(AppContext::registry(), arguments);
    // The host must hand this token back to screenClosed() once the screen leaves the stack; until
    // then isOpen() stays true and further opens of this screen are refused.
    emit pushRequested(screenUrl(screen), screenProperties(screen, arguments), token);
    return true;
}

bool QmlAppShell::isOpen(Screen screen) const
{
    return std::any_of(m_screens.cbegin(), m_screens.cend(),
                       [screen](const OpenScreen &open) { return open.screen == screen; });
}

void QmlAppShell::screenClosed(int token)
{
    // An unknown or already reported token is ignored, so a repeated report runs the callback only
    // once.
    const auto at = std::find_if(m_screens.begin(), m_screens.end(),
                                 [token](const OpenScreen &open) { return open.token == token; });
    if (at == m_screens.end())
        return;
    // Taken out first: the callback may open the next screen.
    std::function<void()> onClosed = std::move(at->onClosed);
    // Logged before the erase, which invalidates the iterator.
    qCDebug(lcShell) << "closed" << at->screen << token;
    // Erased before the callback runs, so a callback that reopens this same screen is not refused
    // by isOpen().
    m_screens.erase(at);
    if (onClosed)
        onClosed();
}

void QmlAppShell::pop()
{
    // Only asks the host to pop; the record goes away when the host reports the popped screen's
    // token to screenClosed().
    emit popRequested();
}

void QmlAppShell::replaceAll(Screen screen, const QVariantMap &arguments)
{
    qCDebug(lcShell) << "replace all by" << screen;
    // No token is issued here and m_screens is left as it is, so screens opened earlier count as
    // open until the host reports them closed.
    emit replaceAllRequested(screenUrl(screen), screenProperties(screen, arguments));
}

void QmlAppShell::showToast(const QString &message, const ToastOptions &options)
{
    m_toasts.enqueue(message, options.width, options.bottomPadding);
}

void QmlAppShell::toast(const QString &message, const QJSValue &options)
{
    // Missing or non-numeric fields keep the ToastOptions defaults; the queue then swaps a width
    // of zero or less for its default width.
    ToastOptions toastOptions;
    if (options.isObject()) {
        const QJSValue width = options.property(QStringLiteral("width"));
        const QJSValue bottomPadding = options.property(QStringLiteral("bottomPadding"));
        if (width.isNumber())
            toastOptions.width = width.toInt();
        if (bottomPadding.isNumber())
            toastOptions.bottomPadding = bottomPadding.toInt();
    }
    showToast(message, toastOptions);
}

DialogHandle QmlAppShell::showAlertDialog(const AlertDialogRequest &request)
{
    const DialogPadding &padding = request.contentPadding;
    // The padding goes to QML as a list in left, top, right, bottom order, the order paddingFrom()
    // reads an array in; the empty kind is filled in by openDialog().
    return openDialog(
        QStringLiteral("alert"),
        {{QStringLiteral("contentUrl"), request.contentUrl},
         {QStringLiteral("properties"), request.properties},
         {QStringLiteral("title"), request.title},
         {QStringLiteral("height"), request.height},
         {QStringLiteral("width"), request.width},
         {QStringLiteral("padding"), QVariantList{padding.left, padding.top, padding.right, padding.bottom}}},
        OpenDialog{QString(), request.resultAction, request.dismissAction});
}

int QmlAppShell::alertDialog(const QString &contentUrl, const QVariantMap &properties, const QString &title,
                             int height, int width, const QJSValue &options)
{
    AlertDialogRequest request{contentUrl, properties, title, height, width};
    if (options.isObject())
        request.contentPadding = paddingFrom(options.property(QStringLiteral("contentPadding")));
    if (QJSValue onResult = callable(options, "onResult"); onResult.isCallable()) {
        request.resultAction = [this, onResult](const QVariant &value) mutable {
            // Looks up the JavaScript engine that owns this object at result time; with none
            // found, the result is passed on in its string form.
            QJSEngine *engine = qjsEngine(this);
            onResult.call({engine ? engine->toScriptValue(value) : QJSValue(value.toString())});
        };
    }
    // Runs when the host reports the dialog finished without acceptance.
    if (QJSValue onDismissed = callable(options, "onDismissed"); onDismissed.isCallable())
        request.dismissAction = [onDismissed]() mutable { onDismissed.call(); };
    return showAlertDialog(request);
}

DialogHandle QmlAppShell::showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                               const QString &title, int height, int width)
{
    // C++ callers get no dismiss action.
    return openYesNo(std::move(yesAction), {}, message, title, height, width);
}

int QmlAppShell::yesNoDialog(const QJSValue &yesAction, const QString &message, const QString &title,
                             int height, int width, const QJSValue &dismissAction)
{
    std::function<void()> dismissed;
    if (dismissAction.isCallable())
        dismissed = [dismissAction]() mutable { dismissAction.call(); };
    return openYesNo(
        [yesAction]() mutable {
            // Tested when Yes is chosen, so a non-function still yields a dialog whose Yes does
            // nothing.
            if (yesAction.isCallable())
                yesAction.call();
        },
        std::move(dismissed), message, title, height, width);
}

DialogHandle QmlAppShell::openYesNo(std::function<void()> yesAction, std::function<void()> dismissAction,
                                    const QString &message, const QString &title, int height, int width)
{
    return openDialog(QStringLiteral("yesno"),
                      {{QStringLiteral("message"), message},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("height"), height},
                       {QStringLiteral("width"), width}},
                      OpenDialog{QString(),
                                 [yesAction = std::move(yesAction)](const QVariant &) {
                                     // The dialog's result value is ignored; Yes only runs the
                                     // action.
                                     if (yesAction)
                                         yesAction();
                                 },
                                 std::move(dismissAction)});
}

DialogHandle QmlAppShell::showLockAlert(const QString &lockCode, const QString &title,
                                        std::function<void()> unlockAction)
{
    // The PIN was entered in this session already: the lock is open until the program ends.
    if (AppContext::registry().get<ParentalLock>().isUnlocked()) {
        if (unlockAction)
            unlockAction();
        // openDialog() never issues 0, since ids start at 1, so closeDialog(0) and isDialogOpen(0)
        // find nothing.
        return 0;
    }
    // No dismiss action: cancelling leaves the lock closed and runs nothing.
    return openDialog(QStringLiteral("lock"),
                      {{QStringLiteral("lockCode"), lockCode},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("height"), 280},
                       {QStringLiteral("width"), 400}},
                      OpenDialog{QString(),
                                 [unlockAction = std::move(unlockAction)](const QVariant &) {
                                     // The prompt ends accepted only on the right PIN.
                                     AppContext::registry().get<ParentalLock>().unlock();
                                     if (unlockAction)
                                         unlockAction();
                                 },
                                 {}});
}

int QmlAppShell::lockAlert(const QJSValue &unlockAction)
{
    // The lock code is read at every opening, so that a code changed meanwhile applies.
    const UtilRepository &util = AppContext::registry().get<UtilRepository>();
    // The title comes from the word table, with "Parent control" as the fallback.
    return showLockAlert(util.getLockCode(),
                         util.getText(QStringLiteral("parent_control"), QStringLiteral("Parent control")),
                         [unlockAction]() mutable {
                             if (unlockAction.isCallable())
                                 unlockAction.call();
                         });
}

DialogHandle QmlAppShell::showProgressing()
{
    // A progress dialog has no actions; its handle is also kept in m_progress so that
    // closeProgressing() can find the newest one.
    const DialogHandle handle = openDialog(QStringLiteral("progress"), {}, {});
    m_progress.append(handle);
    return handle;
}

int QmlAppShell::progressing()
{
    return showProgressing();
}

void QmlAppShell::closeDialog(int handle)
{
    // Unknown or finished handles, including the 0 of an already unlocked lock, are ignored. The
    // entry stays until the host answers with dialogFinished(), which runs the dismiss action if
    // the host reports the dialog not accepted.
    if (!m_dialogs.contains(handle))
        return;
    qCDebug(lcShell) << "close dialog" << handle;
    emit closeDialogRequested(handle);
}

void QmlAppShell::closeProgressing()
{
    // Closes the newest progress overlay still recorded. With three shown, three calls close them
    // newest first only if the host reports each one finished in between; otherwise each call asks
    // for the same one again.
    if (!m_progress.isEmpty())
        closeDialog(m_progress.constLast());
}

DialogHandle QmlAppShell::openDialog(const QString &kind, const QVariantMap &arguments, OpenDialog dialog)
{
    // Shares the counter with screen tokens, so a dialog id never equals a screen token.
    const int id = m_nextId++;
    dialog.kind = kind;
    m_dialogs.insert(id, std::move(dialog));
    qCDebug(lcShell) << "open dialog" << kind << id;
    // Stored before the signal is emitted, so a dialogFinished() arriving during the emission
    // finds the entry.
    emit dialogRequested(id, kind, arguments);
    return id;
}

void QmlAppShell::dialogFinished(int id, bool accepted, const QVariant &result)
{
    // Taken out first: an action may open the next dialog.
    const auto found = m_dialogs.find(id);
    if (found == m_dialogs.end())
        return;
    const OpenDialog dialog = std::move(found.value());
    m_dialogs.erase(found);
    // Also dropped from the progress list, so closeProgressing() then moves on to the next older
    // overlay.
    m_progress.removeAll(id);
    qCDebug(lcShell) << "dialog finished" << dialog.kind << id << accepted;
    // At most one action runs; an accepted dialog with no action, or a dismissed one with no
    // dismiss action, ends silently.
    if (accepted && dialog.action)
        dialog.action(result);
    else if (!accepted && dialog.dismissAction)
        dialog.dismissAction();
}

void QmlAppShell::exitApplication(int code)
{
    // With the handler cleared, this call does nothing.
    if (m_exitHandler)
        m_exitHandler(code);
}
