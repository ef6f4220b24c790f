/*
 * Drives the live channels screen. It follows the content bloc's state to derive the shown
 * categories and channels, and keeps the selected channel by id across searches and reloads. It
 * fetches the selected channel's programme guide and turns keys into focus moves across the
 * category, channel and programme regions, or into a typed channel number. Channel changes go
 * through choose or pickChannel, which first ask to stop a running recording. Deferred callbacks
 * hold a weak pointer to m_alive and do nothing once it has expired.
 */
#include "live/channels_screen_state.h"

#include "app/app_context.h"
#include "app/view_logging.h"
#include "blocs/content/content_bloc.h"
#include "guide/guide_actions.h"
#include "repositories/content/content_repository.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/recording/stream_recorder.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Typed digits are committed after this many milliseconds pass without another digit.
constexpr int numberDelayMs = 1500;
// A digit typed after this many starts a new number.
constexpr int maxNumberDigits = 6;
// The number of programmes kept from the current one onward.
constexpr int windowSize = 10;
// The number of programme lines offered to the screen and reachable by the keyboard.
constexpr int shownLines = 4;

} // namespace

ChannelsScreenState::ChannelsScreenState(QObject *parent)
    : ChannelsScreenState(AppContext::registry(), parent)
{}

ChannelsScreenState::ChannelsScreenState(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(&registry), m_contents(registry.get<ContentBloc>()),
      m_util(registry.get<UtilRepository>()), m_lists(registry, ContentsType::channel)
{
    // The recording schedule is optional; when present, its changes re-emit programmesChanged so
    // the recorded marks of the lines are read again.
    if (registry.isRegistered<RecordingSchedule>()) {
        m_schedule = &registry.get<RecordingSchedule>();
        connect(m_schedule, &RecordingSchedule::changed, this, &ChannelsScreenState::programmesChanged);
    }
    ContentRepository &repository = registry.get<ContentRepository>();
    // fetchGuide asks for programmes only through this function, which forwards the channel to the
    // repository.
    m_guideSource = [&repository](ChannelPtr channel) { return repository.getPrograms(std::move(channel)); };
    m_numberTimer.setSingleShot(true);
    m_numberTimer.setInterval(numberDelayMs);
    connect(&m_numberTimer, &QTimer::timeout, this, &ChannelsScreenState::commitNumber);
    connect(&m_contents, &ContentBloc::stateChanged, this, &ChannelsScreenState::follow);
    // The neighbour moves with the selection and with the shown list.
    connect(this, &ChannelsScreenState::selectionChanged, this, &ChannelsScreenState::neighbourChanged);
    connect(this, &ChannelsScreenState::searchTextChanged, this, &ChannelsScreenState::neighbourChanged);
    // While the bloc is loading, nothing is derived until follow sees a state that is no longer
    // loading.
    m_loading = m_contents.state().status == ContentProcessStatus::LOADING;
    if (!m_loading)
        derive();
}

ChannelsScreenState::~ChannelsScreenState()
{
    *m_alive = false;
}

QString ChannelsScreenState::selectedChannelId() const
{
    // An empty id when no channel is selected.
    return m_selected ? m_selected->id() : QString();
}

QString ChannelsScreenState::selectedChannelText() const
{
    return m_selected ? m_selected->numberedTitle() : QString();
}

QVariantList ChannelsScreenState::programmeLines() const
{
    QVariantList lines;
    for (qsizetype i = 0; i < m_programmes.size() && i < shownLines; ++i) {
        const ProgramModel &program = m_programmes.at(i);
        lines << QVariantMap{
            {u"startTimestamp"_s, program.startTimestamp.toDouble()},
            {u"stopTimestamp"_s, program.stopTimestamp.toDouble()},
            {u"title"_s, program.title},
            {u"highlighted"_s, i == 0},
            {u"recorded"_s, m_schedule && m_selected &&
                                m_schedule->has(m_selected->id(), program.startTimestamp.toLongLong())}};
    }
    return lines;
}

void ChannelsScreenState::setSearchText(const QString &text)
{
    // Unchanged text neither filters again nor moves focus or selection.
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The filter is applied before the signal, so listeners already see the new rows.
    channels()->setSearchText(text);
    emit searchTextChanged();
    // The keyboard row may now be past the end of the shorter list.
    if (m_channelFocusRow >= channels()->rowCount())
        setChannelFocusRow(channels()->rowCount() - 1);
    // The selected channel's row moved with the search.
    const int row = m_selected ? channels()->rowOfId(m_selected->id()) : -1;
    // -1 when the search hides the selected channel; the selection itself is kept.
    if (row != m_selectedChannelIndex) {
        m_selectedChannelIndex = row;
        emit selectionChanged();
    }
    // With nothing selected, the first channel of the filtered list is chosen through the
    // recording question.
    selectFirstIfNone();
}

void ChannelsScreenState::setPageRows(int rows)
{
    // At least one row, so PageUp and PageDown always move the focus.
    rows = std::max(1, rows);
    if (rows == m_pageRows)
        return;
    m_pageRows = rows;
    emit keyboardChanged();
}

void ChannelsScreenState::follow(const ContentState &state, const ContentNotice &notice)
{
    const bool loading = state.status == ContentProcessStatus::LOADING;
    // loadingChanged is emitted only on a change of the loading flag.
    if (loading != m_loading) {
        m_loading = loading;
        emit loadingChanged();
    }
    // Rows are derived again only after channels or channel categories were replaced, and only
    // once loading has ended.
    if (!loading && notice.replacedAny(ContentNotice::Channels | ContentNotice::ChannelCategories))
        derive();
    // Marks changed in place on some records; the selected record may be one of them.
    if (m_selected && !notice.markedRows.isEmpty())
        emit selectionChanged(); // the favourite button follows the record
}

void ChannelsScreenState::derive()
{
    const ContentState &state = m_contents.state();
    // Starts from the indexes the bloc recorded last.
    m_selectedCategoryIndex = state.selectedChannelCategoryIndex;
    m_selectedChannelIndex = state.selectedChannelIndex;
    CategoryListModel &shown = *categories();
    // An index past the shown categories (hidden ones removed) falls back to the first.
    if (m_selectedCategoryIndex < 0 || m_selectedCategoryIndex >= shown.rowCount())
        m_selectedCategoryIndex = 0;
    // With no category shown, the channel list gets an empty category id.
    channels()->setCategoryId(shown.rowCount() > 0 ? shown.idAt(m_selectedCategoryIndex) : QString());
    // A reload replaces the records: keep the selection by id when the new list has it.
    if (m_selected) {
        // A selected channel missing from the new shown list keeps its old record; channelAt then
        // gives no fresh one.
        const int row = channels()->rowOfId(m_selected->id());
        if (const ChannelPtr fresh = channels()->channelAt(row); fresh && fresh != m_selected)
            m_selected = fresh;
    }
    // Emitted whether or not the selected record changed, since the indexes may have.
    emit selectionChanged();
    // With no selection, the first shown channel is taken directly, without the recording question
    // and without the bloc's selectChannel, then its guide is fetched.
    if (!m_selected && channels()->rowCount() > 0) {
        m_selected = channels()->channelAt(0);
        emit selectionChanged();
        fetchGuide();
    }
}

void ChannelsScreenState::selectCategory(int row)
{
    const CategoryModel category = categories()->categoryAt(row);
    // An empty id means the row lies outside the category list.
    if (category.id.isEmpty())
        return;
    // An adult category changes only from the lock alert's callback, which first checks that this
    // state still exists.
    if (UtilRepository::isAdult(category.title)) {
        const std::weak_ptr<bool> alive = m_alive;
        m_util.showLockAlert([this, alive, row] {
            if (!alive.expired())
                changeCategory(row);
        });
        return;
    }
    changeCategory(row);
}

void ChannelsScreenState::changeCategory(int row)
{
    // The bloc records the category row before the screen drops the guide and the channel row.
    m_contents.selectChannel(true, row);
    clearGuide();
    m_selectedCategoryIndex = row;
    // No channel row until a channel is chosen; m_selected itself stays as it was.
    m_selectedChannelIndex = -1;
    channels()->setCategoryId(categories()->idAt(row));
    emit selectionChanged();
    emit programmesChanged();
    // The channel list starts again at its top; the category list keeps its keyboard row.
    setChannelFocusRow(channels()->rowCount() > 0 ? 0 : -1);
    // Asks the view to scroll the channel list back to its first row.
    emit scrollChannels(0, 100, 300);
    selectFirstIfNone();
}

void ChannelsScreenState::selectFirstIfNone()
{
    // An M3U list opens on its watched channels, often none: the first channel of the next
    // list shown starts the preview.
    if (!m_selected && channels()->rowCount() > 0)
        choose(0);
}

void ChannelsScreenState::selectChannel(int row)
{
    const ChannelPtr clicked = channels()->channelAt(row);
    if (!clicked)
        return;
    // Clicking the channel already selected opens it in the full window instead of choosing it
    // again.
    if (m_selected && clicked->id() == m_selected->id()) {
        showFullWindow();
        return;
    }
    choose(row);
}

bool ChannelsScreenState::askedToStopRecording(const std::function<void()> &change)
{
    // Without a recorder on the player, nothing is asked and the caller goes on at once.
    StreamRecorder *recorder = StreamRecorder::of(m_player);
    if (!recorder)
        return false;
    // Another channel would end the recording of this one: the user decides.
    QPointer<StreamRecorder> asked(recorder);
    // The callback does nothing once this state is gone; it skips stop when the recorder is
    // already gone, but still runs the change.
    const std::weak_ptr<bool> alive = m_alive;
    m_util.showYesNoAlertDialog(
        [alive, asked, change] {
            if (alive.expired())
                return;
            if (asked)
                asked->stop();
            change();
        },
        m_util
            .getText(QStringLiteral("recording_channel_change"),
                     QStringLiteral("\"%1\" is being recorded. Click Ok to stop recording and change the "
                                    "channel. Click Cancel to stay."))
            .arg(recorder->title()),
        m_util.getText(QStringLiteral("recording"), QStringLiteral("Recording")), 250, 450);
    // true means the change now waits for the user's answer in the dialog.
    return true;
}

void ChannelsScreenState::choose(int row)
{
    const ChannelPtr wanted = channels()->channelAt(row);
    // The retry looks the channel up again by id, since its row may have moved while the dialog
    // was open; a channel no longer shown is not chosen.
    if (wanted && askedToStopRecording([this, id = wanted->id()] {
            const int at = channels()->rowOfId(id);
            if (at >= 0)
                choose(at);
        }))
        return;
    m_contents.selectChannel(false, row);
    setSelected(channels()->channelAt(row), row);
}

void ChannelsScreenState::setSelected(const ChannelPtr &channel, int row)
{
    m_selected = channel;
    m_selectedChannelIndex = row;
    // The lines held by the keyboard are going.
    if (m_focusRegion == ProgrammeRegion)
        moveFocus(ChannelRegion, m_channelFocusRow);
    // Clearing the guide resets m_guideLoaded, so the fetchGuide below is not skipped.
    clearGuide();
    emit selectionChanged();
    emit programmesChanged();
    fetchGuide();
}

int ChannelsScreenState::selectedRow() const
{
    if (!m_selected)
        return -1;
    // The recorded row holds it unless a search or a pick from the player's search moved it.
    const ChannelListModel &shown = m_lists.channels();
    // Example: recorded index 5, but a search now shows the channel at row 2; row 5 holds another
    // id, so rowOfId answers 2.
    const ChannelPtr atRow = shown.channelAt(m_selectedChannelIndex);
    if (atRow && atRow->id() == m_selected->id())
        return m_selectedChannelIndex;
    return shown.rowOfId(m_selected->id());
}

QString ChannelsScreenState::neighbourChannelId() const
{
    if (!m_selected)
        return {};
    const ChannelListModel &shown = m_lists.channels();
    const int current = selectedRow();
    // The same steps as onSkip: Next from a channel outside the list starts at its first row.
    const int row = current < 0 ? (m_steppedForward ? 0 : -1) : current + (m_steppedForward ? 1 : -1);
    const ChannelPtr neighbour = row >= 0 && row < shown.rowCount() ? shown.channelAt(row) : ChannelPtr();
    return neighbour ? neighbour->id() : QString();
}

void ChannelsScreenState::onSkip(bool next)
{
    // Stepped from where the selected channel is shown now: a search or a pick from the
    // player's search may have moved it since its row was recorded.
    const int count = channels()->rowCount();
    const int current = selectedRow();
    // The direction is kept so that neighbourChannelId predicts the next step in the same
    // direction.
    m_steppedForward = next;
    int row = -1;
    if (current < 0) {
        // Not in the shown list: next starts at its first channel, previous has no place.
        if (!next || count == 0)
            return;
        row = 0;
    } else if (next) {
        if (current + 1 >= count)
            return;
        row = current + 1;
    } else {
        if (current <= 0)
            return;
        row = current - 1;
    }
    choose(row);
    // The channel selected after choose is marked watched.
    if (m_selected)
        m_contents.watched(ContentsType::channel, m_selected->id());
}

void ChannelsScreenState::toggleFavorite()
{
    // Sets liked to the opposite of the record's current mark; the changed mark comes back through
    // follow as a selectionChanged.
    if (m_selected)
        m_contents.liked(ContentsType::channel, m_selected->id(), !m_selected->liked);
}

void ChannelsScreenState::goBack()
{
    // Only a screen showing its lists closes.
    if (!m_listsShown)
        return;
    m_listsShown = false;
    emit fullWindowChanged();
    // The bloc returns to its first category row and drops its search before the close is
    // requested.
    m_contents.selectChannel(true, 0);
    m_contents.clearSearch();
    emit closeRequested();
}

void ChannelsScreenState::showFullWindow()
{
    // The full window needs a selected channel to show.
    if (m_selected)
        setFullWindow(true);
}

void ChannelsScreenState::showLists(bool scroll)
{
    // Only the full window returns to the lists.
    if (!m_fullWindow)
        return;
    setFullWindow(false);
    if (scroll) {
        const int row = m_selected ? channels()->rowOfId(m_selected->id()) : -1;
        // The selected row is scrolled to with three rows above it when there are three: row 10
        // scrolls to 7, row 2 to 2.
        if (row >= 0)
            emit scrollChannels(row >= 3 ? row - 3 : row, 300, 300);
    }
}

void ChannelsScreenState::setFullWindow(bool fullWindow)
{
    if (fullWindow == m_fullWindow)
        return;
    m_fullWindow = fullWindow;
    // The lists are shown exactly when the full window is not.
    m_listsShown = !fullWindow;
    emit fullWindowChanged();
}

void ChannelsScreenState::pickChannel(const QString &id)
{
    // The retry after the dialog repeats the whole pick with the same id.
    if (askedToStopRecording([this, id] { pickChannel(id); }))
        return;
    // Row is -1 for a channel outside the shown list; that -1 is recorded, and selectedRow later
    // finds the channel by id.
    const int row = channels()->rowOfId(id);
    ChannelPtr channel = channels()->channelAt(row);
    if (!channel) {
        // The search may pick a channel outside the shown category.
        const ChannelList &all = channels()->channels();
        // A linear search by id over every channel the model holds, not only the shown ones.
        const auto found =
            std::find_if(all.cbegin(), all.cend(), [&](const ChannelPtr &c) { return c->id() == id; });
        if (found == all.cend())
            return;
        channel = *found;
    }
    // Recorded like a click, so that next and previous go on from this channel.
    m_contents.selectChannel(false, row);
    setSelected(channel, row);
}

void ChannelsScreenState::afterFirstLayout()
{
    const ContentState &state = m_contents.state();
    // Only rows past 10 are scrolled to, three rows above them: index 14 scrolls to 11.
    if (state.selectedChannelIndex > 10)
        emit scrollChannels(state.selectedChannelIndex - 3, 0, 100);
    if (state.selectedChannelCategoryIndex > 10)
        emit scrollCategories(state.selectedChannelCategoryIndex - 3, 0, 100);
}

void ChannelsScreenState::clearGuide()
{
    m_programmes.clear();
    // With m_guideLoaded false, the next fetchGuide asks for the guide again.
    m_guideLoaded = false;
}

QCoro::Task<> ChannelsScreenState::fetchGuide()
{
    // A coroutine: it returns at once when the guide is already loaded or no channel is selected.
    if (m_guideLoaded || !m_selected)
        co_return;
    // The answer belongs to the channel it was asked for, whatever is selected when it comes.
    const ChannelPtr channel = m_selected;
    const std::weak_ptr<bool> alive = m_alive;
    // While this waits, the selection may change or the state may be destroyed.
    const std::optional<ProgramGuide> guide = co_await m_guideSource(channel);
    if (alive.expired())
        co_return;
    // A guide for a channel no longer selected is still stored on that channel's record, but is
    // not shown and does not set m_guideLoaded.
    const bool shown = channel == m_selected;
    // Without a guide or a current programme the records stay as they were; a shown channel still
    // counts as loaded and is not asked again.
    if (guide && guide->currentProgram) {
        const ProgramList window = programWindow(*guide);
        channel->programs = window;
        channel->currentProgram = std::make_shared<ProgramModel>(*guide->currentProgram);
        if (shown)
            m_programmes = window;
    }
    if (shown) {
        m_guideLoaded = true;
        emit programmesChanged();
    }
}

ProgramList ChannelsScreenState::programWindow(const ProgramGuide &guide)
{
    if (!guide.currentProgram)
        return {};
    const ProgramModel &current = *guide.currentProgram;
    const auto found =
        std::find_if(guide.programs.cbegin(), guide.programs.cend(), [&](const ProgramModel &p) {
            // The current programme is found by equal start, stop and title.
            return p.startTimestamp == current.startTimestamp && p.stopTimestamp == current.stopTimestamp &&
                   p.title == current.title;
        });
    if (found == guide.programs.cend())
        return {};
    const qsizetype from = found - guide.programs.cbegin();
    // Up to windowSize programmes from the current one: current at index 20 of 25 programmes gives
    // 5.
    return guide.programs.mid(from, windowSize);
}

// ---- keyboard

bool ChannelsScreenState::keyPressed(int key, const QString &text)
{
    // Digits arrive either as digit key codes or as one-character digit text; both are consumed.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        typeDigit(QString(QChar(u'0' + (key - Qt::Key_0))));
        return true;
    }
    if (!text.isEmpty() && text.at(0).isDigit() && text.size() == 1) {
        typeDigit(text);
        return true;
    }
    // Enter commits only while a number is typed; otherwise it reaches activateFocused below.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_typedNumber.isEmpty()) {
        commitNumber();
        return true;
    }
    // In the full window only PageUp, PageDown and Escape are handled; every other key is left to
    // the caller.
    if (m_fullWindow) {
        switch (key) {
        case Qt::Key_PageUp:
            onSkip(false);
            return true;
        case Qt::Key_PageDown:
            onSkip(true);
            return true;
        case Qt::Key_Escape:
            showLists();
            return true;
        default:
            return false;
        }
    }
    const int categoryCount = categories()->rowCount();
    const int channelCount = channels()->rowCount();
    // Clamps a row into a list, -1 for an empty one: count 8 turns row 10 into 7 and row -2 into
    // 0.
    const auto within = [](int row, int count) { return count > 0 ? std::clamp(row, 0, count - 1) : -1; };
    const int count = m_focusRegion == CategoryRegion    ? categoryCount
                      : m_focusRegion == ProgrammeRegion ? shownProgrammeCount()
                                                         : channelCount;
    const int row = m_focusRegion == CategoryRegion    ? m_categoryFocusRow
                    : m_focusRegion == ProgrammeRegion ? m_programmeFocusRow
                                                       : m_channelFocusRow;
    switch (key) {
    case Qt::Key_Escape:
        goBack();
        return true;
    case Qt::Key_G:
        emit guideRequested();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The first move key only enters a region and does not step.
        if (m_focusRegion == NoRegion) {
            // The first key takes the keyboard into the channel list, at the selected channel;
            // into the categories while there is no channel to move over.
            if (channelCount == 0) {
                moveFocus(CategoryRegion, within(m_selectedCategoryIndex, categoryCount));
                return true;
            }
            const int start = channels()->rowOfId(selectedChannelId());
            moveFocus(ChannelRegion, within(start >= 0 ? start : 0, channelCount));
            return true;
        }
        const int step = key == Qt::Key_Up       ? -1
                         : key == Qt::Key_Down   ? 1
                         : key == Qt::Key_PageUp ? -m_pageRows
                                                 : m_pageRows;
        // With no row yet the step is ignored and focus starts at 0. Example: page rows 5, row 3
        // and PageDown give 8, clamped to the last row.
        moveFocus(m_focusRegion, within(row < 0 ? 0 : row + step, count));
        return true;
    }
    case Qt::Key_Left:
        // Left from the programmes returns to the channel list at its kept row.
        if (m_focusRegion == ProgrammeRegion) {
            moveFocus(ChannelRegion, within(m_channelFocusRow, channelCount));
            return true;
        }
        if (m_focusRegion == ChannelRegion || m_focusRegion == NoRegion) {
            moveFocus(CategoryRegion, within(m_selectedCategoryIndex, categoryCount));
            return true;
        }
        return false;
    case Qt::Key_Right:
        // The key is consumed even though focus stays.
        if (m_focusRegion == CategoryRegion && channelCount == 0)
            return true; // nothing to move to
        if (m_focusRegion == NoRegion && channelCount == 0) {
            moveFocus(CategoryRegion, within(m_selectedCategoryIndex, categoryCount));
            return true;
        }
        if (m_focusRegion == CategoryRegion || m_focusRegion == NoRegion) {
            const int start = channels()->rowOfId(selectedChannelId());
            moveFocus(ChannelRegion, within(start >= 0 ? start : 0, channelCount));
            return true;
        }
        if (m_focusRegion == ChannelRegion && shownProgrammeCount() > 0) {
            moveFocus(ProgrammeRegion, 0);
            return true;
        }
        // Right inside the programmes is consumed; otherwise it is not handled.
        return m_focusRegion == ProgrammeRegion;
    case Qt::Key_R:
        // R records only the programme line under the keyboard.
        if (m_focusRegion != ProgrammeRegion)
            return false;
        recordFocusedProgramme();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without a focused region is left to the caller.
        if (m_focusRegion == NoRegion)
            return false;
        activateFocused();
        return true;
    default:
        return false;
    }
}

