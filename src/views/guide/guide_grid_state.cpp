/*
 * Keeps the state of the guide grid and answers its QML view. GuideRowsModel wraps a channel list,
 * and its programmes role asks the grid for each row's blocks. Those blocks are read from the
 * guide store over a window wider than the view and cached per row until the view comes near the
 * window's edge. open sets the guide, the read window and the focus; keys, clicks and the
 * 30-second tick then move the view, the focus or the clock. Each of these changes either re-reads
 * through forgetBlocks or only tells the rows to redraw, and reminders and recordings go through
 * GuideActions.
 */
#include "guide/guide_grid_state.h"

#include "app/app_context.h"
#include "guide/guide_actions.h"
#include "repositories/content/content_repository.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/util/reminder_book.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// The local half hour `time` falls in: marks sit on the half hours of the local clock, which are
// not those of UTC in zones a quarter of an hour off it (+5:45, +12:45).
qint64 halfHourFloor(qint64 time)
{
    // The offset is the one in force at `time`, so a clock change elsewhere in the day does not
    // shift the marks.
    const qint64 offset = QDateTime::fromSecsSinceEpoch(time).offsetFromUtc();
    const qint64 local = time + offset;
    // Adding halfHour before the second modulo keeps the remainder positive for times before 1970.
    // Example at +5:45 (offset 20700): a local 10:20 has a remainder of 1200 s, so local 10:00
    // comes back, less the offset, as 04:15 UTC.
    return local - ((local % GuideGridState::halfHour) + GuideGridState::halfHour) % GuideGridState::halfHour -
           offset;
}

// The same local time `days` calendar days on: a day with a clock change is 23 or 25 hours long.
qint64 addLocalDays(qint64 time, int days)
{
    return QDateTime::fromSecsSinceEpoch(time).addDays(days).toSecsSinceEpoch();
}

} // namespace

// ---- Rows

GuideRowsModel::GuideRowsModel(GuideGridState &grid) : QIdentityProxyModel(&grid), m_grid(grid) {}

QVariant GuideRowsModel::data(const QModelIndex &index, int role) const
{
    // The programmes role is built afresh from the grid on every read, and an invalid index gets
    // nothing.
    if (role == ProgrammesRole)
        return index.isValid() ? m_grid.blockList(index.row()) : QVariant();
    return QIdentityProxyModel::data(index, role);
}

QHash<int, QByteArray> GuideRowsModel::roleNames() const
{
    // Without a source model, only the programmes role is named.
    QHash<int, QByteArray> names = sourceModel() ? sourceModel()->roleNames() : QHash<int, QByteArray>();
    names.insert(ProgrammesRole, "programmes");
    return names;
}

void GuideRowsModel::programmesChanged(int first, int last)
{
    // An empty model asks for 0..-1, which ends here with no signal.
    if (first > last || first < 0 || last >= rowCount())
        return;
    emit dataChanged(index(first, 0), index(last, 0), {ProgrammesRole});
}

// ---- Grid

QDate GuideGridState::shownDay() const
{
    // Half an hour in, since the view opens half an hour before the present: at 00:10 the view
    // starts at 23:30 of the day before, yet the header names today.
    return QDateTime::fromSecsSinceEpoch(m_viewStart + halfHour).date();
}

QString GuideGridState::dayText() const
{
    return QLocale().toString(shownDay(), u"dddd d MMMM"_s);
}

GuideGridState::GuideGridState(QObject *parent) : GuideGridState(AppContext::registry(), parent) {}

