#include "contents/player_screen_state.h"

#include "app/app_context.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "player/opened_ahead.h"
#include "repositories/player/player_repository.h"
#include "repositories/recording/recording_library.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QCoroFuture>

namespace {

constexpr qint64 second = 1000000;

template <typename List> int indexOfId(const List &list, const QString &id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i)->id() == id)
            return i;
    return -1;
}

} // namespace

PlayerScreenState::PlayerScreenState(QObject *parent) : PlayerScreenState(AppContext::registry(), false, parent) {}

PlayerScreenState::PlayerScreenState(Registry &registry, QObject *parent)
    : PlayerScreenState(registry, true, parent)
{}

PlayerScreenState::PlayerScreenState(Registry &registry, bool engineAtOnce, QObject *parent)
    : QObject(parent), m_registry(registry), m_player(engineAtOnce ? new MpvPlayer(this) : nullptr)
{
    m_subtitleSize = registry.get<UtilRepository>().getSubtitleSize();
}

PlayerScreenState::~PlayerScreenState()
{
    if (m_player)
        m_player->release();
}

void PlayerScreenState::setKindName(const QString &name)
{
    m_kind = contentsTypeFrom(name) == ContentsType::episod ? ContentsType::episod : ContentsType::movie;
}

void PlayerScreenState::setItemId(const QString &id)
{
    m_itemId = id;
}

void PlayerScreenState::setRecording(const QString &fileName)
{
    m_recording = fileName;
}

namespace {

QString aheadKey(ContentsType kind, const QString &id)
{
    return contentsTypeName(kind) + QLatin1Char('/') + id;
}

} // namespace

PlayedItem PlayerScreenState::findItem(Registry &registry, ContentsType kind, const QString &id)
{
    if (kind == ContentsType::episod) {
        const EpisodList &episods = registry.get<EpisodsBloc>().state().episods;
        const int at = indexOfId(episods, id);
        return at >= 0 ? PlayedItem(episods.at(at)) : PlayedItem();
    }
    const ContentList &movies = registry.get<ContentBloc>().state().movies;
    const int at = indexOfId(movies, id);
    return at >= 0 ? PlayedItem(ContentsType::movie, movies.at(at)) : PlayedItem();
}

PlayedItem PlayerScreenState::findRecording(Registry &registry, const QString &fileName)
{
    const RecordingLibrary &library = registry.get<RecordingLibrary>();
    for (const RecordingEntry &entry : library.list()) {
        if (entry.fileName != fileName)
            continue;
        // Only the screen's record: it is in no catalogue list and no history.
        ContentModel::Texts texts;
        texts.id = entry.fileName;
        texts.title = entry.title;
        texts.m3uUrl = library.pathOf(entry.fileName);
        return PlayedItem(ContentsType::movie, std::make_shared<ContentModel>(std::move(texts)));
    }
    return {};
}

QString PlayerScreenState::recordingAddress(Registry &registry, const QString &fileName)
{
    return registry.get<RecordingLibrary>().pathOf(fileName);
}

void PlayerScreenState::openAhead(Registry &registry, const QVariantMap &arguments)
{
    const QString recording = arguments.value(QStringLiteral("recording")).toString();
    if (!recording.isEmpty()) {
        if (findRecording(registry, recording).isValid())
            OpenedAhead::openFile(aheadKey(ContentsType::movie, QStringLiteral("recording/") + recording),
                                  recordingAddress(registry, recording));
        return;
    }
    const ContentsType kind =
        contentsTypeFrom(arguments.value(QStringLiteral("kind")).toString()) == ContentsType::episod
            ? ContentsType::episod
            : ContentsType::movie;
    const QString id = arguments.value(QStringLiteral("itemId")).toString();
    const PlayedItem item = findItem(registry, kind, id);
    if (!item.isValid())
        return;
    OpenedAhead::open(aheadKey(kind, id), addressOf(registry, kind, item), item.streamHeaders());
}

void PlayerScreenState::takeEngineOpenedAhead()
{
    MpvPlayer *opened = OpenedAhead::take(
        aheadKey(m_kind, m_recording.isEmpty() ? m_itemId : QStringLiteral("recording/") + m_recording));
    if (!opened) {
        if (!m_player) {
            m_player = new MpvPlayer(this);
            emit playerChanged();
        }
        return;
    }
    if (m_player) {
        m_player->release();
        m_player->deleteLater();
    }
    opened->setParent(this);
    m_player = opened;
    emit playerChanged();
}

void PlayerScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_recording.isEmpty()) {
        m_kind = ContentsType::movie;
        m_item = findRecording(m_registry, m_recording);
        m_recordingResume = m_registry.get<RecordingLibrary>().position(m_recording) / 1000;
    } else {
        m_item = findItem(m_registry, m_kind, m_itemId);
    }
    takeEngineOpenedAhead();
    m_progress = m_item.progress();
    // Every item is followed, also one reached by a skip or a pick after one without progress.
    connect(m_player->state(), &MpvPlayerState::positionChanged, this, &PlayerScreenState::onPosition);
    emit itemChanged();
    if (m_item.isValid()) {
        markEpisodeWatched();
        init();
    }
}

void PlayerScreenState::markEpisodeWatched()
{
    // Films are marked by the control bar when it receives them; an episode here, on every
    // way to it (the series screen, next and previous, a search pick), with its series.
    if (m_kind != ContentsType::episod || !m_item.episod())
        return;
    const QString id = m_item.episod()->seriesId() + QLatin1Char('-') + m_item.id();
    if (id == m_markedEpisode)
        return;
    m_markedEpisode = id;
    // Told once the current event is over: the screen is usually still being built, and the
    // state holders' news must not run into that.
    QMetaObject::invokeMethod(
        this, [this, id] { m_registry.get<EpisodsBloc>().watched(id); }, Qt::QueuedConnection);
}

QString PlayerScreenState::addressOf(const PlayedItem &item) const
{
    if (!m_recording.isEmpty())
        return recordingAddress(m_registry, m_recording);
    return addressOf(m_registry, m_kind, item);
}

QString PlayerScreenState::addressOf(Registry &registry, ContentsType kind, const PlayedItem &item)
{
    const PlayerRepository &repository = registry.get<PlayerRepository>();
    if (repository.playbackAccount().isM3u)
        return item.m3uUrl();
    return repository.getPlayUrl(kind == ContentsType::episod ? QStringLiteral("series") : QStringLiteral("movie"),
                                 item.id(), item.extension());
}

QCoro::Task<> PlayerScreenState::init()
{
    QPointer<PlayerScreenState> self(this);
    m_playAddress = addressOf(m_item);
    emit itemChanged();
    // Opened ahead by the opener: the stream is on its way already.
    if (m_player->requestedAddress() == m_playAddress && (m_player->opening() || m_player->state()->playing())) {
        m_player->setSubtitleTrackId(QStringLiteral("auto"));
        co_return;
    }
    // Made before the co_await: GCC 12 mishandles temporaries with destructors inside it.
    // A recording is the program's own file; everything else came from a playlist or a panel.
    auto opening = m_recording.isEmpty() ? m_player->open(m_playAddress, m_item.streamHeaders())
                                         : m_player->openFile(m_playAddress);
    const bool opened = co_await std::move(opening);
    // A failed open is left to the control bar's watchdog; a refused one is told at once.
    if (!self)
        co_return;
    if (!opened) {
        m_refusedNotice.check(m_registry, *m_player);
        co_return;
    }
    m_player->setSubtitleTrackId(QStringLiteral("auto"));
}

void PlayerScreenState::onPosition(qint64 position)
{
    // Until the item's own file has started, positions (and the length) are the previous file's.
    if (m_player->opening() || m_player->state()->queueAddress() != m_playAddress)
        return;
    if (!m_promptShown && position / second > 1 && hasResumePoint()) {
        setPromptShown(true);
        showResumeAlert();
    }
}

bool PlayerScreenState::hasResumePoint() const
{
    return m_recording.isEmpty() ? m_progress > 0 : m_recordingResume > 0;
}

void PlayerScreenState::showResumeAlert()
{
    m_resumeTarget = m_recording.isEmpty() ? resumeTarget(m_player->state()->duration() / second, m_progress)
                                           : m_recordingResume;
    emit resumePromptRequested(resumeTimeText(m_resumeTarget));
}

void PlayerScreenState::resumeAccepted()
{
    m_player->seek(m_resumeTarget * second);
}

void PlayerScreenState::setPromptShown(bool shown)
{
    if (m_promptShown == shown)
        return;
    m_promptShown = shown;
    emit promptShownChanged();
}

