#include "app/app_bootstrap.h"
#include "app/app_context.h"
#include "app/toast_queue.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"
#include "splash_screen/splash_screen_state.h"
#include "support/test_registry.h"
#include "widgets/pin_code_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <memory>


class CommonControlsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyControlLoads_data();
    void everyControlLoads();
    void toastPlacement_data();
    void toastPlacement();
    void toastsQueueOneAfterAnother();
    void pinIsComparedAsExactText_data();
    void pinIsComparedAsExactText();
    void lockCodeFallsBackToTheSetting();
    void deviceLinesDropTheirOwnColons_data();
    void deviceLinesDropTheirOwnColons();

private:
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
};

void CommonControlsTest::initTestCase()
{
    m_fixture = std::make_unique<TestRegistry>();
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
}

void CommonControlsTest::everyControlLoads_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"widgets/BackBtn.qml",
                             "widgets/BackgroundWidget.qml",
                             "widgets/CategoryItem.qml",
                             "widgets/CheckItem.qml",
                             "widgets/ContentDefaultImage.qml",
                             "widgets/ContentItem.qml",
                             "widgets/HeaderView.qml",
                             "widgets/HomeIconBtn.qml",
                             "widgets/IconBtn1.qml",
                             "widgets/LoadingWidget.qml",
                             "widgets/LockInputWidget.qml",
                             "widgets/MarqueeText.qml",
                             "widgets/NormalBtn.qml",
                             "widgets/NormalInputWidget.qml",
                             "widgets/NosignalWidget.qml",
                             "widgets/PinCodeWidget.qml",
                             "widgets/ProgramItem.qml",
                             "widgets/SettingIconBtn.qml",
                             "widgets/TimeCounter.qml",
                             "app/YesNoContent.qml",
                             "app/PlaceholderScreen.qml",
                             "home_screen/HomeScreen.qml"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void CommonControlsTest::everyControlLoads()
{
    QFETCH(QString, file);
    QQmlEngine engine;
    AppBootstrap::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/QevPlayer/") + file));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
}

void CommonControlsTest::toastPlacement_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("bottomPadding");
    QTest::addColumn<QRect>("expected");
    // The lower edge lies 30 below the middle: 720 - (360 - 30) = 390.
    QTest::addRow("default") << QSize(1280, 720) << 300 << -1 << QRect(490, 390 - 44, 300, 44);
    QTest::addRow("width 500") << QSize(1280, 720) << 500 << -1 << QRect(390, 346, 500, 44);
    QTest::addRow("width 500, other window")
        << QSize(1920, 1080) << 500 << -1 << QRect(710, 570 - 44, 500, 44);
    QTest::addRow("bottom padding") << QSize(1280, 720) << 300 << 40 << QRect(490, 720 - 40 - 44, 300, 44);
}

void CommonControlsTest::toastPlacement()
{
    QFETCH(QSize, window);
    QFETCH(int, width);
    QFETCH(int, bottomPadding);
    QFETCH(QRect, expected);
    QCOMPARE(ToastQueue::placement(window, width, bottomPadding, 44), expected);
}

void CommonControlsTest::toastsQueueOneAfterAnother()
{
    ToastQueue queue;
    QSignalSpy shown(&queue, &ToastQueue::shown);
    queue.enqueue(QStringLiteral("one"));
    queue.enqueue(QStringLiteral("two"), 500);
    queue.enqueue(QStringLiteral("three"));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(queue.message(), QStringLiteral("one"));
    QCOMPARE(queue.pending(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 5000);
    QCOMPARE(queue.message(), QStringLiteral("two"));
    QCOMPARE(queue.toastWidth(), 500);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 5000);
    QCOMPARE(queue.message(), QStringLiteral("three"));
    QTRY_VERIFY_WITH_TIMEOUT(!queue.showing(), 5000);
    QCOMPARE(shown.count(), 3);
}

void CommonControlsTest::pinIsComparedAsExactText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("default pin") << "7391"
                                 << "7391" << true;
    QTest::addRow("trailing space") << "7391"
                                    << "7391 " << false;
    QTest::addRow("leading zero") << "7391"
                                  << "07391" << false;
    QTest::addRow("empty input") << "7391"
                                 << "" << false;
    QTest::addRow("short code") << "12"
                                << "12" << true;
    QTest::addRow("short code, zero added") << "12"
                                            << "012" << false;
}

void CommonControlsTest::pinIsComparedAsExactText()
{
    QFETCH(QString, code);
    QFETCH(QString, pin);
    QFETCH(bool, accepted);
    PinCodeState state;
    state.setLockCode(code);
    QCOMPARE(state.check(pin), accepted);
    QCOMPARE(state.failed(), !accepted);
}

void CommonControlsTest::lockCodeFallsBackToTheSetting()
{
    UtilRepository &util = m_fixture->get<UtilRepository>();
    StorageRepository &storage = m_fixture->get<StorageRepository>();
    QCOMPARE(util.getLockCode(), QStringLiteral("7391"));
    storage.saveCoreData(QStringLiteral("lock-code"), QStringLiteral("0042"));
    QCOMPARE(util.getLockCode(), QStringLiteral("0042"));
    storage.saveCoreData(QStringLiteral("lock-code"), QString());
    QCOMPARE(util.getLockCode(), QStringLiteral("7391"));
}

void CommonControlsTest::deviceLinesDropTheirOwnColons_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("line");
    QTest::addRow("plain") << "Mac Address"
                           << "Mac Address : AA:BB";
    QTest::addRow("word ending in a colon") << "Adresse MAC:"
                                            << "Adresse MAC : AA:BB";
    QTest::addRow("colons inside") << "Key: :x"
                                   << "Key x : AA:BB";
}

void CommonControlsTest::deviceLinesDropTheirOwnColons()
{
    QFETCH(QString, label);
    QFETCH(QString, line);
    QCOMPARE(SplashScreenState::deviceLine(label, QStringLiteral("AA:BB")), line);
}

QTEST_MAIN(CommonControlsTest)
#include "tst_common_controls.moc"
