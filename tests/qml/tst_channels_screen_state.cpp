// The live channels screen's state against a loopback Xtream Codes server: the derived lists,
// selection by click, skip, search and number, the adult PIN, the guide window, recordings
// scheduled from its lines and the keyboard map.
#include "app/app_bootstrap.h"
#include "blocs/content/content_bloc.h"
#include "live/channels_screen_state.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "shared/utils/wait_for.h"
#include "support/fake_xtream_server.h"
#include "support/test_registry.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int patience = 15000;

// Holds guide answers back until a test lets one through.
class GuideGate : public QObject
{
    Q_OBJECT
public:
    QStringList asked;
    QHash<QString, ProgramGuide> guides;

    ChannelsScreenState::GuideSource source()
    {
        return [this](ChannelPtr channel) { return answer(this, channel->id()); };
    }
    void release(const QString &id) { emit released(id); }

signals:
    void released(const QString &id);

private:
    static QCoro::Task<std::optional<ProgramGuide>> answer(GuideGate *gate, QString id)
    {
        gate->asked << id;
        QPointer<GuideGate> alive(gate);
        while (alive) {
            const std::optional<QString> released = co_await qCoro(gate, &GuideGate::released);
            if (!alive || !released)
                co_return std::nullopt;
            if (*released == id)
                break;
        }
        if (!alive || !gate->guides.contains(id))
            co_return std::nullopt;
        co_return gate->guides.value(id);
    }
};

ProgramModel programme(int number, qint64 start)
{
    ProgramModel program;
    program.id = QString::number(number);
    program.title = QString::fromLatin1(QByteArray::number(number).toBase64());
    program.startTimestamp = QString::number(start);
    program.stopTimestamp = QString::number(start + 600);
    return program;
}

// A guide of `count` programmes, ten minutes each, with programme `current` (from 1) on air.
ProgramGuide guideOf(int count, int current)
{
    ProgramGuide guide;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 1; i <= count; ++i)
        guide.programs << programme(i, now + qint64(i - current) * 600);
    if (current > 0)
        guide.currentProgram = guide.programs.at(current - 1);
    return guide;
}

} // namespace

class ChannelsScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void derivedLists();
    void searchInAllAndFavorites_data();
    void searchInAllAndFavorites();
    void clickComparesTheChannelNotThePosition();
    void skipAtTheEndsAndAfterACategoryChange();
    void neighbourIsWhatTheNextStepPlays();
    void skipStepsFromTheSelectedChannelsRow_data();
    void skipStepsFromTheSelectedChannelsRow();
    void firstShownChannelPlaysWhenNoneIsSelected_data();
    void firstShownChannelPlaysWhenNoneIsSelected();
    void keyboardStartsInTheCategoriesWithoutChannels_data();
    void keyboardStartsInTheCategoriesWithoutChannels();
    void categoryKeyboardRowStaysOnListChanges_data();
    void categoryKeyboardRowStaysOnListChanges();
    void adultCategoryBehindThePin_data();
    void adultCategoryBehindThePin();
    void guideWindow_data();
    void guideWindow();
    void lateGuideAnswerStaysWithItsChannel();
    void programmeLinesScheduleRecordings();
    void keyboardMoves_data();
    void keyboardMoves();
    void typedNumberPlaysThatChannel();
    void fullWindowKeys();
    void leavingAndReopeningStartsOnTheFirstCategory();

private:
    std::unique_ptr<ChannelsScreenState> makeState();
    QmlAppShell &shell() { return m_bootstrap->shell(); }
    ContentBloc &contents() { return m_fixture->get<ContentBloc>(); }
    int categoryRow(ChannelsScreenState &state, const QString &id) { return state.categories()->rowOfId(id); }
    QStringList shownTitles(ChannelsScreenState &state);

    FakeXtreamServer m_server;
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
    GuideGate m_guides;
};

