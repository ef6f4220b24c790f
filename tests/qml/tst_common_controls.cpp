/*
 * Runs Qt Quick tests on the app's shared QML controls and on a few small helpers those controls
 * use. initTestCase builds the test registry, initialises core storage and an AppBootstrap, then
 * starts a loopback HTTP server. That server has two picture routes that only count their
 * requests. Each QML test makes its own engine, prepared by AppBootstrap::prepareEngine, and its
 * own window. It creates controls through make from the module's qrc path and waits for exposure
 * and polish before inspecting the child items. The other tests call plain functions or state
 * objects directly: toast placement and queuing, PIN matching, the stored lock code, device info
 * lines and theme shades.
 */
#include "app/app_bootstrap.h"
#include "app/app_context.h"
#include "app/toast_queue.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"
#include "shared/theme/app_theme.h"
#include "splash_screen/splash_screen_state.h"
#include "support/loopback_server.h"
#include "support/test_registry.h"
#include "widgets/pin_code_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <atomic>
#include <memory>


// Data-driven test object: each slot ending in _data feeds rows to the slot of the same name, and
// QTEST_MAIN runs them in declaration order.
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
    void outsideTextDrawsAsPlainText_data();
    void outsideTextDrawsAsPlainText();
    void channelNamesLineUp_data();
    void channelNamesLineUp();
    void panelShades_data();
    void panelShades();

private:
    // A control of the module, made in `window`.
    QQuickItem *make(QQmlEngine &engine, QQuickWindow &window, const QString &file);

    // Serves the pictures that markup in a title would point at, so a fetch shows up as a count.
    LoopbackServer m_pictures;
    // Incremented by the /x.png route handler and read by the test, so it is atomic in case the
    // two run on different threads.
    std::atomic<int> m_markupFetches{0};
    // Incremented by the /probe.png route; proves the server is reachable and that styled text
    // really fetches pictures.
    std::atomic<int> m_probeFetches{0};
    // Declared before m_bootstrap, so it is destroyed after it and the bootstrap never outlives
    // the registry it was built on.
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
};

void CommonControlsTest::initTestCase()
{
    m_fixture = std::make_unique<TestRegistry>();
    // Storage must be ready before the bootstrap is built and before lockCodeFallsBackToTheSetting
    // reads and writes settings.
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
    // Counts what a text's markup makes the app fetch.
    m_pictures.routes().Get("/x.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_markupFetches;
        // A 404 is enough: only the request matters, not a drawable picture.
        response.status = 404;
    });
    m_pictures.routes().Get("/probe.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_probeFetches;
        response.status = 404;
    });
    // Started after both routes are registered, so the first request already finds them.
    m_pictures.start();
}

QQuickItem *CommonControlsTest::make(QQmlEngine &engine, QQuickWindow &window, const QString &file)
{
    // The file names in the data rows are relative to the module's qrc prefix.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/QevPlayer/") + file));
    auto *item = qobject_cast<QQuickItem *>(component.create());
    // create() gives null on QML errors, and qobject_cast gives null when the root is not a
    // QQuickItem; callers then fail on QVERIFY with the errors already printed.
    if (!item) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // The QObject parent hands ownership to the window's content item; the parent item alone would
    // only make it visible.
    item->setParent(window.contentItem());
    item->setParentItem(window.contentItem());
    return item;
}

void CommonControlsTest::outsideTextDrawsAsPlainText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("property");
    // True for rows whose property takes the text base64-encoded, so the test encodes the markup
    // before setting it.
    QTest::addColumn<bool>("base64");
    QTest::addRow("channel row") << "widgets/ChannelItem.qml" << "title" << false;
    QTest::addRow("category row") << "widgets/CategoryItem.qml" << "title" << false;
    QTest::addRow("poster tile") << "widgets/ContentItem.qml" << "title" << false;
    QTest::addRow("scrolling line") << "widgets/MarqueeText.qml" << "text" << false;
    QTest::addRow("programme line") << "widgets/ProgramItem.qml" << "encodedTitle" << true;
    QTest::addRow("catch-up programme") << "reply/CatchUpProgramItem.qml" << "title" << false;
    QTest::addRow("detail row") << "contents/DetailRow.qml" << "value" << false;
    QTest::addRow("playlist row") << "playlist/PlaylistItem.qml" << "name" << false;
    QTest::addRow("question") << "app/YesNoContent.qml" << "message" << false;
    QTest::addRow("check row") << "widgets/CheckItem.qml" << "label" << false;
    QTest::addRow("button") << "widgets/NormalBtn.qml" << "title" << false;
}

