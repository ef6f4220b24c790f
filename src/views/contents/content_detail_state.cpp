/*
 * Backs the detail screen of one movie or series. start() takes the item once and publishes what
 * the item itself holds; loadDetails() then asks the content repository for the rest, unless the
 * catalogue is M3U, and applyDetails() fills the texts and ends loading. For a series, the episode
 * bloc's publications drive the season and episode list models through episodsChanged(), and
 * showSeason() narrows the episodes to the selected season. Keys go through keyPressed() to
 * movieKey() or seriesKey(). Opening the player sets playerOpen, which blocks keys and a second
 * open until the shell's close callback clears it, and a shared flag lets callbacks and the
 * coroutine tell whether the object still lives.
 */
#include "contents/content_detail_state.h"

#include "app/app_context.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"

#include <QDesktopServices>
#include <QJsonValue>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The text of the first of `keys` that holds a non-empty text or a number; "" when none does.
QString firstText(const QJsonObject &info, std::initializer_list<const char *> keys)
{
    // Keys are tried in the given order, and a key holding an empty text falls through to the
    // next. Example: {"description": "", "plot": "A"} with keys description, plot gives "A".
    for (const char *key : keys) {
        const QJsonValue value = info.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
        // A number is given as its text in QString::number's default format of six significant
        // digits, so a duration of 95 gives "95".
        if (value.isDouble())
            return QString::number(value.toDouble());
    }
    return {};
}

QCoro::Task<DetailsReply> fetchDetails(ContentRepository &repository, bool m3u, ContentsType kind, QString id)
{
    // No request is made for an M3U catalogue; the empty reply leaves the item's own fields in
    // place.
    if (m3u)
        co_return DetailsReply{};
    const DetailsReply reply = co_await repository.getDetails(kind, id);
    co_return reply;
}

// Tells the episode state the season, then the episode within it. The episode is sent once the
// season's selection is published: run side by side, the episode's publications would equal
// the season's (a state's indexes take no part in its equality) and be dropped with its index.
// The waiter is `owner`'s child, so it goes with the screen if the season never comes. (A
// coroutine waiting on the state's signal was resumed once per publication queued before it
// ran, the second time in a frame that had finished.)
void selectInEpisodeState(QObject *owner, EpisodsBloc &bloc, int season, int episode)
{
    // The season is already selected, so the episode is sent at once and no waiter is made.
    if (bloc.state().selectedSeasonIndex == season) {
        bloc.selectEpisod(false, episode);
        return;
    }
    // The waiter only carries the connection and the queued call; deleting it ends both.
    auto *waiter = new QObject(owner);
    QObject::connect(&bloc, &EpisodsBloc::stateChanged, waiter, [&bloc, waiter, season, episode] {
        // Publications that are not the selected season, such as a loading one or another season,
        // are ignored and the waiter keeps listening.
        if (bloc.state().status != EpisodsProcessStatus::SELECTED_SEASON ||
            bloc.state().selectedSeasonIndex != season)
            return;
        // Disconnected at once, so a later publication of the same season cannot send the episode
        // a second time.
        QObject::disconnect(&bloc, nullptr, waiter, nullptr);
        // Sent once this publication is over, not from inside it.
        QMetaObject::invokeMethod(
            waiter,
            [&bloc, waiter, episode] {
                bloc.selectEpisod(false, episode);
                waiter->deleteLater();
            },
            Qt::QueuedConnection);
    });
    // The season is asked for only after the waiter listens, so a publication made during this
    // call still reaches it.
    bloc.selectEpisod(true, season);
}

} // namespace

// Every collaborator comes from the application's registry and is held by reference for this
// object's life; the trailer site is read from the settings once.
ContentDetailState::ContentDetailState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_util(AppContext::registry().get<UtilRepository>()),
      m_repository(AppContext::registry().get<ContentRepository>()),
      m_playlists(AppContext::registry().get<PlaylistRepository>()),
      m_contentBloc(AppContext::registry().get<ContentBloc>()),
      m_episodsBloc(AppContext::registry().get<EpisodsBloc>()),
      m_trailerSite(AppContext::registry().get<Settings>().trailerSiteUrl)
{}