void ChannelsScreenStateTest::initTestCase()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_server.setAction(QString(),
                       FakeXtreamServer::loginReply(
                           "null", now, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)));
    m_server.setAction(u"get_live_categories"_s, R"([
        {"category_id":"1","category_name":"News"},
        {"category_id":"2","category_name":"Sport"},
        {"category_id":"3","category_name":"Adult XXX"},
        {"category_id":"4","category_name":"Hidden"}])");
    m_server.setAction(u"get_live_streams"_s, R"([
        {"num":1,"stream_id":11,"name":"BBC One","category_id":"1"},
        {"num":2,"stream_id":12,"name":"bBc Two","category_id":"1"},
        {"num":3,"stream_id":13,"name":"CNN","category_id":"1"},
        {"num":4,"stream_id":21,"name":"Sky Sport","category_id":"2"},
        {"num":5,"stream_id":31,"name":"Night","category_id":"3"},
        {"num":6,"stream_id":41,"name":"Secret BBC","category_id":"4"}])");
    m_server.start();
    m_fixture = std::make_unique<TestRegistry>(m_server.serviceBaseUrl());
    StorageRepository &storage = m_fixture->openBoxes(u"p1"_s);
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
    QCoro::waitFor(m_fixture->get<PlaylistRepository>().checkIsXtreme(m_server.baseUrl() +
                                                                      u"/get.php?username=u&password=p"_s));
    storage.saveStringData(u"locked-channels"_s, u"4"_s);
    contents().loadContents();
    QTRY_VERIFY_WITH_TIMEOUT(contents().state().status == ContentProcessStatus::LOADED, patience);
    QCOMPARE(contents().state().channels.size(), 6);
}

void ChannelsScreenStateTest::init()
{
    // Every case starts as the screen is opened after a visit: first category, no search. The
    // parental PIN was entered in this session (the cases of the lock close it themselves), so
    // that every list holds the adult category's channel.
    m_fixture->get<ParentalLock>().unlock();
    contents().selectChannel(true, 0);
    contents().clearSearch();
    QTRY_COMPARE(contents().state().selectedChannelIndex, 0);
    for (const ChannelPtr &channel : contents().state().channels) {
        if (channel->liked)
            contents().liked(ContentsType::channel, channel->id(), false);
    }
    QTRY_VERIFY(std::none_of(contents().state().channels.cbegin(), contents().state().channels.cend(),
                             [](const ChannelPtr &channel) { return channel->liked; }));
    // Guides attached by an earlier case.
    for (const ChannelPtr &channel : contents().state().channels) {
        channel->programs.reset();
        channel->currentProgram.reset();
    }
    m_guides.asked.clear();
    m_guides.guides.clear();
}

std::unique_ptr<ChannelsScreenState> ChannelsScreenStateTest::makeState()
{
    auto state = std::make_unique<ChannelsScreenState>(m_fixture->registry());
    state->setGuideSource(m_guides.source());
    return state;
}

QStringList ChannelsScreenStateTest::shownTitles(ChannelsScreenState &state)
{
    QStringList titles;
    for (int row = 0; row < state.channels()->rowCount(); ++row)
        titles << state.channels()->channelAt(row)->title();
    return titles;
}