void CommonControlsTest::outsideTextDrawsAsPlainText()
{
    QFETCH(QString, file);
    QFETCH(QString, property);
    QFETCH(bool, base64);
    // Any control that read this as rich or styled text would request /x.png from the loopback
    // server.
    const QString markup = QStringLiteral("<img src=\"%1/x.png\">News").arg(m_pictures.baseUrl());
    // Reset per row, since the counters live on the test object and earlier rows may have counted.
    m_markupFetches = 0;
    m_probeFetches = 0;
    QQmlEngine engine;
    AppBootstrap::prepareEngine(engine);
    QQuickWindow window;
    window.resize(600, 200);
    QQuickItem *control = make(engine, window, file);
    QVERIFY(control);
    control->setSize(QSizeF(500, 60));
    // setProperty returns false when the control has no such property, so a renamed property fails
    // the row instead of passing silently.
    QVERIFY(control->setProperty(qPrintable(property),
                                 base64 ? QString::fromLatin1(markup.toUtf8().toBase64()) : markup));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QQuickTest::qWaitForPolish(&window));

    // Every text showing the name shows it as written.
    int shown = 0;
    // findChildren is recursive, so texts nested in delegates or layouts are checked too.
    for (QObject *child : control->findChildren<QObject *>()) {
        // Matched by class name, so the test needs no access to the Qt Quick Text type itself.
        if (!child->inherits("QQuickText") || !child->property("text").toString().contains(markup))
            continue;
        ++shown;
        QCOMPARE(child->property("textFormat").toInt(), int(Qt::PlainText));
    }
    // At least one text must show the name unchanged; a control that dropped or escaped it would
    // count none and fail.
    QVERIFY(shown > 0);

    // A styled text laid out after the control fetches its picture; the control fetched nothing.
    QQmlComponent probe(&engine);
    probe.setData(QStringLiteral("import QtQuick\nText { text: '<img src=\"%1/probe.png\">' }")
                      .arg(m_pictures.baseUrl())
                      .toUtf8(),
                  QUrl());
    // Declared after window and engine, so the probe is deleted before them.
    std::unique_ptr<QQuickItem> styled(qobject_cast<QQuickItem *>(probe.create()));
    QVERIFY2(styled, qPrintable(probe.errorString()));
    styled->setParentItem(window.contentItem());
    // Up to 15 seconds for the styled probe's request; only once it arrives is the zero below
    // meaningful.
    QTRY_VERIFY_WITH_TIMEOUT(m_probeFetches.load() > 0, 15000);
    QCOMPARE(m_markupFetches.load(), 0);
}

void CommonControlsTest::channelNamesLineUp_data()
{
    QTest::addColumn<QString>("number");
    QTest::addRow("one digit") << "1";
    QTest::addRow("three digits") << "100";
    QTest::addRow("six digits") << "100000";
}

// A one-digit reference row and a row with 1, 3 or 6 digits must place the title at the same x
// with the same width.
void CommonControlsTest::channelNamesLineUp()
{
    QFETCH(QString, number);
    QQmlEngine engine;
    AppBootstrap::prepareEngine(engine);
    QQuickWindow window;
    QQuickItem *reference = make(engine, window, QStringLiteral("widgets/ChannelItem.qml"));
    QQuickItem *row = make(engine, window, QStringLiteral("widgets/ChannelItem.qml"));
    QVERIFY(reference && row);
    reference->setProperty("number", QStringLiteral("7"));
    row->setProperty("number", number);
    // Both rows get the same width and title, so any difference comes only from the number.
    for (QQuickItem *item : {reference, row}) {
        item->setWidth(400);
        item->setProperty("title", QStringLiteral("A channel"));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QQuickTest::qWaitForPolish(&window));
    auto *referenceTitle = reference->findChild<QQuickItem *>(QStringLiteral("channelTitle"));
    auto *title = row->findChild<QQuickItem *>(QStringLiteral("channelTitle"));
    QVERIFY(referenceTitle && title);
    // QTRY because the row layout may settle after the first polish.
    QTRY_COMPARE(title->x(), referenceTitle->x());
    QCOMPARE(title->width(), referenceTitle->width());
    // The whole number is shown.
    auto *numberText = row->findChild<QQuickItem *>(QStringLiteral("channelNumber"));
    QVERIFY(numberText);
    // The number text's natural width fits its box, with half a pixel of rounding slack, so no
    // digit is elided or clipped.
    QVERIFY(numberText->property("implicitWidth").toReal() <= numberText->width() + 0.5);
}

// Each row names an AppTheme colour property and the opacity it must have.
void CommonControlsTest::panelShades_data()
{
    QTest::addColumn<QString>("shade");
    QTest::addColumn<double>("opacity");
    QTest::addRow("panels") << "panelShade" << 0.54;
    QTest::addRow("catch-up programme screen") << "programShade" << 0.46;
}