// Callbacks and loadDetails hold weak copies of this flag and check its expiry before touching
// this object.
ContentDetailState::~ContentDetailState()
{
    *m_alive = false;
}

void ContentDetailState::start(const QString &kind, const QVariant &item)
{
    // Any kind other than "series" is taken as a movie; a variant holding no ContentPtr gives a
    // null item, which the other overload ignores.
    start(kind == u"series" ? ContentsType::series : ContentsType::movie, item.value<ContentPtr>());
}

void ContentDetailState::start(ContentsType kind, const ContentPtr &item)
{
    // Only the first start counts: a second call, or a null item, changes nothing.
    if (m_item || !item)
        return;
    m_kind = kind;
    m_item = item;
    m_liked = item->liked;
    m_poster = item->icon();
    // The backdrop is the poster until the details bring a cover.
    m_backdrop = item->icon();
    m_trailer = item->trailer();
    m_rating = readRating(item->rating());
    // Only a series follows the episode bloc, and it connects before loadDetails hands the bloc
    // the reply, so the bloc's first publications reach the models.
    if (!isMovie()) {
        connect(&m_episodsBloc, &EpisodsBloc::stateChanged, this, &ContentDetailState::episodsChanged);
    }
    // Published before the request, so the screen shows the item's own fields while loading.
    emit itemChanged();
    emit likedChanged();
    emit detailsChanged();
    loadDetails();
}

