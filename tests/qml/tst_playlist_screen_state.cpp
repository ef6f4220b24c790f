/*
 * Checks PlaylistScreenState against a LoopbackServer that answers add and remove requests, serves
 * a one-channel m3u file, and records each JSON body it receives. initTestCase runs once: it
 * starts the service, builds a TestRegistry whose API base points at it, prepares storage, sets
 * the device address, and then creates the AppBootstrap. Each test seeds the PlayListBloc through
 * setPlaylists, builds a new screen state, drives it with keys, forms or deletes, and checks the
 * signals spied on the state and the shell along with the recorded requests. m_adds and m_removes
 * are never cleared between tests, so each test compares them with counts taken before it acts.
 */
#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "playlist/playlist_screen_state.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"
#include "support/loopback_server.h"
#include "support/reply_gate.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

// The playlist screen's keyboard map, the add form's checks and address, switching and
// deleting, against a loopback service that records what it is sent.
class PlaylistScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keyTarget_data();
    void keyTarget();
    void keysMoveTheHighlight();
    void playlistAddress_data();
    void playlistAddress();
    void missingFields_data();
    void missingFields();
    void emptyFormSendsNothing();
    void refusedAddressSendsNothingAndSaysWhy();
    void nothingMoreIsSentWhileAnAddRuns();
    void addSendsTheBuiltAddressAndSelectsAFirstPlaylist();
    void enterSwitchesAndTheScreenClosesOnceLoaded();
    void selectedPlaylistDoesNotSwitch();
    void deleteWithoutHighlightOnlyTells();
    void deletingTheLastPlaylistReturnsToTheSplash();
    void deleteNamesThePlaylistItDeletes();

private:
    // Valid only after initTestCase has created m_bootstrap.
    QmlAppShell &shell() { return m_bootstrap->shell(); }
    void setPlaylists(const PlayListModels &playlists, const QString &selected = {});
    QJsonObject lastAdd();

    // Its handlers touch m_adds, m_removes and m_nextId under m_lock, and the test reads them
    // under the same lock.
    LoopbackServer m_service;
    std::mutex m_lock;
    // The body of each add request, in the order it arrived. It keeps growing across tests.
    QList<QJsonObject> m_adds;
    QList<QJsonObject> m_removes;
    // The id returned in each add reply. It starts at 100 and rises by one per add, so the first
    // add is answered with id "100" and the next with "101".
    int m_nextId{100};
    // When set, the service holds its add replies until the test opens it.
    std::atomic<ReplyGate *> m_addGate{nullptr};
    // Declared before m_bootstrap, so it is destroyed after it; the bootstrap is built from this
    // registry.
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
};

// Whether the toast queue has shown this message.
static bool shown(const QSignalSpy &toasts, const QString &message)
{
    // Each spy entry holds the arguments of one emission of shown. The first argument must equal
    // the message exactly.
    return std::any_of(toasts.cbegin(), toasts.cend(),
                       [&](const QList<QVariant> &toast) { return toast.at(0).toString() == message; });
}

// The name is "List " followed by the id, so playlist("2") is named "List 2", the name the delete
// dialog is expected to quote. Only a playlist given the service's list.m3u address can load
// channels from the service.
static PlayListModel playlist(const QString &id,
                              const QString &url = QStringLiteral("http://127.0.0.1:1/none.m3u"))
{
    PlayListModel model;
    model.id = id;
    model.url = url;
    model.playlistName = QStringLiteral("List ") + id;
    model.playlistType = QStringLiteral("m3u");
    return model;
}