void ChannelsScreenStateTest::derivedLists()
{
    // The guide source is set after the first derivation, so the first channel's guide is asked
    // of the repository there; what matters here is the selection.
    ChannelsScreenState state(m_fixture->registry());
    QAbstractItemModelTester tester(state.channels(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(categoryRow(state, u"4"_s), -1); // hidden in the settings
    QCOMPARE(state.categories()->idAt(0), u"all"_s);
    QCOMPARE(state.selectedCategoryIndex(), 0);
    // "all" lists every channel, those of hidden categories too.
    QCOMPARE(shownTitles(state).size(), 6);
    // The first build with a loaded catalogue selects the first shown channel.
    QVERIFY(state.hasChannel());
    QCOMPARE(state.selectedChannelId(), u"11"_s);
    QCOMPARE(state.selectedChannelText(), u"1. BBC One"_s);
}

void ChannelsScreenStateTest::searchInAllAndFavorites_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("titles");
    // "all" holds the channels of hidden categories too.
    const QStringList bbc{u"BBC One"_s, u"bBc Two"_s, u"Secret BBC"_s};
    QTest::addRow("all, bbc in any case") << u"all"_s << u"bbc"_s << bbc;
    QTest::addRow("all, BBC typed in capitals") << u"all"_s << u"BBC"_s << bbc;
    QTest::addRow("favorites, only the liked one") << u"favorites"_s << u"bbc"_s << QStringList{u"bBc Two"_s};
    QTest::addRow("a category") << u"1"_s << u"n"_s << QStringList{u"BBC One"_s, u"CNN"_s};
}

void ChannelsScreenStateTest::searchInAllAndFavorites()
{
    QFETCH(QString, category);
    QFETCH(QString, search);
    QFETCH(QStringList, titles);
    contents().liked(ContentsType::channel, u"12"_s, true);
    contents().liked(ContentsType::channel, u"13"_s, true);
    QTRY_VERIFY(contents().state().channels.at(2)->liked);
    auto state = makeState();
    state->selectCategory(categoryRow(*state, category));
    state->setSearchText(search);
    QCOMPARE(shownTitles(*state), titles);
    // The search stays when the category changes.
    state->selectCategory(categoryRow(*state, u"2"_s));
    QCOMPARE(state->channels()->searchText(), search);
}

void ChannelsScreenStateTest::clickComparesTheChannelNotThePosition()
{
    auto state = makeState();
    QCOMPARE(state->selectedChannelId(), u"11"_s);
    state->selectChannel(2); // CNN
    QCOMPARE(state->selectedChannelId(), u"13"_s);
    QVERIFY(!state->fullWindow());
    // The search moves CNN to row 0; the row at CNN's former position is now another channel
    // (or none), and a click there does not open the full window.
    state->setSearchText(u"n"_s);
    QCOMPARE(shownTitles(*state), (QStringList{u"BBC One"_s, u"CNN"_s, u"Night"_s}));
    state->selectChannel(2);
    QVERIFY(!state->fullWindow());
    QCOMPARE(state->selectedChannelId(), u"31"_s);
    // A click on the selected channel, wherever it is shown, opens the full window.
    state->selectChannel(2);
    QVERIFY(state->fullWindow());
    QVERIFY(!state->listsShown());
    state->showLists();
    QVERIFY(state->listsShown());
}

void ChannelsScreenStateTest::skipAtTheEndsAndAfterACategoryChange()
{
    auto state = makeState();
    const int news = categoryRow(*state, u"1"_s);
    const int sport = categoryRow(*state, u"2"_s);
    state->selectCategory(sport);
    QCOMPARE(contents().state().selectedChannelIndex, -1);
    // The selected channel stays selected although the new list does not show it.
    QCOMPARE(state->selectedChannelId(), u"11"_s);
    state->onSkip(false); // previous from outside the list: nothing
    QCOMPARE(state->selectedChannelId(), u"11"_s);
    QCOMPARE(contents().state().selectedChannelIndex, -1);
    state->onSkip(true); // next from outside the list: the first channel
    QCOMPARE(state->selectedChannelId(), u"21"_s);
    QCOMPARE(contents().state().selectedChannelIndex, 0);
    state->onSkip(true); // Sport's only channel is also its last
    QCOMPARE(state->selectedChannelId(), u"21"_s);
    state->selectCategory(news);
    state->onSkip(true);
    QCOMPARE(state->selectedChannelId(), u"11"_s);
    state->onSkip(true);
    state->onSkip(true);
    QCOMPARE(state->selectedChannelId(), u"13"_s);
    state->onSkip(true); // at the last channel: nothing
    QCOMPARE(state->selectedChannelId(), u"13"_s);
    QCOMPARE(contents().state().selectedChannelIndex, 2);
    // Skipping marks the channel watched.
    QTRY_VERIFY(contents().state().channels.at(2)->watched);
    state->onSkip(false);
    QCOMPARE(state->selectedChannelId(), u"12"_s);
}

// The channel played ahead is the one the next step in the same direction plays: Next's after
// a Next, Previous's after a Previous; none past the ends of the shown list.
void ChannelsScreenStateTest::neighbourIsWhatTheNextStepPlays()
{
    auto state = makeState();
    QSignalSpy neighbourChanges(state.get(), &ChannelsScreenState::neighbourChanged);
    const int sport = categoryRow(*state, u"2"_s);
    const int news = categoryRow(*state, u"1"_s);
    state->selectCategory(sport);
    // Outside the shown list: Next plays its first channel.
    QCOMPARE(state->selectedChannelId(), u"11"_s);
    QCOMPARE(state->neighbourChannelId(), u"21"_s);
    state->selectCategory(news);
    for (const bool next : {true, true, true, false, false, false, true}) {
        state->onSkip(next);
        const QString after = state->selectedChannelId();
        // The step just taken, taken again, goes where the neighbour said.
        const QString predicted = state->neighbourChannelId();
        state->onSkip(next);
        QCOMPARE(predicted, state->selectedChannelId() == after ? QString() : state->selectedChannelId());
        state->onSkip(!next); // back where it was (a no-op at an end)
        if (state->selectedChannelId() != after)
            state->onSkip(next);
        QCOMPARE(state->selectedChannelId(), after);
    }
    QVERIFY(neighbourChanges.count() > 0);
    // A search that hides the neighbour moves it.
    state->onSkip(false);
    state->onSkip(false); // the first of News, stepping back
    QCOMPARE(state->neighbourChannelId(), QString());
    state->onSkip(true);
    QVERIFY(!state->neighbourChannelId().isEmpty());
    const int changes = neighbourChanges.count();
    state->setSearchText(u"zzzz"_s);
    QCOMPARE(state->neighbourChannelId(), QString());
    QVERIFY(neighbourChanges.count() > changes);
}

void ChannelsScreenStateTest::skipStepsFromTheSelectedChannelsRow_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("expected");
    // "Secret BBC" is row 5 of "all" and row 2 of the search "bbc".
    QTest::addRow("previous after a search") << u"41"_s << false << u"bbc"_s << false << u"12"_s;
    QTest::addRow("next at the end after a search") << u"41"_s << false << u"bbc"_s << true << u"41"_s;
    QTest::addRow("next after a pick in the player") << u"13"_s << true << QString() << true << u"21"_s;
    QTest::addRow("previous after a pick in the player") << u"13"_s << true << QString() << false << u"12"_s;
}