void ChannelsScreenState::moveFocus(int region, int row)
{
    // A change of region or of row emits a single keyboardChanged.
    bool changed = region != m_focusRegion;
    m_focusRegion = region;
    // NoRegion selects the channel row as the reference, but the row is never written for it.
    int &focusRow = region == CategoryRegion    ? m_categoryFocusRow
                    : region == ProgrammeRegion ? m_programmeFocusRow
                                                : m_channelFocusRow;
    if (region != NoRegion && focusRow != row) {
        focusRow = row;
        changed = true;
    }
    if (changed)
        emit keyboardChanged();
}

int ChannelsScreenState::shownProgrammeCount() const
{
    // Fewer than shownLines when the guide window is shorter.
    return int(std::min<qsizetype>(m_programmes.size(), shownLines));
}

void ChannelsScreenState::focusProgramme(int line)
{
    if (line >= 0 && line < shownProgrammeCount())
        moveFocus(ProgrammeRegion, line);
}

void ChannelsScreenState::recordFocusedProgramme()
{
    // Nothing is recorded without a selected channel or with a row outside the shown lines.
    if (m_focusRegion != ProgrammeRegion || !m_selected || m_programmeFocusRow < 0 ||
        m_programmeFocusRow >= shownProgrammeCount())
        return;
    const ProgramModel &program = m_programmes.at(m_programmeFocusRow);
    // The title is decoded from Base64 before it names the recording.
    GuideActions::toggleRecording(*m_registry, m_selected, program.startTimestamp.toLongLong(),
                                  program.stopTimestamp.toLongLong(), m_util.decodeBase64(program.title));
}

