/*
 * Backs the playlist screen. It exposes the playlist state holder's list as maps, keeps a
 * highlighted index moved by keys, and runs the switch, add, delete and reload flows. Those flows
 * are coroutines over the repository and the state holders, and they move between screens through
 * the shell. m_busy keeps add and delete from overlapping, and m_switching keeps two switches from
 * overlapping. Every coroutine holds a weak copy of m_alive and checks for expiry after a
 * suspension before it touches members, because the screen may be destroyed meanwhile.
 */
#include "playlist/playlist_screen_state.h"

#include "app/app_context.h"
#include "app/view_logging.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "repositories/content/catalogue_cache.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>
#include <QUrl>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QString word(const char *key, const char *fallback)
{
    // The text is looked up through the registry's UtilRepository, with the fallback handed over
    // together with the key.
    return AppContext::registry().get<UtilRepository>().getText(QString::fromLatin1(key),
                                                                QString::fromUtf8(fallback));
}

} // namespace

PlaylistScreenState::PlaylistScreenState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_storage(AppContext::registry().get<StorageRepository>()),
      m_util(AppContext::registry().get<UtilRepository>()),
      m_repository(AppContext::registry().get<PlaylistRepository>()),
      m_playlistBloc(AppContext::registry().get<PlayListBloc>()),
      m_contentBloc(AppContext::registry().get<ContentBloc>())
{
    // Each state change of the playlist holder republishes the list and clamps the selection.
    connect(&m_playlistBloc, &PlayListBloc::stateChanged, this, [this] { rebuild(); });
}

PlaylistScreenState::~PlaylistScreenState()
{
    *m_alive = false;
}

QVariantList PlaylistScreenState::playlists() const
{
    const PlayListState &state = m_playlistBloc.state();
    QVariantList list;
    // With no playlists loaded yet the list is empty.
    if (!state.playlists)
        return list;
    for (const PlayListModel &playlist : *state.playlists) {
        list << QVariantMap{{QStringLiteral("id"), playlist.id},
                            {QStringLiteral("name"), playlist.playlistName},
                            {QStringLiteral("selected"), state.selectedPlaylistId == playlist.id}};
    }
    return list;
}

QString PlaylistScreenState::managementPageUrl()
{
    QString url = AppContext::registry().get<Settings>().playlistPageUrl;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url + QStringLiteral("/mylist");
}

QString PlaylistScreenState::deviceAddress() const
{
    return m_util.session().deviceAddress;
}

QString PlaylistScreenState::deviceKey() const
{
    return m_util.session().deviceKey;
}

int PlaylistScreenState::keyTarget(int key, int selected, int count)
{
    int target = -1;
    switch (key) {
    case Qt::Key_Down:
        target = selected + columns;
        break;
    case Qt::Key_Up:
        target = selected - columns;
        break;
    case Qt::Key_Right:
    case Qt::Key_Tab:
        target = selected + 1;
        break;
    case Qt::Key_Left:
        target = selected - 1;
        break;
    default:
        return -1;
    }
    // The playlists form a grid of `columns` tiles per row walked in reading order. Left at the
    // start of a row goes to the previous row's last tile. Any target outside 0..count-1, such as
    // Right on the last tile, gives -1 and the highlight stays.
    return target >= 0 && target < count ? target : -1;
}

QString PlaylistScreenState::webAddress(const QString &typed)
{
    QString address = typed.trimmed();
    // "host:8080" parses as the scheme "host"; only a "://" names a scheme here.
    if (!address.contains(QStringLiteral("://")))
        address.prepend(QStringLiteral("http://"));
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    return address;
}

QString PlaylistScreenState::refusedAddressMessage()
{
    return QStringLiteral("Please enter an http:// or https:// address");
}

QString PlaylistScreenState::playlistAddress(bool m3u, const QString &typed, const QString &username,
                                             const QString &password)
{
    const QString address = webAddress(typed);
    // M3U addresses are used as typed. Otherwise credentials are percent-encoded into the query,
    // so the user "a b" becomes "a%20b". An empty address stays empty.
    if (m3u || address.isEmpty())
        return address;
    return address + QStringLiteral("/get.php?username=") +
           QString::fromLatin1(QUrl::toPercentEncoding(username)) + QStringLiteral("&password=") +
           QString::fromLatin1(QUrl::toPercentEncoding(password));
}

