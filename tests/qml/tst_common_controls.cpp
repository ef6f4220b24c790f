#include "app/app_bootstrap.h"
#include "app/app_context.h"
#include "app/toast_queue.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"
#include "shared/widgets/category_count.h"
#include "splash_screen/splash_screen_state.h"
#include "support/test_registry.h"
#include "widgets/pin_code_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(ContentsType)

class CommonControlsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyControlLoads_data();
    void everyControlLoads();
    void categoryCount_data();
    void categoryCount();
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

void CommonControlsTest::categoryCount_data()
{
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<ContentsType>("kind");
    QTest::addColumn<bool>("catchUp");
    QTest::addColumn<int>("count");

    QTest::addRow("all movies") << "all" << ContentsType::movie << false << 4;
    QTest::addRow("recent movies") << "recent" << ContentsType::movie << false << 2;
    QTest::addRow("favourite movies") << "favorites" << ContentsType::movie << false << 1;
    QTest::addRow("continue movies") << "continue-watching" << ContentsType::movie << false << 2;
    QTest::addRow("movie category") << "7" << ContentsType::movie << false << 3;
    QTest::addRow("unknown category") << "99" << ContentsType::movie << false << 0;
    // One series with three stored episodes counts once; a series of another id is not counted.
    QTest::addRow("continue series") << "continue-watching" << ContentsType::series << false << 2;
    QTest::addRow("all series") << "all" << ContentsType::series << false << 3;
    QTest::addRow("all channels") << "all" << ContentsType::channel << false << 3;
    QTest::addRow("archived channels") << "all" << ContentsType::channel << true << 2;
    QTest::addRow("archived in a category") << "live1" << ContentsType::channel << true << 1;
    QTest::addRow("archived favourites") << "favorites" << ContentsType::channel << true << 1;
    QTest::addRow("episodes always 0") << "all" << ContentsType::episod << false << 0;
    QTest::addRow("programmes always 0") << "all" << ContentsType::program << false << 0;
}

void CommonControlsTest::categoryCount()
{
    QFETCH(QString, categoryId);
    QFETCH(ContentsType, kind);
    QFETCH(bool, catchUp);
    QFETCH(int, count);

    CountedCatalogue catalogue;
    //                  id     category watched liked progress archive
    catalogue.movies = {{"m1", "7", true, false, 0.5, false},
                        {"m2", "7", false, true, 0, false},
                        {"m3", "7", true, false, 0, false},
                        {"m4", "8", false, false, 0.25, false}};
    catalogue.series = {{"s1", "3", false, false, 0, false},
                        {"s2", "3", false, false, 0, false},
                        {"s3", "4", false, false, 0, false}};
    catalogue.channels = {{"c1", "live1", false, true, 0, true},
                          {"c2", "live1", false, true, 0, false},
                          {"c3", "live2", false, false, 0, true}};
    const QString continueEpisods = QStringLiteral("s1:e1-0.50,s1:e2-0.10,s1:e3-0.90,s3:e9-0.20,s9:e1-0.3");
    QCOMPARE(countCategoryItems(categoryId, kind, catchUp, catalogue, continueEpisods), count);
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