void ChannelsScreenStateTest::skipStepsFromTheSelectedChannelsRow()
{
    QFETCH(QString, chosen);
    QFETCH(bool, picked);
    QFETCH(QString, search);
    QFETCH(bool, next);
    QFETCH(QString, expected);
    auto state = makeState();
    if (picked) {
        state->pickChannel(chosen);
        // A pick is recorded like a click.
        QTRY_COMPARE(contents().state().selectedChannelIndex, state->channels()->rowOfId(chosen));
    } else {
        state->selectChannel(state->channels()->rowOfId(chosen));
    }
    QCOMPARE(state->selectedChannelId(), chosen);
    state->setSearchText(search);
    state->onSkip(next);
    QVERIFY(state->hasChannel());
    QCOMPARE(state->selectedChannelId(), expected);
    QCOMPARE(state->channels()->idAt(state->selectedChannelIndex()), expected);
}

void ChannelsScreenStateTest::firstShownChannelPlaysWhenNoneIsSelected_data()
{
    QTest::addColumn<bool>("bySearch");
    QTest::addColumn<QString>("expected");
    QTest::addRow("a category chosen") << false << u"11"_s;
    QTest::addRow("a search typed") << true << u"12"_s;
}

void ChannelsScreenStateTest::firstShownChannelPlaysWhenNoneIsSelected()
{
    QFETCH(bool, bySearch);
    QFETCH(QString, expected);
    // The screen opens on an empty list (as an M3U list opens on its watched channels).
    {
        auto probe = makeState();
        contents().selectChannel(true, categoryRow(*probe, u"favorites"_s));
    }
    QTRY_COMPARE(contents().state().selectedChannelIndex, -1);
    auto state = makeState();
    QCOMPARE(state->channels()->rowCount(), 0);
    QVERIFY(!state->hasChannel());
    if (bySearch) {
        // A favourite marked meanwhile shows once the list is derived again.
        contents().liked(ContentsType::channel, u"12"_s, true);
        QTRY_VERIFY(contents().state().channels.at(1)->liked);
        state->setSearchText(u"b"_s);
    } else {
        state->selectCategory(categoryRow(*state, u"1"_s));
    }
    QVERIFY(state->hasChannel());
    QCOMPARE(state->selectedChannelId(), expected);
    QCOMPARE(state->selectedChannelIndex(), 0);
    QTRY_COMPARE(contents().state().selectedChannelIndex, 0);
    QCOMPARE(m_guides.asked, QStringList{expected});
}