void PlayerScreenState::goBack()
{
    addToContinue();
    emit closeRequested();
}

void PlayerScreenState::addToContinue()
{
    if (!m_item.isValid())
        return;
    const qint64 position = m_player->state()->position();
    const qint64 duration = m_player->state()->duration();
    const auto fraction = continueFraction(position / second, duration / second);
    if (!m_recording.isEmpty()) {
        // The library keeps a recording's place. One played to its end starts over next time;
        // one left at its very start keeps the place it had, as films do.
        RecordingLibrary &library = m_registry.get<RecordingLibrary>();
        const qint64 lengthMs = duration > 0 ? duration / 1000 : -1;
        if (fraction)
            library.setPosition(m_recording, position / 1000, lengthMs);
        // (In whole seconds, as the rule above counts: the two never leave a gap between them.)
        else if (duration / second > 0 && (position / second) * 100 >= (duration / second) * 99)
            library.setPosition(m_recording, 0, lengthMs);
        return;
    }
    if (!fraction)
        return;
    if (m_kind == ContentsType::episod)
        m_registry.get<EpisodsBloc>().addToContinueEpisods(
            m_item.episod()->seriesId() + QLatin1Char(':') + m_item.id(), *fraction);
    else
        m_registry.get<ContentBloc>().addToContinueMovies(m_item.id(), *fraction);
}

void PlayerScreenState::onSkip(bool next)
{
    addToContinue();
    // A recording has no list to step through.
    if (!m_item.isValid() || !m_recording.isEmpty())
        return;
    PlayedItem target;
    if (m_kind == ContentsType::movie) {
        ContentList list;
        const QString category = m_item.content()->categoryId();
        for (const ContentPtr &movie : m_registry.get<ContentBloc>().state().movies)
            if (movie->categoryId() == category)
                list.append(movie);
        const int at = neighbour(indexOfId(list, m_item.id()), int(list.size()), next);
        if (at < 0)
            return;
        target = PlayedItem(ContentsType::movie, list.at(at));
    } else {
        EpisodsBloc &episodsBloc = m_registry.get<EpisodsBloc>();
        const EpisodsState &state = episodsBloc.state();
        if (state.selectedSeasonIndex < 0 || state.selectedSeasonIndex >= state.seasons.size())
            return;
        const QString season = state.seasons.at(state.selectedSeasonIndex).number;
        EpisodList list;
        for (const EpisodPtr &episod : state.episods)
            if (episod->season() == season)
                list.append(episod);
        const int at = neighbour(indexOfId(list, m_item.id()), int(list.size()), next);
        if (at < 0)
            return;
        target = PlayedItem(list.at(at));
        episodsBloc.selectEpisod(false, at);
    }
    m_item = target;
    markEpisodeWatched();
    m_progress = target.progress();
    setPromptShown(false);
    m_playAddress = addressOf(target);
    emit itemChanged();
    // The next/previous open keeps the subtitle choice as it is.
    m_player->open(m_playAddress, target.streamHeaders());
}

void PlayerScreenState::pickItem(const PlayedItem &item)
{
    if (!item.isValid())
        return;
    // The item left keeps its position, as with next and previous; the picked one resumes at
    // its own progress.
    addToContinue();
    // A pick is always a catalogue item, also when a recording played.
    m_recording.clear();
    m_item = item;
    markEpisodeWatched();
    m_progress = item.progress();
    setPromptShown(false);
    init();
}

std::optional<double> PlayerScreenState::continueFraction(qint64 positionSeconds, qint64 durationSeconds)
{
    if (durationSeconds <= 0)
        return std::nullopt;
    const double fraction = double(positionSeconds) / double(durationSeconds);
    if (fraction > 0.05 && fraction < 0.99)
        return fraction;
    return std::nullopt;
}

qint64 PlayerScreenState::resumeTarget(qint64 durationSeconds, double progress)
{
    return qint64(double(durationSeconds) * progress);
}

QString PlayerScreenState::resumeTimeText(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const QString rest = two((seconds % 3600) / 60) + QLatin1Char(':') + two(seconds % 60);
    return seconds >= 3600 ? two(hours) + QLatin1Char(':') + rest : rest;
}

int PlayerScreenState::neighbour(int at, int count, bool next)
{
    if (at < 0)
        return -1;
    if (next)
        return at >= count - 1 ? -1 : at + 1;
    return at < 1 ? -1 : at - 1;
}