void PlaylistScreenStateTest::initTestCase()
{
    // Parses the request body as a JSON object and appends it under m_lock, because the test reads
    // the same lists.
    const auto record = [this](QList<QJsonObject> &into, const httplib::Request &request) {
        std::lock_guard guard(m_lock);
        into << QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    };
    m_service.routes().Post(
        "/api/add_playlist", [this, record](const httplib::Request &request, httplib::Response &response) {
            // The gate is read atomically. With a gate installed, the handler waits before
            // recording, so m_adds grows only after the test opens the gate.
            if (ReplyGate *gate = m_addGate.load())
                gate->wait();
            record(m_adds, request);
            // A new lock is taken here because record released its own. It guards the increment of
            // m_nextId.
            std::lock_guard guard(m_lock);
            response.set_content(
                QJsonDocument(QJsonObject{{"status", "success"}, {"id", QString::number(m_nextId++)}})
                    .toJson()
                    .toStdString(),
                "application/json");
        });
    // Records each remove and always answers success. Deletes therefore succeed whenever they are
    // sent.
    m_service.routes().Post("/api/remove_playlist",
                            [record, this](const httplib::Request &request, httplib::Response &response) {
                                record(m_removes, request);
                                response.set_content(R"({"status":"success"})", "application/json");
                            });
    // A playlist with a single entry. enterSwitchesAndTheScreenClosesOnceLoaded expects exactly
    // one channel after loading it.
    m_service.routes().Get("/list.m3u", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(
            "#EXTM3U\n#EXTINF:-1 tvg-name=\"One\" group-title=\"News\",One\nhttp://127.0.0.1:1/one.ts\n",
            "audio/x-mpegurl");
    });
    // Started before baseUrl is read for the registry.
    m_service.start();

    // Requests are built on this base, which is how add requests reach the /api/add_playlist route
    // above.
    m_fixture = std::make_unique<TestRegistry>(m_service.baseUrl() + QStringLiteral("/api/"));
    // Blocks until storage has been set up. The bootstrap is created only after that.
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    // This value is sent back as mac_address in add requests.
    m_fixture->get<UtilRepository>().session().deviceAddress = QStringLiteral("aa:bb:cc:dd:ee:ff");
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
}

// Waits until the bloc reports exactly these playlists; a missing list counts as empty, so an
// empty list can be compared too. A selection is made only when an id is given.
void PlaylistScreenStateTest::setPlaylists(const PlayListModels &playlists, const QString &selected)
{
    PlayListBloc &bloc = m_fixture->get<PlayListBloc>();
    bloc.updatePlayList(playlists);
    QTRY_COMPARE(bloc.state().playlists.value_or(PlayListModels{}), playlists);
    if (!selected.isEmpty()) {
        bloc.selectPlayList(selected, true);
        QTRY_COMPARE(bloc.state().selectedPlaylistId.value_or(QString()), selected);
    }
}

QJsonObject PlaylistScreenStateTest::lastAdd()
{
    std::lock_guard guard(m_lock);
    // Returns an empty object when no add has been recorded yet.
    return m_adds.isEmpty() ? QJsonObject() : m_adds.last();
}

void PlaylistScreenStateTest::keyTarget_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int down = Qt::Key_Down, up = Qt::Key_Up, right = Qt::Key_Right, left = Qt::Key_Left,
              tab = Qt::Key_Tab;
    // Five playlists: two rows of three and two.
    QTest::addRow("down from 3 past the end") << down << 3 << -1;
    QTest::addRow("up from 3") << up << 3 << 0;
    QTest::addRow("down from 1") << down << 1 << 4;
    QTest::addRow("down from 2 past the end") << down << 2 << -1;
    QTest::addRow("up from 2") << up << 2 << -1;
    QTest::addRow("right from 2 wraps into the row below") << right << 2 << 3;
    QTest::addRow("right from 4 at the end") << right << 4 << -1;
    QTest::addRow("tab from 4 at the end") << tab << 4 << -1;
    QTest::addRow("left from 3") << left << 3 << 2;
    QTest::addRow("left from 0") << left << 0 << -1;
    // Nothing highlighted.
    QTest::addRow("right from none") << right << -1 << 0;
    QTest::addRow("tab from none") << tab << -1 << 0;
    QTest::addRow("down from none") << down << -1 << 2;
    QTest::addRow("up from none") << up << -1 << -1;
    QTest::addRow("left from none") << left << -1 << -1;
    // -1 here means the key has no target.
    QTest::addRow("other key") << int(Qt::Key_A) << 1 << -1;
}

void PlaylistScreenStateTest::keyTarget()
{
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    // The count of 5 matches the grid described in the table.
    QCOMPARE(PlaylistScreenState::keyTarget(key, from, 5), to);
}

