/*
 * Loads one channel's programme guide once its id is set, splits the guide into days and shows one
 * day's programmes through ProgramListModel. Each time the guide arrives or a day is selected,
 * that day's rows are copied into ContentBloc, whose selected programme index is what
 * selectedProgram reports and what the player later uses. keyAction turns a key and the column
 * state into an action, and keyPressed carries it out. The coroutines keep a weak_ptr to m_alive
 * and stop after an await once the object has been destroyed. The injectable clock decides today's
 * day and is shared with the list model.
 */
#include "reply/reply_program_screen_state.h"

#include "app/app_context.h"
#include "app/qml_app_shell.h"
#include "blocs/content/content_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/contents_type.h"
#include "shared/utils/date_pattern.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// An unparsable day gives an invalid QDate.
QDate dateOf(const QString &day)
{
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The default clock is wall-clock seconds; m_programs gets the same clock so both agree on what is
// on air.
ReplyProgramScreenState::ReplyProgramScreenState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_util(AppContext::registry().get<UtilRepository>()),
      m_contentBloc(AppContext::registry().get<ContentBloc>()),
      m_repository(AppContext::registry().get<ContentRepository>()),
      m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_programs.setClock(m_now);
    // selectedProgram reads the bloc's state, so every bloc change is passed on without comparing
    // values.
    connect(&m_contentBloc, &ContentBloc::stateChanged, this, [this] { emit selectedProgramChanged(); });
}

// Pending coroutines test their weak_ptr to m_alive, which expires once this object's members are
// destroyed.
ReplyProgramScreenState::~ReplyProgramScreenState()
{
    *m_alive = false;
}

ReplyProgramScreenState::KeyAction ReplyProgramScreenState::keyAction(int key, bool programColumn,
                                                                      int selectedDay, int dayCount,
                                                                      int selectedProgram, int programCount)
{
    // Both helpers return None for an index outside the list, so moving past either end does
    // nothing.
    const auto day = [&](int index) {
        return index >= 0 && index < dayCount ? KeyAction{KeyAction::SelectDay, index} : KeyAction{};
    };
    const auto program = [&](int index) {
        return index >= 0 && index < programCount ? KeyAction{KeyAction::SelectProgram, index} : KeyAction{};
    };
    switch (key) {
    case Qt::Key_Escape:
        return {KeyAction::Close, -1};
    case Qt::Key_Down:
        return programColumn ? program(selectedProgram + 1) : day(selectedDay + 1);
    case Qt::Key_Up:
        return programColumn ? program(selectedProgram - 1) : day(selectedDay - 1);
    case Qt::Key_Left:
        // Left selects the current day again, which moves the keyboard back to the day column.
        return day(selectedDay);
    case Qt::Key_Right:
        // Example: with no programme selected (-1), Right selects programme 0; with no programmes
        // it gives None.
        return program(std::max(selectedProgram, 0));
    case Qt::Key_Tab:
        return programColumn ? day(selectedDay) : program(std::max(selectedProgram, 0));
    case Qt::Key_PageDown:
        // Example: programme 3 of 6 with a page of 8 gives min(11, 5) = 5. With no programmes the
        // target is -1, which gives None. PageUp from -1 gives 0.
        return programColumn ? program(std::min(selectedProgram + pageRows, programCount - 1))
                             : day(std::min(selectedDay + pageRows, dayCount - 1));
    case Qt::Key_PageUp:
        return programColumn ? program(std::max(selectedProgram - pageRows, 0))
                             : day(std::max(selectedDay - pageRows, 0));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter plays the selected programme from either column, but only while that index lies
        // inside the day's list.
        return selectedProgram >= 0 && selectedProgram < programCount
                   ? KeyAction{KeyAction::Play, selectedProgram}
                   : KeyAction{};
    default:
        return {};
    }
}

QString ReplyProgramScreenState::badgeOf(bool onAir, bool hasArchive)
{
    if (onAir)
        return QStringLiteral("live");
    return hasArchive ? QStringLiteral("archive") : QString();
}

QString ReplyProgramScreenState::weekdayName(const QString &day, const QString &code)
{
    // The weekday name is localised for the language code, while monthDay uses the default locale.
    return DatePattern::format(dateOf(day), u"EEEE", DatePattern::localeForLanguage(code));
}

QString ReplyProgramScreenState::monthDay(const QString &day)
{
    return DatePattern::format(dateOf(day), u"MMM dd");
}

QString ReplyProgramScreenState::weekday(const QString &day) const
{
    return weekdayName(day, m_util.session().languageCode);
}

void ReplyProgramScreenState::setClock(std::function<qint64()> now)
{
    m_now = std::move(now);
    m_programs.setClock(m_now);
}

void ReplyProgramScreenState::setChannelId(const QString &id)
{
    // The same id again is ignored. An id found in none of the bloc's channels leaves m_channel
    // empty, so the title and icon are empty.
    if (id == m_channelId)
        return;
    m_channelId = id;
    m_channel = {};
    for (const ChannelPtr &channel : m_contentBloc.state().channels) {
        if (channel->id() == id) {
            m_channel = channel;
            break;
        }
    }
    emit channelChanged();
    // m_requested is never reset, so the guide is requested at most once per object; a later id
    // updates only the channel.
    if (!m_requested && !id.isEmpty()) {
        m_requested = true;
        AppContext::keepRunning(loadProgram());
    }
}

