// The recordings screen's state over a real recordings folder: the rows and their texts, the
// keyboard, playing through the shell, and deleting after the question.
#include "app/app_bootstrap.h"
#include "recordings/recordings_screen_state.h"
#include "repositories/recording/recording_library.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A fixed start time, so the date texts the rows show are known in advance.
const QDateTime evening{QDate(2026, 12, 17), QTime(20, 15)};

} // namespace

class RecordingsScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lengthText_data();
    void lengthText();
    void sizeText_data();
    void sizeText();
    void rowsShowTheLibraryNewestFirst();
    void rowsFollowTheLibraryInPlace();
    void keysMoveWithinTheList();
    void enterPlaysTheFocusedRecording();
    void emptyFolderOffersNothingToPlayOrDelete();
    void deleteAsksAndDeletesOnlyOnOk_data();
    void deleteAsksAndDeletesOnlyOnOk();

private:
    QmlAppShell &shell() { return m_bootstrap->shell(); }
    // The library comes from the fixture's registry, the same registry the screen state is built
    // from.
    RecordingLibrary &library() { return m_fixture->get<RecordingLibrary>(); }
    // A recording file of `bytes` noted in the library.
    void addRecording(const QString &title, const QDateTime &started, qint64 lengthMs, qint64 bytes);
    // The title of each row, top to bottom.
    static QStringList titles(const RecordingListModel &model);

    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
};

void RecordingsScreenStateTest::init()
{
    m_fixture = std::make_unique<TestRegistry>();
    // The recordings folder is set before AppBootstrap is built from the registry.
    m_fixture->settings().recordingsDirectory = m_fixture->dataDirectory() + u"/recordings"_s;
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
}

void RecordingsScreenStateTest::cleanup()
{
    // The bootstrap was built from the fixture's registry, so it is destroyed first.
    m_bootstrap.reset();
    m_fixture.reset();
}