void PlaylistScreenStateTest::keysMoveTheHighlight()
{
    setPlaylists({playlist("1"), playlist("2"), playlist("3"), playlist("4"), playlist("5")});
    PlaylistScreenState state;
    QCOMPARE(state.playlists().size(), 5);
    QCOMPARE(state.selectedIndex(), -1);
    QSignalSpy focus(&state, &PlaylistScreenState::focusRequested);
    QSignalSpy pops(&shell(), &QmlAppShell::popRequested);

    // Down from none gives 2, then Right gives 3.
    QVERIFY(state.keyPressed(Qt::Key_Down));
    QCOMPARE(state.selectedIndex(), 2);
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QCOMPARE(state.selectedIndex(), 3);
    // Down finds no playlist below the fourth of five; Up reaches the first.
    QVERIFY(state.keyPressed(Qt::Key_Down));
    // Down from 3 points past the end, yet the key still reports as handled and the highlight
    // stays on 3.
    QCOMPARE(state.selectedIndex(), 3);
    QVERIFY(state.keyPressed(Qt::Key_Up));
    QCOMPARE(state.selectedIndex(), 0);
    // Three moves asked for focus. The blocked Down did not.
    QCOMPARE(focus.count(), 3);
    QCOMPARE(focus.last().at(0).toInt(), 0);
    // An unmapped key is not handled and closes nothing. Escape asks the shell to pop the screen.
    QVERIFY(!state.keyPressed(Qt::Key_A));
    QCOMPARE(pops.count(), 0);
    QVERIFY(state.keyPressed(Qt::Key_Escape));
    QCOMPARE(pops.count(), 1);
}

void PlaylistScreenStateTest::playlistAddress_data()
{
    QTest::addColumn<bool>("m3u");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sent");
    // For m3u the trimmed address is sent as typed. For xtream, "/get.php?username=…&password=…"
    // is appended, so a trailing slash becomes "//get.php". An empty result means refused.
    QTest::addRow("m3u as typed") << true << "http://h/list.m3u?a=1&b=2"
                                  << ""
                                  << ""
                                  << "http://h/list.m3u?a=1&b=2";
    QTest::addRow("xtream") << false << "http://h:8080"
                            << "user"
                            << "pass"
                            << "http://h:8080/get.php?username=user&password=pass";
    QTest::addRow("xtream with a final slash") << false << "http://h:8080/"
                                               << "user"
                                               << "pass"
                                               << "http://h:8080//get.php?username=user&password=pass";
    // Space becomes %20, + becomes %2B, & becomes %26, # becomes %23, = becomes %3D and % becomes
    // %25.
    QTest::addRow("credentials encoded") << false << "http://h"
                                         << "a b+c"
                                         << "p&w#1=%"
                                         << "http://h/get.php?username=a%20b%2Bc&password=p%26w%231%3D%25";
    // Typed without a scheme: "http://" is added.
    QTest::addRow("xtream host and port") << false << "myserver.com:8080"
                                          << "u"
                                          << "p"
                                          << "http://myserver.com:8080/get.php?username=u&password=p";
    QTest::addRow("m3u host and path") << true << "myserver.com/list.m3u"
                                       << ""
                                       << ""
                                       << "http://myserver.com/list.m3u";
    QTest::addRow("m3u with surrounding spaces") << true << "  https://h/l.m3u "
                                                 << ""
                                                 << ""
                                                 << "https://h/l.m3u";
    QTest::addRow("https kept") << false << "HTTPS://h"
                                << "u"
                                << "p"
                                << "HTTPS://h/get.php?username=u&password=p";
    // Still no http(s) address with a host: nothing to send.
    QTest::addRow("other scheme") << true << "ftp://h/list.m3u"
                                  << ""
                                  << ""
                                  << "";
    QTest::addRow("scheme without host") << false << "http://"
                                         << "u"
                                         << "p"
                                         << "";
    QTest::addRow("stream scheme") << true << "rtmp://h:1935/live"
                                   << ""
                                   << ""
                                   << "";
}

void PlaylistScreenStateTest::playlistAddress()
{
    QFETCH(bool, m3u);
    QFETCH(QString, address);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, sent);
    QCOMPARE(PlaylistScreenState::playlistAddress(m3u, address, username, password), sent);
    // The percent-encoding must round-trip: decoding the query gives back the typed credentials.
    if (!m3u && !sent.isEmpty()) {
        // The service and the login read the credentials back unchanged.
        const QUrlQuery query(QUrl(sent).query());
        QCOMPARE(query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), username);
        QCOMPARE(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    }
}