void ChannelsScreenState::setChannelFocusRow(int row)
{
    if (row == m_channelFocusRow)
        return;
    m_channelFocusRow = row;
    emit keyboardChanged();
}

void ChannelsScreenState::activateFocused()
{
    if (m_focusRegion == CategoryRegion && m_categoryFocusRow >= 0)
        selectCategory(m_categoryFocusRow);
    else if (m_focusRegion == ChannelRegion && m_channelFocusRow >= 0)
        selectChannel(m_channelFocusRow);
}

void ChannelsScreenState::typeDigit(const QString &digit)
{
    // A full number is replaced: "123456" followed by 7 becomes "7".
    if (m_typedNumber.size() >= maxNumberDigits)
        m_typedNumber.clear();
    m_typedNumber += digit;
    emit typedNumberChanged();
    // Restarting the timer with each digit gives the next digit the whole delay again.
    m_numberTimer.start();
}

void ChannelsScreenState::clearNumber()
{
    m_numberTimer.stop();
    if (m_typedNumber.isEmpty())
        return;
    m_typedNumber.clear();
    emit typedNumberChanged();
}

void ChannelsScreenState::commitNumber()
{
    // Copied first, because clearNumber empties the typed number.
    const QString typed = m_typedNumber;
    clearNumber();
    if (typed.isEmpty())
        return;
    ChannelListModel &shown = *channels();
    for (int row = 0; row < shown.rowCount(); ++row) {
        const ChannelPtr channel = shown.channelAt(row);
        // The channel number is compared as text with the typed digits.
        if (channel->number() != typed)
            continue;
        // The channel already selected is not chosen again, but focus and scrolling still move to
        // it.
        if (!m_selected || channel->id() != m_selected->id())
            choose(row);
        // Focus moves to the channel unless the full window is open with focus elsewhere.
        if (m_focusRegion == ChannelRegion || !m_fullWindow)
            moveFocus(ChannelRegion, row);
        emit scrollChannels(row >= 3 ? row - 3 : row, 0, 300);
        return;
    }
    // Only the shown list is searched and the first match wins; without a match the selection is
    // left as it is.
    qCInfo(lcLive) << "no channel numbered" << typed << "in the shown list";
}