void RecordingsScreenStateTest::addRecording(const QString &title, const QDateTime &started, qint64 lengthMs,
                                             qint64 bytes)
{
    // The library chooses the file name from the title and start time; the file is created under
    // that name.
    const QString name = library().finalFileName(title, started);
    QDir().mkpath(library().folder());
    QFile file(library().pathOf(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file on disk gets the same size as the one noted in the library.
    QVERIFY(file.resize(bytes));
    file.close();
    // Every recording added here has the channel "News 24".
    QVERIFY(library().add({name, title, u"News 24"_s, started, lengthMs, bytes}));
}

QStringList RecordingsScreenStateTest::titles(const RecordingListModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.data(model.index(row), RecordingListModel::TitleRole).toString();
    return list;
}

void RecordingsScreenStateTest::lengthText_data()
{
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<QString>("text");
    // A negative length means unknown and shows a dash.
    QTest::addRow("unknown") << qint64(-1) << u"\u2014"_s;
    QTest::addRow("zero") << qint64(0) << u"00:00"_s;
    // Lengths are cut, not rounded: 999 ms is still zero seconds, and 3599999 ms is 59:59 rather
    // than 1:00:00.
    QTest::addRow("under a second") << qint64(999) << u"00:00"_s;
    // 754000 ms is 754 s, 12 minutes and 34 seconds.
    QTest::addRow("minutes") << qint64(754'000) << u"12:34"_s;
    QTest::addRow("just under an hour") << qint64(3'599'999) << u"59:59"_s;
    // From an hour on, hours are added without a leading zero.
    QTest::addRow("an hour") << qint64(3'600'000) << u"1:00:00"_s;
    QTest::addRow("hours") << qint64((2 * 3600 + 5 * 60 + 9) * 1000) << u"2:05:09"_s;
}

void RecordingsScreenStateTest::lengthText()
{
    QFETCH(qint64, lengthMs);
    QFETCH(QString, text);
    QCOMPARE(RecordingListModel::lengthText(lengthMs), text);
}

void RecordingsScreenStateTest::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Sizes use powers of ten, and megabytes take one decimal.
    QTest::addRow("empty") << qint64(0) << u"0.0 MB"_s;
    QTest::addRow("megabytes") << qint64(12'345'678) << u"12.3 MB"_s;
    QTest::addRow("just under a gigabyte") << qint64(999'000'000) << u"999.0 MB"_s;
    // Gigabytes take two decimals: 2345000000 bytes is 2.345 GB, shown as 2.35.
    QTest::addRow("gigabytes") << qint64(2'345'000'000) << u"2.35 GB"_s;
}

void RecordingsScreenStateTest::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(RecordingListModel::sizeText(bytes), text);
}

void RecordingsScreenStateTest::rowsShowTheLibraryNewestFirst()
{
    addRecording(u"Morning"_s, evening.addSecs(-12 * 3600), 1'800'000, 2'500'000);
    addRecording(u"Late film"_s, evening.addSecs(3 * 3600), 5'400'000, 1'500'000'000);
    // Added out of time order, so the order shown comes from the model, not from the calls.
    addRecording(u"Evening"_s, evening, -1, 100'000);

    RecordingsScreenState state(m_fixture->registry());
    RecordingListModel &model = *state.recordings();
    // The tester checks the model's consistency for as long as it lives.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(titles(model), (QStringList{u"Late film"_s, u"Evening"_s, u"Morning"_s}));
    const QModelIndex first = model.index(0);
    // The newest row is three hours after `evening`.
    QCOMPARE(model.data(first, RecordingListModel::DateTextRole).toString(), u"2026-12-17 23:15"_s);
    // 5400000 ms is 5400 s, an hour and a half.
    QCOMPARE(model.data(first, RecordingListModel::LengthTextRole).toString(), u"1:30:00"_s);
    QCOMPARE(model.data(first, RecordingListModel::SizeTextRole).toString(), u"1.50 GB"_s);
    QCOMPARE(model.data(first, RecordingListModel::ChannelNameRole).toString(), u"News 24"_s);
    // The recording added with length -1 shows the dash.
    QCOMPARE(model.data(model.index(1), RecordingListModel::LengthTextRole).toString(), u"\u2014"_s);
    QCOMPARE(model.data(model.index(2), RecordingListModel::SizeTextRole).toString(), u"2.5 MB"_s);
    QCOMPARE(model.roleNames().value(RecordingListModel::LengthTextRole), "lengthText");
    // The newest has the keyboard when the screen opens.
    QCOMPARE(state.currentRow(), 0);
    QCOMPARE(state.folder(), library().folder());
}

void RecordingsScreenStateTest::rowsFollowTheLibraryInPlace()
{
    addRecording(u"Morning"_s, evening.addSecs(-12 * 3600), 1'800'000, 1000);
    addRecording(u"Evening"_s, evening, 1'800'000, 1000);
    RecordingsScreenState state(m_fixture->registry());
    RecordingListModel &model = *state.recordings();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Rows are Evening, Morning; Down puts the focus on Morning at row 1.
    QVERIFY(state.keyPressed(Qt::Key_Down));
    QCOMPARE(state.currentRow(), 1);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A recording finished meanwhile comes in at the top; the focus stays on its recording.
    addRecording(u"Late"_s, evening.addSecs(3600), 600'000, 1000);
    QCOMPARE(titles(model), (QStringList{u"Late"_s, u"Evening"_s, u"Morning"_s}));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    // The insert at row 0 pushed Morning to row 2, and the focus moved with it.
    QCOMPARE(state.currentRow(), 2);

    // A length learnt by the player changes that row only.
    const QString copied = u"copied.ts"_s;
    QFile file(library().pathOf(copied));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written directly, not through add(), and dated a day before `evening`, so once found it is
    // the oldest row, 3.
    QVERIFY(file.setFileTime(evening.addSecs(-24 * 3600), QFileDevice::FileModificationTime));
    file.close();
    // The refresh finds the new file and inserts a row for it, titled from its file name.
    state.refresh();
    QCOMPARE(inserted.count(), 2);
    // A length of 42000 ms is 42 seconds, shown as 00:42.
    QVERIFY(library().setPosition(copied, 1000, 42'000));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 3);
    QCOMPARE(model.data(model.index(3), RecordingListModel::LengthTextRole).toString(), u"00:42"_s);

    // A file deleted elsewhere leaves its row.
    QVERIFY(library().remove(model.entryAt(1).fileName));
    QCOMPARE(titles(model), (QStringList{u"Late"_s, u"Morning"_s, u"copied"_s}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(state.currentRow(), 1);
}

void RecordingsScreenStateTest::keysMoveWithinTheList()
{
    for (int i = 0; i < 12; ++i)
        addRecording(u"Show %1"_s.arg(i), evening.addSecs(-i * 3600), 60'000, 1000);
    RecordingsScreenState state(m_fixture->registry());
    // Five rows a page over twelve rows, 0 to 11.
    state.setPageRows(5);
    struct Step
    {
        int key;
        int row;
    };
    // Up at the top stays at 0; PageDown moves five rows and stops at 11; Down at the end stays;
    // PageUp moves five back and stops at 0.
    const Step steps[] = {{Qt::Key_Up, 0},        {Qt::Key_Down, 1},  {Qt::Key_PageDown, 6},
                          {Qt::Key_PageDown, 11}, {Qt::Key_Down, 11}, {Qt::Key_PageUp, 6},
                          {Qt::Key_Home, 0},      {Qt::Key_End, 11},  {Qt::Key_PageUp, 6},
                          {Qt::Key_PageUp, 1},    {Qt::Key_PageUp, 0}};
    for (const Step &step : steps) {
        QVERIFY(state.keyPressed(step.key));
        QCOMPARE(state.currentRow(), step.row);
    }
    // A key the screen does not use is not taken.
    QVERIFY(!state.keyPressed(Qt::Key_A));
    // Escape and Back leave the screen.
    QSignalSpy pops(&shell(), &QmlAppShell::popRequested);
    QVERIFY(state.keyPressed(Qt::Key_Escape));
    QVERIFY(state.keyPressed(Qt::Key_Back));
    QCOMPARE(pops.count(), 2);
}

void RecordingsScreenStateTest::enterPlaysTheFocusedRecording()
{
    addRecording(u"Older"_s, evening.addSecs(-60), 60'000, 1000);
    addRecording(u"Newer"_s, evening, 60'000, 1000);
    RecordingsScreenState state(m_fixture->registry());
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    // Rows are Newer, Older; Down focuses Older.
    QVERIFY(state.keyPressed(Qt::Key_Down));
    QVERIFY(state.keyPressed(Qt::Key_Return));
    QCOMPARE(pushes.count(), 1);
    // The push carries the screen address, the properties map and, third, an id that is later
    // handed to screenClosed.
    QCOMPARE(pushes.at(0).at(0).toString(), QmlAppShell::screenUrl(QmlAppShell::Player));
    const QVariantMap properties = pushes.at(0).at(1).toMap();
    QCOMPARE(properties.value("kind").toString(), u"movie"_s);
    QCOMPARE(properties.value("recording").toString(), state.recordings()->entryAt(1).fileName);
    QVERIFY(state.recordings()->entryAt(1).fileName.startsWith(u"Older "_s));
    // A click on a row plays that one and focuses it; the player opens once at a time.
    shell().screenClosed(pushes.at(0).at(2).toInt());
    state.play(0);
    QCOMPARE(pushes.count(), 2);
    QCOMPARE(state.currentRow(), 0);
    QCOMPARE(pushes.at(1).at(1).toMap().value("recording").toString(),
             state.recordings()->entryAt(0).fileName);
    state.play(1);
    // The player from play(0) is still open, so play(1) pushes nothing.
    QCOMPARE(pushes.count(), 2);
}

void RecordingsScreenStateTest::emptyFolderOffersNothingToPlayOrDelete()
{
    RecordingsScreenState state(m_fixture->registry());
    QCOMPARE(state.recordings()->rowCount(), 0);
    // With no rows nothing has the focus, shown as -1.
    QCOMPARE(state.currentRow(), -1);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    QSignalSpy dialogs(&shell(), &QmlAppShell::dialogRequested);
    for (int key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Return, Qt::Key_Delete})
        QVERIFY(state.keyPressed(key));
    QCOMPARE(state.currentRow(), -1);
    QCOMPARE(pushes.count(), 0);
    QCOMPARE(dialogs.count(), 0);
    // The first recording made takes the focus.
    addRecording(u"First"_s, evening, 60'000, 1000);
    QCOMPARE(state.currentRow(), 0);
}

void RecordingsScreenStateTest::deleteAsksAndDeletesOnlyOnOk_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addRow("ok") << true;
    QTest::addRow("cancel") << false;
}

void RecordingsScreenStateTest::deleteAsksAndDeletesOnlyOnOk()
{
    QFETCH(bool, ok);
    addRecording(u"Keep me"_s, evening.addSecs(-60), 60'000, 1000);
    addRecording(u"Late \"news\""_s, evening, 60'000, 1000);
    addRecording(u"Newest"_s, evening.addSecs(60), 60'000, 1000);
    RecordingsScreenState state(m_fixture->registry());
    RecordingListModel &model = *state.recordings();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy dialogs(&shell(), &QmlAppShell::dialogRequested);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Rows are Newest, Late "news", Keep me; Down focuses row 1.
    QVERIFY(state.keyPressed(Qt::Key_Down));
    const QString asked = model.entryAt(1).fileName;
    QVERIFY(state.keyPressed(Qt::Key_Delete));
    QCOMPARE(dialogs.count(), 1);
    // The dialog signal carries an id, the dialog kind and a properties map holding the message.
    QCOMPARE(dialogs.at(0).at(1).toString(), u"yesno"_s);
    QCOMPARE(dialogs.at(0).at(2).toMap().value("message").toString(),
             u"Click Ok to delete the recording \"Late \"news\"\" from the disk. Click Cancel to keep it."_s);
    // Whatever the focus does meanwhile, the answer is about the recording named.
    QVERIFY(state.keyPressed(Qt::Key_Down));
    // The focus is now on Keep me at row 2; the answer goes back with the dialog's id.
    shell().dialogFinished(dialogs.at(0).at(0).toInt(), ok);

    if (ok) {
        QVERIFY(!QFileInfo::exists(library().pathOf(asked)));
        QCOMPARE(titles(model), (QStringList{u"Newest"_s, u"Keep me"_s}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(reset.count(), 0);
        // The focus stays on the recording it was on.
        QCOMPARE(state.currentRow(), 1);
        QCOMPARE(model.entryAt(1).title, u"Keep me"_s);
    } else {
        QVERIFY(QFileInfo::exists(library().pathOf(asked)));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(removed.count(), 0);
    }
    // The library agrees with the model about what is left.
    QCOMPARE(library().list().size(), ok ? 2 : 3);
}

QTEST_MAIN(RecordingsScreenStateTest)
#include "tst_recordings_screen_state.moc"