GuideGridState::GuideGridState(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(&registry), m_rows(*this),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // Each service is optional: without the content repository there is no store, so every row
    // reads as having no programmes.
    if (registry.isRegistered<ContentRepository>()) {
        ContentRepository *repository = &registry.get<ContentRepository>();
        // The repository is asked for its current guide on each call, which is how tick notices a
        // guide stored anew.
        m_guideSource = [repository] { return Guide{&repository->guideStore(), repository->currentGuideId()}; };
    }
    if (registry.isRegistered<ReminderBook>()) {
        m_reminders = &registry.get<ReminderBook>();
        // Every row's marks are redrawn, but only while open, since a closed grid draws nothing.
        connect(m_reminders, &ReminderBook::changed, this, [this] {
            if (m_open)
                m_rows.programmesChanged(0, m_rows.rowCount() - 1);
        });
    }
    if (registry.isRegistered<RecordingSchedule>()) {
        m_schedule = &registry.get<RecordingSchedule>();
        // As with reminders, every row's marks are redrawn only while the grid is open.
        connect(m_schedule, &RecordingSchedule::changed, this, [this] {
            if (m_open)
                m_rows.programmesChanged(0, m_rows.rowCount() - 1);
        });
    }
    // The timer runs only between open and close.
    m_clockTimer.setInterval(30 * 1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &GuideGridState::tick);
}

GuideGridState::~GuideGridState()
{
    *m_alive = false;
}

GuideGridState::Guide GuideGridState::guide() const
{
    return m_guideSource ? m_guideSource() : Guide{};
}

void GuideGridState::setViewSpan(int seconds)
{
    seconds = std::max(seconds, halfHour);
    if (seconds == m_viewSpan)
        return;
    m_viewSpan = seconds;
    // blockList draws up to half an hour past the view, so the read window must reach that far; a
    // span beyond it reads the rows again.
    if (m_open && m_viewStart + m_viewSpan + halfHour > m_readTo)
        forgetBlocks();
    emit viewChanged();
}

void GuideGridState::setPageRows(int rows)
{
    rows = std::max(rows, 1);
    if (rows == m_pageRows)
        return;
    m_pageRows = rows;
    emit pageRowsChanged();
}

int GuideGridState::focusKind() const
{
    if (!m_focus)
        return NoInformation;
    return kindOf(channelAt(m_focusRow), *m_focus);
}

ChannelPtr GuideGridState::channelAt(int row) const
{
    return m_channels ? m_channels->channelAt(row) : ChannelPtr();
}

void GuideGridState::open(ChannelListModel *channels, const QString &channelId)
{
    m_channels = channels;
    m_rows.setSourceModel(channels);
    m_guide = guide();
    m_span = m_guide.store ? m_guide.store->span(m_guide.id) : std::nullopt;
    // Channel keys belong to the guide just taken, so they are looked up again.
    m_keys.clear();
    m_now = m_clock();
    // This is set before forgetBlocks redraws the rows, since blockList gives nothing while the
    // grid is closed.
    m_open = true;
    m_clockTimer.start();
    // A channel not found falls back to the first row; with no list there is no row.
    const int row = channels ? std::max(channels->rowOfId(channelId), 0) : -1;
    // The present with half an hour before it, the programme on air in view.
    m_viewStart = halfHourFloor(m_now) - halfHour;
    forgetBlocks();
    emit nowChanged();
    emit viewChanged();
    emit openChanged();
    // Up and Down start out looking at the present.
    m_anchor = m_now;
    focusAt(channels && channels->rowCount() > 0 ? row : -1, m_now);
}

void GuideGridState::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_clockTimer.stop();
    // The keys are kept, and blocks are read afresh on the next open.
    m_blocks.clear();
    emit openChanged();
}

QString GuideGridState::keyOf(const ChannelPtr &channel)
{
    // An empty key means the channel has nothing to look up; it is cached like any other, so the
    // store is asked once per channel.
    if (!channel || !m_guide.store)
        return {};
    const auto known = m_keys.constFind(channel->id());
    if (known != m_keys.cend())
        return *known;
    const QString key = m_guide.store->channelKey(m_guide.id, channel->epgChannelId(), channel->title());
    m_keys.insert(channel->id(), key);
    return key;
}