void PlaylistScreenStateTest::missingFields_data()
{
    QTest::addColumn<bool>("m3u");
    // Only empty fields are listed, in this order. For m3u only the title and the address are
    // checked.
    QTest::addColumn<QStringList>("fields"); // title, address, user name, password
    QTest::addColumn<QStringList>("missing");
    QTest::addRow("empty xtream") << false << QStringList{"", "", "", ""}
                                  << QStringList{"title", "address", "username", "password"};
    QTest::addRow("empty m3u") << true << QStringList{"", "", "", ""} << QStringList{"title", "address"};
    QTest::addRow("m3u needs no credentials") << true << QStringList{"t", "a", "", ""} << QStringList{};
    QTest::addRow("xtream without password")
        << false << QStringList{"t", "a", "u", ""} << QStringList{"password"};
    QTest::addRow("xtream complete") << false << QStringList{"t", "a", "u", "p"} << QStringList{};
}

void PlaylistScreenStateTest::missingFields()
{
    QFETCH(bool, m3u);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, missing);
    QCOMPARE(PlaylistScreenState::missingFields(m3u, fields[0], fields[1], fields[2], fields[3]), missing);
}

void PlaylistScreenStateTest::emptyFormSendsNothing()
{
    PlaylistScreenState state;
    QSignalSpy finished(&state, &PlaylistScreenState::addFinished);
    // Taken under the lock because the service thread appends to m_adds.
    const qsizetype before = [this] {
        std::lock_guard guard(m_lock);
        return m_adds.size();
    }();
    // Each form is incomplete: everything empty, xtream without a password, and m3u without an
    // address. Each is refused.
    QVERIFY(!state.submitAdd(false, {}, {}, {}, {}));
    QVERIFY(!state.submitAdd(false, "t", "http://h", "u", {}));
    QVERIFY(!state.submitAdd(true, "t", {}, {}, {}));
    // Gives any stray request time to reach the service before the count is checked.
    QTest::qWait(200);
    std::lock_guard guard(m_lock);
    QCOMPARE(m_adds.size(), before);
    QCOMPARE(finished.count(), 0);
}

void PlaylistScreenStateTest::refusedAddressSendsNothingAndSaysWhy()
{
    // Two playlists already: the one added is not selected on its own.
    setPlaylists({playlist("1"), playlist("2")});
    PlaylistScreenState state;
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    QSignalSpy finished(&state, &PlaylistScreenState::addFinished);
    const qsizetype before = [this] {
        std::lock_guard guard(m_lock);
        return m_adds.size();
    }();
    // The ftp address passes the field check but no address can be built, so submitAdd returns
    // false and a toast explains the refusal.
    QVERIFY(!state.submitAdd(true, "t", "ftp://h/list.m3u", {}, {}));
    QTRY_VERIFY(shown(toasts, PlaylistScreenState::refusedAddressMessage()));
    // A list added after it is the next request the service sees.
    QVERIFY(state.submitAdd(true, "After", m_service.baseUrl().mid(7) + QStringLiteral("/list.m3u"), {}, {}));
    QTRY_COMPARE(finished.count(), 1);
    std::lock_guard guard(m_lock);
    QCOMPARE(m_adds.size(), before + 1);
    QCOMPARE(m_adds.last().value("playlist_name").toString(), QStringLiteral("After"));
    QCOMPARE(m_adds.last().value("url").toString(), m_service.baseUrl() + QStringLiteral("/list.m3u"));
}