void ChannelsScreenStateTest::keyboardStartsInTheCategoriesWithoutChannels_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");
    const int down = Qt::Key_Down, right = Qt::Key_Right;
    // Starting on "favorites", which holds nothing.
    QTest::addRow("down") << QList<int>{down} << 0;
    QTest::addRow("right") << QList<int>{right} << 0;
    QTest::addRow("down twice") << QList<int>{down, down} << 1;
    QTest::addRow("right stays with no channel to go to") << QList<int>{down, right} << 0;
}

void ChannelsScreenStateTest::keyboardStartsInTheCategoriesWithoutChannels()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    int favorites = -1;
    {
        auto probe = makeState();
        favorites = categoryRow(*probe, u"favorites"_s);
        contents().selectChannel(true, favorites);
    }
    QTRY_COMPARE(contents().state().selectedChannelCategoryIndex, favorites);
    auto state = makeState();
    QCOMPARE(state->channels()->rowCount(), 0);
    for (int key : keys)
        QVERIFY(state->keyPressed(key));
    QCOMPARE(state->focusRegion(), int(ChannelsScreenState::CategoryRegion));
    QCOMPARE(state->categoryFocusRow(), favorites + row);
}

void ChannelsScreenStateTest::categoryKeyboardRowStaysOnListChanges_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::addRow("a search typed") << false;
    QTest::addRow("a category chosen by Enter") << true;
}

void ChannelsScreenStateTest::categoryKeyboardRowStaysOnListChanges()
{
    QFETCH(bool, byEnter);
    auto state = makeState();
    state->setPageRows(2);
    // The channel list's keyboard row far down, then the keyboard to Sport's category row.
    for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Left})
        QVERIFY(state->keyPressed(key));
    QCOMPARE(state->channelFocusRow(), 4);
    const int sport = categoryRow(*state, u"2"_s);
    QVERIFY(sport > 0);
    for (int i = 0; i < sport; ++i)
        QVERIFY(state->keyPressed(Qt::Key_Down));
    QCOMPARE(state->categoryFocusRow(), sport);
    if (byEnter) {
        QVERIFY(state->keyPressed(Qt::Key_Return));
        QCOMPARE(state->selectedCategoryIndex(), sport);
    } else {
        state->setSearchText(u"one"_s);
    }
    QCOMPARE(state->channels()->rowCount(), 1);
    QCOMPARE(state->focusRegion(), int(ChannelsScreenState::CategoryRegion));
    QCOMPARE(state->categoryFocusRow(), sport);
    QCOMPARE(state->channelFocusRow(), 0);
}

void ChannelsScreenStateTest::adultCategoryBehindThePin_data()
{
    QTest::addColumn<bool>("unlocked");
    QTest::addRow("right PIN") << true;
    QTest::addRow("wrong PIN or cancel") << false;
}

