#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/wait_for.h"
#include "splash_screen/splash_screen_state.h"
#include "support/loopback_server.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

// A first start that finds no playlist: the splash screen's lasting message and its retry.
class SplashScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unreachableServiceWithNothingStored();
    void deviceWithoutPlaylists();

private:
    LoopbackServer m_service;
    std::atomic<bool> m_answer{false};
    std::atomic<int> m_requests{0};
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
};

void SplashScreenStateTest::initTestCase()
{
    m_service.routes().Post("/api/playlist_information", [this](const httplib::Request &,
                                                                httplib::Response &response) {
        ++m_requests;
        if (!m_answer) {
            response.status = 503;
            return;
        }
        // A known device without playlists.
        response.set_content(
            R"({"status":"success","data":{"device_key":"123456","mac_address":"aa:bb:cc:dd:ee:ff","urls":[],"languages":null}})",
            "application/json");
    });
    m_service.start();
    m_fixture = std::make_unique<TestRegistry>(m_service.baseUrl() + u"/api/"_s);
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
}

void SplashScreenStateTest::unreachableServiceWithNothingStored()
{
    QSignalSpy toasts(m_bootstrap->shell().toasts(), &ToastQueue::shown);
    SplashScreenState state;
    state.classBegin();
    state.componentComplete();
    QTRY_VERIFY_WITH_TIMEOUT(state.stuck(), 20000);
    QVERIFY(!state.loading());
    QVERIFY(state.pageUrl().endsWith(u"/mylist"_s));
    QTRY_VERIFY(!toasts.isEmpty());
    QCOMPARE(toasts.at(0).at(0).toString(), u"Failed to connect server"_s);

    // Enter runs the load again; the message stays while nothing has come.
    const int before = m_requests;
    QVERIFY(state.keyPressed(Qt::Key_Return));
    QVERIFY(state.loading());
    // A second Enter while it runs starts nothing more.
    QVERIFY(state.keyPressed(Qt::Key_Enter));
    QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 20000);
    QCOMPARE(m_requests - before, 1);
    QVERIFY(state.stuck());
    QVERIFY(!state.keyPressed(Qt::Key_Space));
}

void SplashScreenStateTest::deviceWithoutPlaylists()
{
    m_answer = true;
    SplashScreenState state;
    state.classBegin();
    state.componentComplete();
    // Not stuck before the load has ended, and Enter does nothing then.
    QVERIFY(!state.stuck());
    QVERIFY(!state.keyPressed(Qt::Key_Return));
    QTRY_VERIFY_WITH_TIMEOUT(state.stuck(), 20000);
    // The identity the load learnt is shown with the message at once.
    QCOMPARE(state.deviceKey(), u"123456"_s);
    QCOMPARE(state.deviceAddress(), u"aa:bb:cc:dd:ee:ff"_s);
    // The add form needs a title and an address.
    QCOMPARE(SplashScreenState::missingFields(true, QString(), QString(), QString(), QString()),
             (QStringList{u"title"_s, u"address"_s}));
    QVERIFY(!state.submitAdd(true, u"Mine"_s, QString(), QString(), QString()));
}

QTEST_MAIN(SplashScreenStateTest)
#include "tst_splash_screen_state.moc"