void PlaylistScreenStateTest::nothingMoreIsSentWhileAnAddRuns()
{
    setPlaylists({playlist("1"), playlist("2")});
    PlaylistScreenState state;
    QSignalSpy finished(&state, &PlaylistScreenState::addFinished);
    const qsizetype addsBefore = [this] {
        std::lock_guard guard(m_lock);
        return m_adds.size();
    }();
    const qsizetype removesBefore = [this] {
        std::lock_guard guard(m_lock);
        return m_removes.size();
    }();
    // While the gate is installed, the add reply is held until the gate is opened.
    ReplyGate gate;
    m_addGate = &gate;
    // Clears the pointer even if a QTRY check below fails and returns early, so later adds never
    // wait on this destroyed gate.
    const auto ungate = qScopeGuard([this] { m_addGate = nullptr; });
    const QString list = m_service.baseUrl() + QStringLiteral("/list.m3u");
    QVERIFY(state.submitAdd(true, QStringLiteral("Once"), list, {}, {}));
    // The first request has reached the service and is being held.
    QTRY_COMPARE(gate.arrived(), 1);
    // A second Ok, or a delete, while the first request is on its way sends nothing.
    QVERIFY(!state.submitAdd(true, QStringLiteral("Once"), list, {}, {}));
    // Right moves the highlight from none to 0, so the delete has a target. It must still send
    // nothing.
    QVERIFY(state.keyPressed(Qt::Key_Right));
    state.deleteHighlighted();
    gate.open();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    // The two seeded playlists plus the one just added.
    QCOMPARE(state.playlists().size(), 3);
    std::lock_guard guard(m_lock);
    QCOMPARE(m_adds.size(), addsBefore + 1);
    QCOMPARE(m_removes.size(), removesBefore);
}

void PlaylistScreenStateTest::addSendsTheBuiltAddressAndSelectsAFirstPlaylist()
{
    // No playlists exist, so the one added is the device's first.
    setPlaylists({});
    PlaylistScreenState state;
    QSignalSpy finished(&state, &PlaylistScreenState::addFinished);
    QSignalSpy pops(&shell(), &QmlAppShell::popRequested);
    // The trailing slash gives "//get.php", as in the table row for xtream with a final slash.
    const QString server = m_service.baseUrl() + QLatin1Char('/');
    QVERIFY(state.submitAdd(false, QStringLiteral("Home"), server, QStringLiteral("me"),
                            QStringLiteral("a&b c")));
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    const QJsonObject sent = lastAdd();
    QCOMPARE(sent.value("playlist_name").toString(), QStringLiteral("Home"));
    QCOMPARE(sent.value("url").toString(),
             server + QStringLiteral("/get.php?username=me&password=a%26b%20c"));
    QCOMPARE(sent.value("mac_address").toString(), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    QCOMPARE(state.playlists().size(), 1);
    // The first playlist of the device is selected without the loading overlay, and the screen
    // closes once its catalogue has loaded.
    QTRY_COMPARE_WITH_TIMEOUT(state.playlists().at(0).toMap().value("selected").toBool(), true, 15000);
    QVERIFY(!state.loading());
    QTRY_COMPARE_WITH_TIMEOUT(pops.count(), 1, 15000);
}

void PlaylistScreenStateTest::enterSwitchesAndTheScreenClosesOnceLoaded()
{
    const QString listUrl = m_service.baseUrl() + QStringLiteral("/list.m3u");
    // Only playlist 2 points at the served list, and playlist 1 starts selected.
    setPlaylists({playlist("1"), playlist("2", listUrl)}, QStringLiteral("1"));
    PlaylistScreenState state;
    QSignalSpy pops(&shell(), &QmlAppShell::popRequested);
    QSignalSpy done(&state, &PlaylistScreenState::switchDone);
    // Enter with nothing highlighted does nothing.
    QVERIFY(state.keyPressed(Qt::Key_Return));
    QVERIFY(!state.loading());
    // From none to 0 and then to 1, which is playlist 2.
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QVERIFY(state.keyPressed(Qt::Key_Return));
    // The switch shows the loading state at once. switchDone clears it, and the screen pops
    // exactly once.
    QVERIFY(state.loading());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 15000);
    QVERIFY(!state.loading());
    QCOMPARE(pops.count(), 1);
    QCOMPARE(m_fixture->get<PlayListBloc>().state().selectedPlaylistId.value_or(QString()),
             QStringLiteral("2"));
    // The new catalogue was loaded before the screen closed, well inside the time limit.
    QCOMPARE(m_fixture->get<ContentBloc>().state().channels.size(), 1);
}

void PlaylistScreenStateTest::selectedPlaylistDoesNotSwitch()
{
    setPlaylists({playlist("1"), playlist("2")}, QStringLiteral("1"));
    PlaylistScreenState state;
    // A click on it highlights it and switches nothing; nor does Enter on it.
    state.activate(0);
    QVERIFY(!state.loading());
    QCOMPARE(state.selectedIndex(), 0);
    // The keypad Enter key is tried too; whether it counts as handled is not checked.
    state.keyPressed(Qt::Key_Enter);
    QVERIFY(!state.loading());
}