void ChannelsScreenStateTest::adultCategoryBehindThePin()
{
    QFETCH(bool, unlocked);
    // A session in which no PIN was entered yet.
    m_fixture->get<ParentalLock>().relock();
    auto state = makeState();
    const int sport = categoryRow(*state, u"2"_s);
    const int adult = categoryRow(*state, u"3"_s);
    state->selectCategory(sport);
    QSignalSpy dialogs(&shell(), &QmlAppShell::dialogRequested);
    state->selectCategory(adult);
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.at(0).at(1).toString(), u"lock"_s);
    // Nothing changes while the prompt is open.
    QCOMPARE(state->selectedCategoryIndex(), sport);
    QCOMPARE(shownTitles(*state), QStringList{u"Sky Sport"_s});
    shell().dialogFinished(dialogs.at(0).at(0).toInt(), unlocked, true);
    QCOMPARE(state->selectedCategoryIndex(), unlocked ? adult : sport);
    QCOMPARE(shownTitles(*state), unlocked ? QStringList{u"Night"_s} : QStringList{u"Sky Sport"_s});
}

void ChannelsScreenStateTest::guideWindow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("size");
    QTest::addRow("the 95th of 100") << 100 << 95 << 95 << 6;
    QTest::addRow("the first of 30") << 30 << 1 << 1 << 10;
    QTest::addRow("nothing on air") << 30 << 0 << 0 << 0;
}

void ChannelsScreenStateTest::guideWindow()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(int, first);
    QFETCH(int, size);
    const ProgramList window = ChannelsScreenState::programWindow(guideOf(count, current));
    QCOMPARE(window.size(), size);
    if (size > 0)
        QCOMPARE(window.first().id, QString::number(first));

    // Shown on the screen: at most four lines, the first highlighted.
    auto state = makeState();
    m_guides.guides.insert(u"12"_s, guideOf(count, current));
    state->selectChannel(1);
    m_guides.release(u"12"_s);
    QTRY_COMPARE(state->programmeCount(), size);
    const QVariantList lines = state->programmeLines();
    QCOMPARE(lines.size(), std::min(size, 4));
    if (size > 0)
        QVERIFY(lines.first().toMap().value(u"highlighted"_s).toBool());
}

void ChannelsScreenStateTest::lateGuideAnswerStaysWithItsChannel()
{
    auto state = makeState();
    m_guides.guides.insert(u"12"_s, guideOf(20, 3));
    m_guides.guides.insert(u"13"_s, guideOf(20, 18));
    state->selectChannel(1); // asks for 12
    state->selectChannel(2); // asks for 13 before 12 answered
    QCOMPARE(m_guides.asked, (QStringList{u"12"_s, u"13"_s}));
    QSignalSpy programmes(state.get(), &ChannelsScreenState::programmesChanged);

    // 12's answer comes late: it belongs to 12's record and is not shown for 13.
    m_guides.release(u"12"_s);
    QTRY_VERIFY(contents().state().channels.at(1)->programs.has_value());
    QCOMPARE(contents().state().channels.at(1)->programs->first().id, u"3"_s);
    QCOMPARE(state->programmeCount(), 0);
    QVERIFY(!contents().state().channels.at(2)->programs.has_value());

    m_guides.release(u"13"_s);
    QTRY_COMPARE(state->programmeCount(), 3);
    QCOMPARE(state->programmes().first().id, u"18"_s);
    QCOMPARE(contents().state().channels.at(2)->currentProgram->id, u"18"_s);
}