void CommonControlsTest::panelShades()
{
    QFETCH(QString, shade);
    QFETCH(double, opacity);
    AppTheme theme;
    const QColor colour = theme.property(qPrintable(shade)).value<QColor>();
    QVERIFY(colour.isValid());
    // Masking off alpha leaves the RGB bits, which must all be zero: the shade is black.
    QCOMPARE(colour.rgb() & 0xffffff, 0u);
    // The alpha is the opacity on a 0-255 scale: 0.54 × 255 = 137.7 rounds to 138, and 0.46 × 255
    // = 117.3 rounds to 117.
    QCOMPARE(colour.alpha(), qRound(opacity * 255));
}

// One row per QML file, named after the file, that must create without errors.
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
    // Created with no window or parent; the unique_ptr deletes it at the end of the row.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
}

void CommonControlsTest::toastPlacement_data()
{
    // placement takes the window size, toast width, bottom padding (-1 for none) and toast height,
    // and returns the toast's rectangle.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("bottomPadding");
    QTest::addColumn<QRect>("expected");
    // The lower edge lies 30 below the middle: 720 - (360 - 30) = 390.
    QTest::addRow("default") << QSize(1280, 720) << 300 << -1 << QRect(490, 390 - 44, 300, 44);
    // Centred: (1280 - 500) / 2 = 390; the height and bottom edge do not depend on the width.
    QTest::addRow("width 500") << QSize(1280, 720) << 500 << -1 << QRect(390, 346, 500, 44);
    // (1920 - 500) / 2 = 710 across, and the bottom edge is 1080 - (540 - 30) = 570.
    QTest::addRow("width 500, other window")
        << QSize(1920, 1080) << 500 << -1 << QRect(710, 570 - 44, 500, 44);
    // With padding the bottom sits padding above the window's edge: 720 - 40 - 44 = 636.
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

// Checks that toasts show one at a time in arrival order, and that a width given with a message
// applies while that message shows.
void CommonControlsTest::toastsQueueOneAfterAnother()
{
    ToastQueue queue;
    QSignalSpy shown(&queue, &ToastQueue::shown);
    queue.enqueue(QStringLiteral("one"));
    queue.enqueue(QStringLiteral("two"), 500);
    queue.enqueue(QStringLiteral("three"));
    // Only the first message shows at once; the other two wait in the queue.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(queue.message(), QStringLiteral("one"));
    QCOMPARE(queue.pending(), 2);
    // Each QTRY waits up to five seconds for the current toast to end and the next to show.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 5000);
    QCOMPARE(queue.message(), QStringLiteral("two"));
    QCOMPARE(queue.toastWidth(), 500);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 5000);
    QCOMPARE(queue.message(), QStringLiteral("three"));
    // After the last toast ends the queue goes idle, and nothing more is shown.
    QTRY_VERIFY_WITH_TIMEOUT(!queue.showing(), 5000);
    QCOMPARE(shown.count(), 3);
}

// Each row pairs a lock code with typed input and whether check() must accept it.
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
    // The input must equal the code exactly: extra spaces or leading zeros are rejected.
    QCOMPARE(state.check(pin), accepted);
    // failed() reports the outcome of the last check.
    QCOMPARE(state.failed(), !accepted);
}

// Relies on storage starting with no lock-code setting, so getLockCode gives its built-in 7391.
void CommonControlsTest::lockCodeFallsBackToTheSetting()
{
    UtilRepository &util = m_fixture->get<UtilRepository>();
    StorageRepository &storage = m_fixture->get<StorageRepository>();
    QCOMPARE(util.getLockCode(), QStringLiteral("7391"));
    storage.saveCoreData(QStringLiteral("lock-code"), QStringLiteral("0042"));
    // A stored code is returned as text, with its leading zeros kept.
    QCOMPARE(util.getLockCode(), QStringLiteral("0042"));
    storage.saveCoreData(QStringLiteral("lock-code"), QString());
    // An empty stored value counts as unset, and the default comes back.
    QCOMPARE(util.getLockCode(), QStringLiteral("7391"));
}

// Each row gives a label and the line deviceLine must build from it and the value "AA:BB".
void CommonControlsTest::deviceLinesDropTheirOwnColons_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("line");
    QTest::addRow("plain") << "Mac Address"
                           << "Mac Address : AA:BB";
    QTest::addRow("word ending in a colon") << "Adresse MAC:"
                                            << "Adresse MAC : AA:BB";
    // Colons in the label are removed and the spaces tidied, so "Key: :x" becomes "Key x"; the
    // value keeps its colons.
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