QCoro::Task<> ReplyProgramScreenState::loadProgram()
{
    const std::weak_ptr<bool> alive = m_alive;
    // The channel record when there is one: an M3U channel answers from its playlist's guide.
    std::optional<ProgramGuide> guide;
    // With a channel record the request is made with the record, otherwise with the bare id.
    if (m_channel)
        guide = co_await m_repository.getPrograms(m_channel);
    else
        guide = co_await m_repository.getPrograms(m_channelId);
    // If the screen was destroyed while waiting, no member is touched.
    if (alive.expired())
        co_return;
    m_loaded = true;
    emit loadedChanged();
    // A missing guide still marks the screen loaded, with no days.
    setGuide(guide ? guide->programs : ProgramList{});
}

void ReplyProgramScreenState::setGuide(const ProgramList &programs)
{
    QStringList days;
    // Each day appears once, in the order of its first programme.
    for (const ProgramModel &program : programs) {
        const QString day = ProgramListModel::dayOf(program);
        if (!days.contains(day))
            days << day;
    }
    const QString today =
        QDateTime::fromSecsSinceEpoch(m_now()).date().toString(QStringLiteral("yyyy-MM-dd"));
    m_days = days;
    // indexOf gives -1 when the guide has no today, and the max turns that into the first day.
    // Example: days [d1, d2, today] select index 2.
    m_selectedDay = std::max(0, int(days.indexOf(today)));
    m_programs.setPrograms(programs);
    // With no days, "-" is set in place of a day rather than indexing an empty list.
    m_programs.setDay(days.isEmpty() ? QStringLiteral("-") : days.at(m_selectedDay));
    emit daysChanged();
    emit selectedDayChanged();
    // The bloc's programme list matches the visible rows, so its selected index refers to the same
    // rows.
    m_contentBloc.updatePrograms(dayPrograms());
    // Far-back days: today's row opens as the fourth visible one, once the list is laid out.
    QTimer::singleShot(100, this, [this] {
        if (m_selectedDay > 4)
            emit daysScrollTo(m_selectedDay - 3);
    });
}

ProgramList ReplyProgramScreenState::dayPrograms() const
{
    ProgramList list;
    // Copies the filtered model's rows in row order.
    for (int row = 0; row < m_programs.rowCount(); ++row)
        list << m_programs.programAt(row);
    return list;
}

int ReplyProgramScreenState::selectedProgram() const
{
    return m_contentBloc.state().selectedProgramIndex;
}

void ReplyProgramScreenState::setProgramColumn(bool active)
{
    if (m_programColumn == active)
        return;
    m_programColumn = active;
    emit programColumnChanged();
}

QString ReplyProgramScreenState::startTime(int row) const
{
    const ProgramModel program = m_programs.programAt(row);
    // toLongLong gives 0 for a start timestamp that is not a number.
    return m_util.getTimeFormat().format(QDateTime::fromSecsSinceEpoch(program.startTimestamp.toLongLong()));
}

QString ReplyProgramScreenState::badgeAt(int row) const
{
    if (row < 0 || row >= m_programs.rowCount())
        return {};
    const ProgramModel program = m_programs.programAt(row);
    return badgeOf(m_programs.isOnAir(program), program.hasArchive);
}

void ReplyProgramScreenState::selectDay(int index)
{
    if (index < 0 || index >= m_days.size())
        return;
    // The filter is set even for the day already selected, which also restores the list.
    m_programs.setDay(m_days.at(index));
    if (m_selectedDay != index) {
        m_selectedDay = index;
        emit selectedDayChanged();
    }
    // Choosing a day returns the keyboard to the day column and restarts the programme list at its
    // top.
    setProgramColumn(false);
    emit programsScrollToTop();
    m_contentBloc.updatePrograms(dayPrograms());
    emit dayFocusRequested(index);
}

void ReplyProgramScreenState::selectProgram(int index)
{
    if (index < 0 || index >= m_programs.rowCount())
        return;
    // The selection lives in the bloc; this screen only moves the keyboard to the programme
    // column.
    m_contentBloc.selectProgram(index);
    setProgramColumn(true);
    emit programFocusRequested(index);
}

void ReplyProgramScreenState::clickProgram(int row)
{
    if (row < 0 || row >= m_programs.rowCount())
        return;
    AppContext::keepRunning(play(row));
}

QCoro::Task<> ReplyProgramScreenState::play(int row)
{
    const std::weak_ptr<bool> alive = m_alive;
    // The selection is made at once; the row is read again after the focus delay.
    m_contentBloc.selectProgram(row);
    co_await QCoro::sleepFor(std::chrono::milliseconds(focusDelayMs));
    if (alive.expired())
        co_return;
    const ProgramModel program = m_programs.programAt(row);
    // The archive mark alone decides; a programme still to come may be in the archive too.
    if (!program.hasArchive) {
        m_util.showToast(QString::fromLatin1(unavailableMessage));
        co_return;
    }
    // The player makes its own engine and plays the content state's selected programme; its
    // back closes it. The route is taken only once until it closes.
    m_shell.open(QmlAppShell::ChannelPlayer,
                 {{QStringLiteral("kind"), contentsTypeName(ContentsType::program)},
                  {QStringLiteral("channelId"), m_channelId},
                  {QStringLiteral("programIndex"), row}},
                 std::function<void()>());
}

bool ReplyProgramScreenState::keyPressed(int key)
{
    // The selected programme comes from the bloc, not from this screen.
    const KeyAction action = keyAction(key, m_programColumn, m_selectedDay, int(m_days.size()),
                                       selectedProgram(), m_programs.rowCount());
    switch (action.kind) {
    case KeyAction::Close:
        m_shell.pop();
        return true;
    case KeyAction::SelectDay:
        selectDay(action.index);
        return true;
    case KeyAction::SelectProgram:
        selectProgram(action.index);
        return true;
    case KeyAction::Play:
        clickProgram(action.index);
        return true;
    case KeyAction::None:
        // None falls through to the check below.
        break;
    }
    // The keys of the map are taken even when they move nothing.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}