const QList<Xmltv::Store::Block> &GuideGridState::blocksOf(int row)
{
    // The returned reference points into the cache, so it holds only until another row is added;
    // callers walk it at once.
    const auto kept = m_blocks.constFind(row);
    if (kept != m_blocks.cend())
        return *kept;
    const QString key = keyOf(channelAt(row));
    QList<Xmltv::Store::Block> blocks;
    // Rows with no key cache an empty list.
    if (!key.isEmpty())
        blocks = m_guide.store->blocks(m_guide.id, key, m_readFrom, m_readTo);
    return *m_blocks.insert(row, std::move(blocks));
}

GuideGridState::Kind GuideGridState::kindOf(const ChannelPtr &channel, const Xmltv::Store::Block &block) const
{
    // The checks run in this order. Example at 20:15: 20:00–21:00 is on air, 21:00–22:00 is to
    // come, and 19:00–20:00 is archived or past depending on the channel's archive.
    if (block.stop <= block.start)
        return NoInformation;
    if (block.start <= m_now && m_now < block.stop)
        return OnAir;
    if (block.start > m_now)
        return Coming;
    return GuideActions::inArchive(channel, block.start, m_now) ? Archived : Past;
}

QVariantList GuideGridState::blockList(int row)
{
    QVariantList out;
    if (!m_open)
        return out;
    const ChannelPtr channel = channelAt(row);
    const qint64 shownTo = m_viewStart + m_viewSpan;
    for (const Xmltv::Store::Block &block : blocksOf(row)) {
        // Only what reaches into the shown span (with a half hour either side) is drawn.
        if (block.stop <= m_viewStart - halfHour || block.start >= shownTo + halfHour)
            continue;
        const Kind kind = kindOf(channel, block);
        // Times go out as doubles for QML. A reminder mark only appears on a programme to come,
        // and a recording mark only on one on air or to come.
        out << QVariantMap{{u"start"_s, double(block.start)},
                           {u"stop"_s, double(block.stop)},
                           {u"title"_s, block.title},
                           {u"kind"_s, int(kind)},
                           {u"reminded"_s, kind == Coming && m_reminders && channel &&
                                               m_reminders->has(channel->id(), block.start)},
                           {u"recorded"_s, (kind == Coming || kind == OnAir) && m_schedule && channel &&
                                               m_schedule->has(channel->id(), block.start)}};
    }
    return out;
}

void GuideGridState::forgetBlocks()
{
    // The read window is the view plus the margin on each side: a view of 20:00–23:00 reads
    // 18:00–01:00.
    m_readFrom = m_viewStart - margin;
    m_readTo = m_viewStart + m_viewSpan + margin;
    m_blocks.clear();
    m_rows.programmesChanged(0, m_rows.rowCount() - 1);
}

void GuideGridState::setView(qint64 start)
{
    start = halfHourFloor(start);
    if (start == m_viewStart)
        return;
    m_viewStart = start;
    // The rows are read again when the view comes within half an hour of the window's edge;
    // otherwise the cache is kept and the rows only redraw. With a window of 18:00–01:00 and a 3 h
    // span, a view at 19:00 is kept, while one at 18:00 re-reads from 16:00.
    if (m_viewStart < m_readFrom + halfHour || m_viewStart + m_viewSpan > m_readTo - halfHour)
        forgetBlocks();
    else
        m_rows.programmesChanged(0, m_rows.rowCount() - 1);
    emit viewChanged();
}

void GuideGridState::setFocus(int row, std::optional<Xmltv::Store::Block> block)
{
    // Signals go out only when the row or the programme changes.
    if (row == m_focusRow && block == m_focus)
        return;
    m_focusRow = row;
    m_focus = std::move(block);
    emit focusChanged();
    emit focusKindChanged();
}

void GuideGridState::focusAt(int row, qint64 time)
{
    if (row < 0) {
        setFocus(-1, std::nullopt);
        return;
    }
    const QString key = keyOf(channelAt(row));
    std::optional<Xmltv::Store::Block> found;
    if (!key.isEmpty()) {
        // In a gap at `time`, the next programme is taken only if it starts before the right edge.
        found = m_guide.store->blockAt(m_guide.id, key, time);
        if (!found) {
            const std::optional<Xmltv::Store::Block> next = m_guide.store->neighbour(m_guide.id, key, time, true);
            if (next && next->start < m_viewStart + m_viewSpan)
                found = next;
        }
    }
    setFocus(row, found);
}