void PlaylistScreenStateTest::deleteWithoutHighlightOnlyTells()
{
    setPlaylists({playlist("1"), playlist("2")}, QStringLiteral("1"));
    PlaylistScreenState state;
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    const qsizetype before = [this] {
        std::lock_guard guard(m_lock);
        return m_removes.size();
    }();
    // Nothing is highlighted, so a toast is shown and no remove is sent; the 200 ms wait lets any
    // stray request arrive.
    state.deleteHighlighted();
    QTRY_VERIFY_WITH_TIMEOUT(shown(toasts, QStringLiteral("Please select the playlist you want to delete")),
                             15000);
    QTest::qWait(200);
    std::lock_guard guard(m_lock);
    QCOMPARE(m_removes.size(), before);
}

void PlaylistScreenStateTest::deletingTheLastPlaylistReturnsToTheSplash()
{
    setPlaylists({playlist("1"), playlist("2")}, QStringLiteral("1"));
    PlaylistScreenState state;
    QSignalSpy replaced(&shell(), &QmlAppShell::replaceAllRequested);
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    // The highlight moves to index 1, the unselected playlist 2.
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QVERIFY(state.keyPressed(Qt::Key_Right));
    state.deleteHighlighted();
    QTRY_COMPARE(state.playlists().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(shown(toasts, QStringLiteral("Success to delete playlist")), 15000);
    // Deleting a playlist while one remains must not send the app back to the splash screen.
    QTest::qWait(500);
    QCOMPARE(replaced.count(), 0);

    // After the delete, the highlight sits on the remaining playlist at index 0.
    QCOMPARE(state.selectedIndex(), 0);
    state.deleteHighlighted();
    QTRY_COMPARE(state.playlists().size(), 0);
    // Removing the last playlist replaces the whole stack with the splash screen.
    QTRY_COMPARE(replaced.count(), 1);
    QVERIFY(replaced.at(0).at(0).toString().contains(QStringLiteral("SplashScreen.qml")));
    std::lock_guard guard(m_lock);
    QCOMPARE(m_removes.last().value("id").toString(), QStringLiteral("1"));
}

void PlaylistScreenStateTest::deleteNamesThePlaylistItDeletes()
{
    setPlaylists({playlist("1"), playlist("2"), playlist("3")}, QStringLiteral("1"));
    PlaylistScreenState state;
    QSignalSpy dialogs(&shell(), &QmlAppShell::dialogRequested);
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    // Nothing chosen yet: no question, a toast says to choose.
    state.askDelete();
    QCOMPARE(dialogs.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(shown(toasts, QStringLiteral("Please select the playlist you want to delete")),
                             15000);

    // The question names the playlist chosen by keyboard, and its buttons.
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QVERIFY(state.keyPressed(Qt::Key_Right));
    state.askDelete();
    // Dialog arguments are the dialog id, its kind, and a map that holds the message.
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.at(0).at(1).toString(), QStringLiteral("yesno"));
    QCOMPARE(dialogs.at(0).at(2).toMap().value("message").toString(),
             QStringLiteral("Click Ok to delete the playlist \"List 2\". Click Cancel to keep it."));
    // Whatever the highlight does meanwhile, Ok deletes the playlist named.
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QCOMPARE(state.selectedIndex(), 2);
    // Answering Ok with the dialog's own id deletes playlist 2, not the newly highlighted playlist
    // 3.
    shell().dialogFinished(dialogs.at(0).at(0).toInt(), true);
    QTRY_COMPARE(state.playlists().size(), 2);
    const QVariantList left = state.playlists();
    QCOMPARE(left.at(0).toMap().value("id").toString(), QStringLiteral("1"));
    QCOMPARE(left.at(1).toMap().value("id").toString(), QStringLiteral("3"));
    std::lock_guard guard(m_lock);
    QCOMPARE(m_removes.last().value("id").toString(), QStringLiteral("2"));
}

// Q_OBJECT is declared in this .cpp, so the moc output is included here.
QTEST_MAIN(PlaylistScreenStateTest)
#include "tst_playlist_screen_state.moc"