double ContentDetailState::readRating(const QString &rating)
{
    bool ok = false;
    // Surrounding spaces are dropped first: " 7.5 " gives 7.5, "abc" gives 0, and a text read as
    // infinity or NaN also gives 0.
    const double value = rating.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QCoro::Task<> ContentDetailState::loadDetails()
{
    // Taken before the await, because the screen may be destroyed while the request runs.
    const std::weak_ptr<bool> alive = m_alive;
    // An M3U catalogue has no server to ask: the screen shows what the list holds.
    const DetailsReply details =
        co_await fetchDetails(m_repository, m_playlists.isM3u(), m_kind, m_item->id());
    // The screen went while the request ran, so nothing of this object may be touched.
    if (alive.expired())
        co_return;
    // The episode bloc gets the same reply before the fields are applied.
    if (!isMovie())
        m_episodsBloc.loadEpisods(m_item, details);
    applyDetails(details);
}

void ContentDetailState::applyDetails(const DetailsReply &details)
{
    // Loading ends on every path, the failure included.
    m_loading = false;
    const QJsonValue info = details.json.value(u"info"_s);
    // An info that is present but neither null nor an object counts as a failure: the fields keep
    // the item's values and a toast tells the user. An empty reply, or one without info, is no
    // failure.
    if (!details.isEmpty() && !info.isUndefined() && !info.isNull() && !info.isObject()) {
        emit detailsChanged();
        m_shell.showToast(u"Failed to load the details"_s);
        return;
    }
    if (info.isObject()) {
        // Each field is replaced, even by "", so a key the server leaves out clears what the item
        // gave, the trailer included.
        const QJsonObject fields = info.toObject();
        m_plot = firstText(fields, {"description", "plot"});
        m_trailer = firstText(fields, {"youtube_trailer"});
        // Movies take cover_big and series take cover; with no cover the backdrop falls back to
        // the poster.
        const QString cover = firstText(fields, {isMovie() ? "cover_big" : "cover"});
        m_backdrop = cover.isEmpty() ? m_poster : cover;
        m_releaseDate = firstText(fields, {"releasedate", "releaseDate"});
        m_cast = firstText(fields, {"cast"});
        m_duration = firstText(fields, {"duration"});
        m_director = firstText(fields, {"director"});
        // A trailer button that went away takes the keyboard selection with it.
        if (m_trailer.isEmpty() && m_selectedButton == TrailerButton)
            setSelectedButton(FavoriteButton);
    }
    emit detailsChanged();
}

void ContentDetailState::episodsChanged(const EpisodsState &state, const EpisodsNotice &notice)
{
    // Both models follow the same publication before the selections are checked.
    m_seasons.follow(state, notice);
    m_episodes.follow(state, notice);
    // Only a replaced list can leave a selection out of range: a season index past the new count
    // goes back to the first season.
    if (notice.seasonsReplaced || notice.episodsReplaced) {
        if (m_selectedSeason >= m_seasons.rowCount()) {
            m_selectedSeason = 0;
            emit selectedSeasonChanged();
        }
        showSeason();
    }
}

void ContentDetailState::showSeason()
{
    // Only the selected season's episodes are listed.
    m_episodes.setSeason(m_seasons.rowCount() > 0 ? m_seasons.seasonAt(m_selectedSeason).number : QString());
    // An episode mark past the listed rows is cleared, for example row 5 after switching to a
    // season of three episodes.
    if (m_selectedEpisode >= m_episodes.rowCount())
        setSelectedEpisode(-1);
}

QString ContentDetailState::favoriteLabel() const
{
    // The label texts come from the util repository, with English fallbacks.
    return m_liked ? m_util.getText(u"remove_favorites"_s, u"Remove Favorite"_s)
                   : m_util.getText(u"add_to_favorite"_s, u"Add Favorite"_s);
}

QUrl ContentDetailState::trailerUrl() const
{
    // Trailing slashes of the site's path are dropped before "/watch" is added, so a path of "/"
    // and an empty one both give "/watch".
    QUrl url(m_trailerSite);
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/watch"_s);
    QUrlQuery query;
    query.addQueryItem(u"v"_s, QString::fromLatin1(QUrl::toPercentEncoding(m_trailer)));
    url.setQuery(query);
    return url;
}

void ContentDetailState::watchMovie()
{
    // Ignored with no item, or while a player is already open, so two quick presses open one
    // player.
    if (!m_item || m_playerOpen)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    // Marked open before the shell opens the player, so keys are blocked at once; the callback
    // clears the mark when the player screen closes, if this object still lives.
    setPlayerOpen(true);
    const bool opened = m_shell.open(
        QmlAppShell::Player,
        {{u"kind"_s, contentsTypeName(ContentsType::movie)}, {u"itemId"_s, m_item->id()}}, [this, alive] {
            if (!alive.expired())
                setPlayerOpen(false);
        });
    // A refused open clears the mark here.
    if (!opened)
        setPlayerOpen(false);
}

void ContentDetailState::openEpisode(int row)
{
    const EpisodPtr episod = m_episodes.episodAt(row);
    // A row with no episode is ignored, as is any row while a player is open.
    if (!episod || m_playerOpen)
        return;
    setSelectedEpisode(row);
    setPlayerOpen(true);
    // The episode bloc is told the season and the row through the waiter described above.
    selectInEpisodeState(this, m_episodsBloc, m_selectedSeason, row);
    const std::weak_ptr<bool> alive = m_alive;
    const bool opened = m_shell.open(
        QmlAppShell::Player,
        {{u"kind"_s, contentsTypeName(ContentsType::episod)}, {u"itemId"_s, episod->id()}}, [this, alive] {
            if (!alive.expired())
                setPlayerOpen(false);
        });
    if (!opened)
        setPlayerOpen(false);
}

void ContentDetailState::openTrailer()
{
    // With no trailer there is nothing to open.
    if (m_trailer.isEmpty())
        return;
    // A failure to open is of no consequence here.
    QDesktopServices::openUrl(trailerUrl());
}

void ContentDetailState::toggleFavorite()
{
    if (!m_item)
        return;
    // The mark flips at once for the screen, and the bloc is told the new value.
    m_liked = !m_liked;
    emit likedChanged();
    m_contentBloc.liked(m_kind, m_item->id(), m_liked);
}

void ContentDetailState::selectSeason(int index)
{
    // An index outside the season list is ignored.
    if (index < 0 || index >= m_seasons.rowCount())
        return;
    m_selectedSeason = index;
    emit selectedSeasonChanged();
    // A new season clears the episode mark; then the list shows that season's episodes and is
    // asked to go back to its top.
    setSelectedEpisode(-1);
    showSeason();
    emit episodesToTopRequested();
}

void ContentDetailState::hoverEpisode(int row)
{
    // The pointer only marks the row: the list scrolls for the keyboard alone.
    setSelectedEpisode(row >= 0 && row < m_episodes.rowCount() ? row : -1, false);
}

void ContentDetailState::setSelectedEpisode(int row, bool show)
{
    // An equal row publishes nothing; a new row of 0 or more also asks the list to show it when
    // `show` is set.
    if (row == m_selectedEpisode)
        return;
    m_selectedEpisode = row;
    emit selectedEpisodeChanged();
    if (row >= 0 && show)
        emit episodeShown(row);
}

void ContentDetailState::setSelectedButton(int button)
{
    if (button == m_selectedButton)
        return;
    m_selectedButton = button;
    emit selectedButtonChanged();
}

void ContentDetailState::setPlayerOpen(bool open)
{
    if (open == m_playerOpen)
        return;
    m_playerOpen = open;
    emit playerOpenChanged();
}

QList<int> ContentDetailState::shownButtons() const
{
    // Watch and favourite are always shown, with the trailer between them only when there is one;
    // no trailer gives {0, 2}.
    QList<int> buttons{WatchButton};
    if (!m_trailer.isEmpty())
        buttons << TrailerButton;
    buttons << FavoriteButton;
    return buttons;
}

void ContentDetailState::runButton(int button)
{
    switch (button) {
    case WatchButton:
        watchMovie();
        break;
    case TrailerButton:
        openTrailer();
        break;
    case FavoriteButton:
        toggleFavorite();
        break;
    default:
        break;
    }
}

bool ContentDetailState::keyPressed(int key)
{
    // With no item or an open player the key is not handled, so the QML screen may use it.
    if (!m_item || m_playerOpen)
        return false;
    if (key == Qt::Key_Escape) {
        goBack();
        return true;
    }
    return isMovie() ? movieKey(key) : seriesKey(key);
}

bool ContentDetailState::movieKey(int key)
{
    const QList<int> buttons = shownButtons();
    // -1 when no button is selected or the selected one is no longer shown.
    const int at = int(buttons.indexOf(m_selectedButton));
    switch (key) {
    case Qt::Key_Down:
        // With nothing selected, Down and Up both select Watch; otherwise they step through the
        // shown buttons and stop at the ends. Example: buttons {0, 1, 2} with 2 selected, Down
        // stays on 2.
        setSelectedButton(at < 0 ? WatchButton : buttons.at(std::min(at + 1, int(buttons.size()) - 1)));
        return true;
    case Qt::Key_Up:
        setSelectedButton(at < 0 ? WatchButton : buttons.at(std::max(at - 1, 0)));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        runButton(m_selectedButton);
        return true;
    default:
        return false;
    }
}

bool ContentDetailState::seriesKey(int key)
{
    // Arrow and Enter keys count as handled even when nothing moves.
    const int count = m_episodes.rowCount();
    switch (key) {
    case Qt::Key_Down:
        // Up and Down move within the episodes only while the episodes have focus; from no mark,
        // either key marks the first row.
        if (!m_seasonsHaveFocus && count > 0)
            setSelectedEpisode(m_selectedEpisode < 0 ? 0 : std::min(m_selectedEpisode + 1, count - 1));
        return true;
    case Qt::Key_Up:
        if (!m_seasonsHaveFocus && count > 0)
            setSelectedEpisode(m_selectedEpisode < 0 ? 0 : std::max(m_selectedEpisode - 1, 0));
        return true;
    case Qt::Key_Right:
        // Right moves focus from the seasons to the first episode, only when the season lists
        // episodes.
        if (m_seasonsHaveFocus && count > 0) {
            setSelectedEpisode(0);
            m_seasonsHaveFocus = false;
            emit seasonsHaveFocusChanged();
        }
        return true;
    case Qt::Key_Left:
        // Left gives focus back to the seasons and clears the episode mark.
        if (!m_seasonsHaveFocus) {
            setSelectedEpisode(-1);
            m_seasonsHaveFocus = true;
            emit seasonsHaveFocusChanged();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // Enter plays the selected episode, as a click on its row does.
        if (!m_seasonsHaveFocus && m_selectedEpisode >= 0)
            openEpisode(m_selectedEpisode);
        return true;
    default:
        return false;
    }
}

void ContentDetailState::goBack()
{
    // The episode bloc is shared through the registry; a series empties it before its screen is
    // popped.
    if (!isMovie())
        m_episodsBloc.clear();
    m_shell.pop();
}