void GuideGridState::reveal()
{
    if (!m_focus)
        return;
    const qint64 shownTo = m_viewStart + m_viewSpan;
    // A programme wholly out of view, or starting in the last half hour shown, is brought in
    // with its start near the left edge.
    if (m_focus->stop <= m_viewStart || m_focus->start >= shownTo - halfHour)
        setView(std::max(m_focus->start, m_focus->stop - m_viewSpan));
}

void GuideGridState::stepProgramme(bool forward)
{
    if (m_focusRow < 0)
        return;
    const QString key = keyOf(channelAt(m_focusRow));
    if (key.isEmpty()) {
        // Nothing on the row: the time moves by a half hour.
        scrollTime(forward ? 1 : -1);
        return;
    }
    std::optional<Xmltv::Store::Block> next;
    // The step starts from the focused programme, or from the anchor time when the row had none
    // focused.
    if (m_focus)
        next = m_guide.store->neighbour(m_guide.id, key, m_focus->start, forward);
    else
        next = m_guide.store->neighbour(m_guide.id, key, m_anchor, forward);
    // Past the row's first or last programme, the focus stays.
    if (!next)
        return;
    setFocus(m_focusRow, next);
    reveal();
    // The anchor follows, but never further left than the view, so Up and Down find programmes in
    // sight.
    m_anchor = std::max(next->start, m_viewStart);
}

void GuideGridState::stepDay(bool forward)
{
    const qint64 target = addLocalDays(m_viewStart, forward ? 1 : -1);
    // Within the guide's days: some of the day moved to must hold programmes.
    if (!m_span || target + m_viewSpan <= m_span->first || target >= m_span->second)
        return;
    setView(target);
    // The anchor moves a calendar day as well, and the row's programme at that time gets the
    // focus.
    m_anchor = addLocalDays(m_anchor, forward ? 1 : -1);
    focusAt(m_focusRow, m_anchor);
}

void GuideGridState::scrollTime(int halfHours)
{
    if (!m_open || halfHours == 0)
        return;
    // The cast keeps a large count of half hours from overflowing int.
    setView(m_viewStart + qint64(halfHours) * halfHour);
}

void GuideGridState::goToNow()
{
    m_now = m_clock();
    emit nowChanged();
    setView(halfHourFloor(m_now) - halfHour);
    m_anchor = m_now;
    // The focus stays on its row.
    focusAt(m_focusRow, m_now);
}

void GuideGridState::tick()
{
    // A guide stored anew takes a number of its own: the grid follows it while open.
    if (m_open) {
        const Guide current = guide();
        if (current.store != m_guide.store || current.id != m_guide.id) {
            m_guide = current;
            m_span = m_guide.store ? m_guide.store->span(m_guide.id) : std::nullopt;
            // The new guide's keys and span replace the old ones, and every row is read again.
            m_keys.clear();
            forgetBlocks();
        }
    }
    const qint64 now = m_clock();
    // An unchanged clock changes no kind, so nothing is redrawn.
    if (now == m_now)
        return;
    m_now = now;
    emit nowChanged();
    // Kinds follow the clock: the programme on air becomes past, the next one on air. The focus
    // stays where it is (and the list where the user scrolled it).
    m_rows.programmesChanged(0, m_rows.rowCount() - 1);
    emit focusKindChanged();
}