// Right from the channels reaches the programme lines; R there schedules the focused
// programme's recording and marks its line, R again takes it off. Elsewhere R is the player's.
void ChannelsScreenStateTest::programmeLinesScheduleRecordings()
{
    auto state = makeState();
    m_guides.guides.insert(u"12"_s, guideOf(10, 2));
    state->selectChannel(1);
    m_guides.release(u"12"_s);
    QTRY_COMPARE(state->programmeCount(), 9);
    const RecordingSchedule &schedule = m_fixture->get<RecordingSchedule>();
    const auto recordedLines = [&] {
        QList<bool> marks;
        for (const QVariant &line : state->programmeLines())
            marks << line.toMap().value(u"recorded"_s).toBool();
        return marks;
    };

    QVERIFY(!state->keyPressed(Qt::Key_R));
    QVERIFY(state->keyPressed(Qt::Key_Down));
    QVERIFY(state->keyPressed(Qt::Key_Right));
    QCOMPARE(state->focusRegion(), int(ChannelsScreenState::ProgrammeRegion));
    QCOMPARE(state->programmeFocusRow(), 0);
    // Four lines are shown: the keyboard stays on them.
    for (int i = 0; i < 5; ++i)
        QVERIFY(state->keyPressed(Qt::Key_Down));
    QCOMPARE(state->programmeFocusRow(), 3);
    QVERIFY(state->keyPressed(Qt::Key_Up));
    QVERIFY(state->keyPressed(Qt::Key_Up));
    QCOMPARE(state->programmeFocusRow(), 1);

    QSignalSpy lines(state.get(), &ChannelsScreenState::programmesChanged);
    QVERIFY(state->keyPressed(Qt::Key_R));
    const ProgramModel &third = state->programmes().at(1);
    QVERIFY(schedule.has(u"12"_s, third.startTimestamp.toLongLong()));
    QCOMPARE(schedule.entries().size(), 1);
    QCOMPARE(schedule.entries().first().title, u"3"_s);
    QCOMPARE(schedule.entries().first().channelName, u"2. bBc Two"_s);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(recordedLines(), (QList<bool>{false, true, false, false}));
    QVERIFY(state->keyPressed(Qt::Key_R));
    QVERIFY(schedule.entries().isEmpty());
    QCOMPARE(recordedLines(), (QList<bool>{false, false, false, false}));

    // Left goes back to the channel row it left; a click on a line takes the keyboard there.
    QVERIFY(state->keyPressed(Qt::Key_Left));
    QCOMPARE(state->focusRegion(), int(ChannelsScreenState::ChannelRegion));
    QVERIFY(!state->keyPressed(Qt::Key_R));
    state->focusProgramme(2);
    QCOMPARE(state->focusRegion(), int(ChannelsScreenState::ProgrammeRegion));
    QCOMPARE(state->programmeFocusRow(), 2);
    // Another channel's lines are not the ones focused.
    state->selectChannel(2);
    QCOMPARE(state->focusRegion(), int(ChannelsScreenState::ChannelRegion));
}

void ChannelsScreenStateTest::keyboardMoves_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("row");
    const int down = Qt::Key_Down, up = Qt::Key_Up, left = Qt::Key_Left, right = Qt::Key_Right,
              pageDown = Qt::Key_PageDown, pageUp = Qt::Key_PageUp;
    const int channelsRegion = ChannelsScreenState::ChannelRegion;
    const int categoriesRegion = ChannelsScreenState::CategoryRegion;
    // "all" holds six channels; pages are two rows here; five categories are shown.
    QTest::addRow("first key: the selected channel") << QList<int>{down} << channelsRegion << 0;
    QTest::addRow("down twice") << QList<int>{down, down, down} << channelsRegion << 2;
    QTest::addRow("up stops at the first") << QList<int>{down, up, up} << channelsRegion << 0;
    QTest::addRow("page down") << QList<int>{down, pageDown} << channelsRegion << 2;
    QTest::addRow("page down stops at the last")
        << QList<int>{down, pageDown, pageDown, pageDown} << channelsRegion << 5;
    QTest::addRow("page up") << QList<int>{down, pageDown, pageDown, pageUp} << channelsRegion << 2;
    QTest::addRow("left: the selected category") << QList<int>{left} << categoriesRegion << 0;
    QTest::addRow("down the categories") << QList<int>{left, down, down} << categoriesRegion << 2;
    QTest::addRow("categories stop at the last")
        << QList<int>{left, pageDown, pageDown, pageDown, down} << categoriesRegion << 4;
    QTest::addRow("right returns to the channels") << QList<int>{left, down, right} << channelsRegion << 0;
}