QStringList PlaylistScreenState::missingFields(bool m3u, const QString &title, const QString &address,
                                               const QString &username, const QString &password)
{
    QStringList missing;
    // The field names come in a fixed order, and a username and password are only required for
    // non-M3U entries.
    if (title.isEmpty())
        missing << QStringLiteral("title");
    if (address.isEmpty())
        missing << QStringLiteral("address");
    if (!m3u && username.isEmpty())
        missing << QStringLiteral("username");
    if (!m3u && password.isEmpty())
        missing << QStringLiteral("password");
    return missing;
}

void PlaylistScreenState::rebuild()
{
    // The count is read before the signal. A shrunk list clamps the selection to the last entry,
    // and an empty list clamps it to -1, meaning no highlight.
    const int count = int(playlists().size());
    emit playlistsChanged();
    if (m_selectedIndex >= count) {
        m_selectedIndex = count - 1;
        emit selectedIndexChanged();
    }
}

void PlaylistScreenState::highlight(int index)
{
    if (m_selectedIndex != index) {
        m_selectedIndex = index;
        emit selectedIndexChanged();
    }
    // selectedIndexChanged fires only on a real change, but focusRequested fires for every
    // non-negative index so QML can restore focus to the same tile.
    if (index >= 0)
        emit focusRequested(index);
}

void PlaylistScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

bool PlaylistScreenState::keyPressed(int key)
{
    const int count = int(playlists().size());
    switch (key) {
    case Qt::Key_Escape:
        m_shell.pop();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Tab: {
        // Navigation keys are consumed even when no move is possible, so they don't reach other
        // handlers.
        const int target = keyTarget(key, m_selectedIndex, count);
        if (target >= 0)
            highlight(target);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_selectedIndex >= 0 && m_selectedIndex < count)
            activate(m_selectedIndex);
        return true;
    default:
        // Unhandled keys return false so other handlers can take them.
        return false;
    }
}

void PlaylistScreenState::activate(int index)
{
    if (index < 0 || index >= playlists().size())
        return;
    highlight(index);
    // The switch coroutine is started without awaiting it and runs up to its first suspension.
    changePlaylist(index, false);
}

QCoro::Task<> PlaylistScreenState::changePlaylist(int index, bool isAdd)
{
    const QVariantList list = playlists();
    // A switch already in progress, or a tap on the already selected playlist, returns without
    // closing the screen.
    if (index < 0 || index >= list.size() || m_switching)
        co_return;
    const QVariantMap playlist = list.at(index).toMap();
    if (playlist.value(QStringLiteral("selected")).toBool())
        co_return;
    const QString id = playlist.value(QStringLiteral("id")).toString();
    qCDebug(lcHome) << "switch to playlist" << id;
    m_switching = true;
    if (!isAdd)
        setLoading(true);

    // The screen closes once the new catalogue has loaded (an unreachable list loads empty), at
    // the latest after the time limit.
    QTimer limit;
    limit.setSingleShot(true);
    bool loadingSeen = false;
    // Waiting for LOADING before LOADED keeps an old loaded state from ending the wait early.
    // Starting the timer at 0 fires its timeout on the next event-loop turn, which resumes the
    // coroutine. The timer serves as the connection's context, so the lambda can't outlive the
    // frame's locals.
    const auto connection = connect(&m_contentBloc, &ContentBloc::stateChanged, &limit,
                                    [&limit, &loadingSeen](const ContentState &state) {
                                        if (state.status == ContentProcessStatus::LOADING)
                                            loadingSeen = true;
                                        else if (loadingSeen && state.status == ContentProcessStatus::LOADED)
                                            limit.start(0);
                                    });
    limit.start(switchLimitMs);
    const std::weak_ptr<bool> alive = m_alive;
    // The request is made only after the listener and the timer are set up, so no state change is
    // missed.
    m_playlistBloc.selectPlayList(id, false);
    co_await qCoro(&limit, &QTimer::timeout);
    disconnect(connection);
    // If the screen was destroyed while waiting, it stops before touching any member.
    if (alive.expired())
        co_return;
    m_switching = false;
    if (!isAdd)
        setLoading(false);
    emit switchDone();
    m_shell.pop();
}

void PlaylistScreenState::reload()
{
    qCDebug(lcHome) << "playlist reload";
    // The cached catalogue is cleared before the splash replaces this screen.
    CatalogueCache::clearLocalContentsData(m_storage);
    m_shell.replaceWithSplash();
}