bool GuideGridState::keyPressed(int key, int modifiers)
{
    if (!m_open)
        return false;
    const bool control = modifiers & Qt::ControlModifier;
    const int rows = m_rows.rowCount();
    // Rows are clamped to the list, and focusAt runs only when the row actually changes, looking
    // for the programme at the anchor time; the page keys move by pageRows.
    const auto moveRow = [&](int by) {
        if (rows == 0)
            return;
        const int row = std::clamp(m_focusRow + by, 0, rows - 1);
        if (row != m_focusRow)
            focusAt(row, m_anchor);
    };
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (control)
            stepDay(key == Qt::Key_Right);
        else
            stepProgramme(key == Qt::Key_Right);
        return true;
    case Qt::Key_Up:
        moveRow(-1);
        return true;
    case Qt::Key_Down:
        moveRow(1);
        return true;
    case Qt::Key_PageUp:
        moveRow(-m_pageRows);
        return true;
    case Qt::Key_PageDown:
        moveRow(m_pageRows);
        return true;
    case Qt::Key_Home:
        goToNow();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate();
        return true;
    case Qt::Key_R:
        record();
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Back:
    case Qt::Key_G:
        close();
        return true;
    // Any other key is left to the caller.
    default:
        return false;
    }
}

void GuideGridState::clickBlock(int row, double start)
{
    if (!m_open || row < 0 || row >= m_rows.rowCount())
        return;
    std::optional<Xmltv::Store::Block> block;
    // The block is matched by its start as QML passes it back. A start of 0 matches none, which
    // focuses the row's empty part and does nothing more.
    for (const Xmltv::Store::Block &kept : blocksOf(row)) {
        if (kept.start == qint64(start))
            block = kept;
    }
    setFocus(row, block);
    if (block) {
        // The anchor is kept in view, as in stepProgramme, before Enter's action runs.
        m_anchor = std::max(block->start, m_viewStart);
        activate();
    }
}

void GuideGridState::clickAt(int row, double time)
{
    if (!m_open || row < 0 || row >= m_rows.rowCount())
        return;
    for (const Xmltv::Store::Block &block : blocksOf(row)) {
        // The click lands on the programme running at `time`; if none is running, the row's empty
        // part is focused.
        if (block.start <= qint64(time) && qint64(time) < block.stop) {
            clickBlock(row, double(block.start));
            return;
        }
    }
    clickBlock(row, 0);
}

void GuideGridState::activate()
{
    const ChannelPtr channel = channelAt(m_focusRow);
    if (!channel || !m_focus)
        return;
    // The clock is read again, so the kind is that of the moment of the key or click, not of the
    // last tick.
    m_now = m_clock();
    const Xmltv::Store::Block block = *m_focus;
    switch (kindOf(channel, block)) {
    case OnAir:
        emit playRequested(channel->id());
        return;
    case Archived:
        // A catch-up set through setCatchUp takes the place of GuideActions.
        if (m_catchUp) {
            m_catchUp(channel, block);
            return;
        }
        if (m_registry)
            GuideActions::playCatchUp(*m_registry, channel, block.start, block.stop, block.title);
        return;
    case Past:
        showToast(u"No catch-up for this programme"_s);
        return;
    case Coming:
        // The book's change redraws the rows' marks.
        if (m_registry)
            GuideActions::toggleReminder(*m_registry, channel, block.start, block.stop, block.title);
        return;
    case NoInformation:
        return;
    }
}

void GuideGridState::record()
{
    const ChannelPtr channel = channelAt(m_focusRow);
    if (!channel || !m_focus)
        return;
    // As in activate, the kind is judged at this moment.
    m_now = m_clock();
    const Xmltv::Store::Block block = *m_focus;
    switch (kindOf(channel, block)) {
    case OnAir:
    case Coming:
        // The schedule's change redraws the rows' marks.
        if (m_registry)
            GuideActions::toggleRecording(*m_registry, channel, block.start, block.stop, block.title);
        return;
    case Past:
    case Archived:
        showToast(u"Only a programme on air or to come can be recorded"_s);
        return;
    case NoInformation:
        return;
    }
}

void GuideGridState::showToast(const QString &message)
{
    // Without the util repository, no notice is shown.
    if (m_registry && m_registry->isRegistered<UtilRepository>())
        m_registry->get<UtilRepository>().showToast(message, 500);
}