void ChannelsScreenStateTest::keyboardMoves()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, region);
    QFETCH(int, row);
    auto state = makeState();
    state->setPageRows(2);
    QCOMPARE(state->focusRegion(), int(ChannelsScreenState::NoRegion));
    for (int key : keys)
        QVERIFY(state->keyPressed(key));
    QCOMPARE(state->focusRegion(), region);
    QCOMPARE(region == ChannelsScreenState::ChannelRegion ? state->channelFocusRow()
                                                          : state->categoryFocusRow(),
             row);
}

void ChannelsScreenStateTest::typedNumberPlaysThatChannel()
{
    auto state = makeState();
    state->setNumberDelay(50);
    // Enter ends the number at once.
    QVERIFY(state->keyPressed(Qt::Key_3));
    QCOMPARE(state->typedNumber(), u"3"_s);
    QVERIFY(state->keyPressed(Qt::Key_Return));
    QCOMPARE(state->typedNumber(), QString());
    QCOMPARE(state->selectedChannelId(), u"13"_s);
    QVERIFY(!state->fullWindow()); // a number plays, it does not open the full window
    // A pause ends it too; a number the shown list lacks changes nothing.
    QVERIFY(state->keyPressed(Qt::Key_9));
    QVERIFY(state->keyPressed(Qt::Key_9));
    QTRY_COMPARE(state->typedNumber(), QString());
    QCOMPARE(state->selectedChannelId(), u"13"_s);
    state->keyPressed(Qt::Key_4);
    QTRY_COMPARE(state->selectedChannelId(), u"21"_s);
    // Only the shown category counts: Sport does not show channel 1.
    state->selectCategory(categoryRow(*state, u"2"_s));
    state->keyPressed(Qt::Key_1);
    state->keyPressed(Qt::Key_Enter);
    QCOMPARE(state->selectedChannelId(), u"21"_s);
}

void ChannelsScreenStateTest::fullWindowKeys()
{
    auto state = makeState();
    QVERIFY(state->keyPressed(Qt::Key_Down));
    QVERIFY(state->keyPressed(Qt::Key_Return)); // Enter on the selected channel: full window
    QVERIFY(state->fullWindow());
    QVERIFY(state->keyPressed(Qt::Key_PageDown));
    QCOMPARE(state->selectedChannelId(), u"12"_s);
    QVERIFY(state->keyPressed(Qt::Key_PageUp));
    QCOMPARE(state->selectedChannelId(), u"11"_s);
    QVERIFY(!state->keyPressed(Qt::Key_Left));
    // Escape returns to the lists, scrolled to the channel; it does not leave the screen.
    QSignalSpy closes(state.get(), &ChannelsScreenState::closeRequested);
    QSignalSpy scrolls(state.get(), &ChannelsScreenState::scrollChannels);
    QVERIFY(state->keyPressed(Qt::Key_Escape));
    QVERIFY(state->listsShown());
    QCOMPARE(closes.size(), 0);
    QCOMPARE(scrolls.size(), 1);
    QVERIFY(state->keyPressed(Qt::Key_Escape));
    QCOMPARE(closes.size(), 1);
}

void ChannelsScreenStateTest::leavingAndReopeningStartsOnTheFirstCategory()
{
    {
        auto state = makeState();
        state->selectCategory(categoryRow(*state, u"2"_s));
        state->selectChannel(0);
        QCOMPARE(state->selectedChannelId(), u"21"_s);
        state->goBack();
        QVERIFY(!state->listsShown());
    }
    QTRY_COMPARE(contents().state().selectedChannelCategoryIndex, 0);
    QTRY_COMPARE(contents().state().selectedChannelIndex, 0);
    auto state = makeState();
    QCOMPARE(state->selectedCategoryIndex(), 0);
    QCOMPARE(state->selectedChannelId(), u"11"_s);
}

QTEST_MAIN(ChannelsScreenStateTest)
#include "tst_channels_screen_state.moc"