QString PlaylistScreenState::deleteQuestion(const QString &name)
{
    return QStringLiteral("Click Ok to delete the playlist \"%1\". Click Cancel to keep it.").arg(name);
}

void PlaylistScreenState::askDelete()
{
    const QVariantList list = playlists();
    // While an add or delete runs, no question is shown.
    if (m_busy)
        return;
    if (m_selectedIndex < 0 || m_selectedIndex >= list.size()) {
        m_util.showToast(QStringLiteral("Please select the playlist you want to delete"));
        return;
    }
    // The playlist named in the question is the one deleted.
    const QVariantMap chosen = list.at(m_selectedIndex).toMap();
    const QString id = chosen.value(QStringLiteral("id")).toString();
    const std::weak_ptr<bool> alive = m_alive;
    m_util.showYesNoAlertDialog(
        [this, alive, id] {
            // The answer may come after the screen is gone or after another task has started, so
            // both are checked again. The id was taken when the question was asked.
            if (!alive.expired() && !m_busy)
                runDelete(id);
        },
        deleteQuestion(chosen.value(QStringLiteral("name")).toString()),
        word("delelte_playlist", "Delete Playlist"), 250, 450);
}

void PlaylistScreenState::deleteHighlighted()
{
    if (m_busy)
        return;
    const QVariantList list = playlists();
    if (m_selectedIndex < 0 || m_selectedIndex >= list.size()) {
        m_util.showToast(QStringLiteral("Please select the playlist you want to delete"));
        return;
    }
    // Same checks as askDelete, but the highlighted playlist is deleted without confirmation.
    runDelete(list.at(m_selectedIndex).toMap().value(QStringLiteral("id")).toString());
}

QCoro::Task<> PlaylistScreenState::runDelete(QString id)
{
    const std::weak_ptr<bool> alive = m_alive;
    UtilRepository &util = m_util;
    PlayListBloc &bloc = m_playlistBloc;
    // The references are copied into the frame so the steps after the awaits don't reach them
    // through this object, which may be gone by then.
    QmlAppShell &shell = m_shell;
    // Busy is set before the first suspension, so a second add or delete is refused at once.
    m_busy = true;
    const DialogHandle progress = util.showProgressing();
    const bool ok = co_await m_repository.deletePlaylist(id);
    util.closeDialog(progress);
    if (!alive.expired())
        m_busy = false;
    util.showToast(ok ? QStringLiteral("Success to delete playlist")
                      : QStringLiteral("Failed to delete  playlist"));
    co_await QCoro::sleepFor(300ms);
    // The splash screen takes over when no playlist is left, whether or not this screen is.
    const PlayListState &state = bloc.state();
    // The splash takes over even if this screen was destroyed during the waits.
    if (!state.playlists || state.playlists->isEmpty())
        shell.replaceWithSplash();
    else if (!alive.expired())
        rebuild();
}

bool PlaylistScreenState::submitAdd(bool m3u, const QString &title, const QString &address,
                                    const QString &username, const QString &password)
{
    // Missing fields return false without a toast.
    if (m_busy || !missingFields(m3u, title, address, username, password).isEmpty())
        return false;
    const QString url = playlistAddress(m3u, address, username, password);
    if (url.isEmpty()) {
        m_util.showToast(refusedAddressMessage(), 400);
        return false;
    }
    // The add runs without being awaited. True only means it started, and its outcome arrives
    // through addFinished.
    runAdd(title, url);
    return true;
}

QCoro::Task<> PlaylistScreenState::runAdd(QString name, QString url)
{
    const std::weak_ptr<bool> alive = m_alive;
    UtilRepository &util = m_util;
    m_busy = true;
    const DialogHandle progress = util.showProgressing();
    const bool ok = co_await m_repository.addPlaylist(name, url);
    co_await QCoro::sleepFor(500ms);
    util.closeDialog(progress);
    // If the screen is gone, the progress dialog is still closed, but no signal or toast follows.
    if (alive.expired())
        co_return;
    m_busy = false;
    emit addFinished(ok);
    util.showToast(ok ? QStringLiteral("Success to add playlist") : QStringLiteral("Failed to add playlist"));
    if (!ok)
        co_return;
    // A device's first playlist is selected at once.
    co_await QCoro::sleepFor(500ms);
    if (alive.expired())
        co_return;
    // Only when exactly one playlist exists after the add. The switch passes true, so no loading
    // indicator is shown, and it closes the screen once the catalogue has loaded.
    if (playlists().size() == 1)
        co_await changePlaylist(0, true);
}
