// The recordings folder: names of new recordings, the listing with and without the index, the
// resume positions, and deleting that never leaves the folder.
#include "repositories/recording/recording_library.h"
#include "shared/config/settings.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Fixed start moment for every new name below; its date and minute show up in the expected names
// as "yyyy-MM-dd HH-mm", so "20-15" is its hour and minute.
const QDateTime evening{QDate(2026, 12, 17), QTime(20, 15)};

// Creates any missing parent folders first, so nested names such as "inner/deep.ts" work. It
// returns true only when every requested byte was written. The default size of 188 * 4 bytes is
// the one the recovery test checks again after a rename.
bool makeFile(const QString &path, qint64 bytes = 188 * 4)
{
    // The mkpath result is not checked; a folder that cannot be made shows up as the open below
    // failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write (-1) or a short count both give false, so a zero-byte file still succeeds.
    return file.write(QByteArray(bytes, 'G')) == bytes;
}

// Keeps the library's order, so comparing these lists also checks the sort order of list().
QStringList names(const QList<RecordingEntry> &entries)
{
    QStringList list;
    for (const RecordingEntry &entry : entries)
        list << entry.fileName;
    return list;
}

// The index's entry for a file, straight from the disk.
QJsonObject indexEntry(const RecordingLibrary &library, const QString &fileName)
{
    // Reads the index file on disk rather than going through the library, so it shows what was
    // actually written. It returns an empty object when the file is missing, is not valid JSON, or
    // has no entry for the name.
    QFile file(library.pathOf(QString::fromLatin1(RecordingLibrary::indexFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The index is a top-level object whose "recordings" array holds objects keyed by "file"; the
    // first match wins.
    for (const QJsonValue &value :
         QJsonDocument::fromJson(file.readAll()).object().value("recordings"_L1).toArray())
        if (value.toObject().value("file"_L1).toString() == fileName)
            return value.toObject();
    return {};
}

} // namespace

// QtTest runs the slots in the order they are declared, and each "_data" slot feeds the rows of
// the slot with the same name.
class RecordingLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void safeName_data();
    void safeName();
    void finalFileName_data();
    void finalFileName();
    void folderFrom_data();
    void folderFrom();
    void listsNewestFirstWithAndWithoutTheIndex();
    void onlyFinishedRecordingsAreListed();
    void damagedIndexStillListsTheFiles();
    void addRefusesWhatItCannotList();
    void removeRefusesNamesOutsideTheFolder_data();
    void removeRefusesNamesOutsideTheFolder();
    void removeDeletesTheFileAndItsEntry();
    void positionIsKeptAcrossInstances();
    void leftoversTakeAnIncompleteName();
    void registryHandsOutOneLibraryFromTheSettings();
};

void RecordingLibraryTest::safeName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("plain") << u"News 24"_s << u"News 24"_s;
    QTest::addRow("unsafe characters") << u"a/b\\c:d*e?f\"g<h>i|j"_s << u"a_b_c_d_e_f_g_h_i_j"_s;
    // Control characters are replaced like unsafe ones, not dropped.
    QTest::addRow("control characters") << u"Late\tnews\x01"_s << u"Late_news_"_s;
    // Only a dot at the start is replaced, so the result is never a hidden name.
    QTest::addRow("leading dot") << u".hidden"_s << u"_hidden"_s;
    // Only the first dot changes, so ".." becomes "_." rather than vanishing.
    QTest::addRow("dots only") << u".."_s << u"_."_s;
    QTest::addRow("spaces around") << u"  Film  "_s << u"Film"_s;
    // An empty result, or one that is blank after trimming, falls back to "Recording".
    QTest::addRow("empty") << QString() << u"Recording"_s;
    QTest::addRow("blank") << u"   "_s << u"Recording"_s;
    QTest::addRow("other scripts kept") << u"Café – Новости 日本"_s << u"Café – Новости 日本"_s;
    // Long titles are cut to 160 bytes of UTF-8 at a whole character, whatever their length.
    const auto times = [](const QString &piece, int count) { return piece.repeated(count); };
    // "a/" becomes "a_", one byte per character, so 80 pairs fill exactly 160 bytes.
    QTest::addRow("100k characters") << times(u"a/"_s, 50000) << times(u"a_"_s, 80);
    // "é" is two bytes in UTF-8: 80 × 2 = 160.
    QTest::addRow("two-byte letters") << times(u"é"_s, 100000) << times(u"é"_s, 80);
    // "日" is three bytes: 53 × 3 = 159, and a 54th would make 162, over the limit.
    QTest::addRow("three-byte letters") << times(u"日"_s, 100000) << times(u"日"_s, 53);
    // The emoji is four UTF-8 bytes and two UTF-16 units: 40 × 4 = 160, and the cut must never
    // leave half of a pair.
    QTest::addRow("surrogate pairs kept whole") << times(u"😀"_s, 100000) << times(u"😀"_s, 40);
    // 157 bytes plus one four-byte emoji would be 161, so the whole emoji is dropped and nothing
    // of it remains.
    QTest::addRow("pair past the limit") << times(u"b"_s, 157) + times(u"😀"_s, 2) << times(u"b"_s, 157);
    // Cutting at 160 bytes leaves a trailing space, which is trimmed after the cut, giving 159
    // bytes.
    QTest::addRow("cut before a space") << times(u"c"_s, 159) + u" tail"_s << times(u"c"_s, 159);
    // The cut keeps the "?" as the 160th byte and it is still replaced, so replacing survives the
    // cut; the "!" lies past the limit.
    QTest::addRow("unsafe at the cut") << times(u"d"_s, 159) + u"?!"_s << times(u"d"_s, 159) + u"_"_s;
}

void RecordingLibraryTest::safeName()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString name = RecordingLibrary::safeName(text);
    QCOMPARE(name, expected);
    // Holds for every row, not just the long ones.
    QVERIFY(name.toUtf8().size() <= 160);
}

void RecordingLibraryTest::finalFileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    // The pattern is "<safe title> <yyyy-MM-dd HH-mm>.ts"; the title goes through the same
    // cleaning as safeName.
    QTest::addRow("free") << u"News"_s << QStringList() << u"News 2026-12-17 20-15.ts"_s;
    QTest::addRow("unsafe title") << u"A/B: C?"_s << QStringList() << u"A_B_ C_ 2026-12-17 20-15.ts"_s;
    QTest::addRow("leading dot") << u".News"_s << QStringList() << u"_News 2026-12-17 20-15.ts"_s;
    QTest::addRow("empty title") << QString() << QStringList() << u"Recording 2026-12-17 20-15.ts"_s;
    // When a name is taken, the numbering starts at " (2)", placed before ".ts".
    QTest::addRow("taken") << u"News"_s << QStringList{u"News 2026-12-17 20-15.ts"_s}
                           << u"News 2026-12-17 20-15 (2).ts"_s;
    // The counter keeps rising past every name that already exists.
    QTest::addRow("taken twice") << u"News"_s
                                 << QStringList{u"News 2026-12-17 20-15.ts"_s,
                                                u"News 2026-12-17 20-15 (2).ts"_s}
                                 << u"News 2026-12-17 20-15 (3).ts"_s;
    // A recording of the same minute still being written holds its name too.
    QTest::addRow("being written") << u"News"_s << QStringList{u".News 2026-12-17 20-15.ts.part.ts"_s}
                                   << u"News 2026-12-17 20-15 (2).ts"_s;
    // A different minute gives a different name, so there is no clash and no suffix.
    QTest::addRow("other minute") << u"News"_s << QStringList{u"News 2026-12-17 20-14.ts"_s}
                                  << u"News 2026-12-17 20-15.ts"_s;
}

void RecordingLibraryTest::finalFileName()
{
    QFETCH(QString, title);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    // The folder and everything in it are removed when the test ends.
    QTemporaryDir dir;
    RecordingLibrary library(dir.path());
    // Clashes are judged from the files present when the name is asked for.
    for (const QString &name : existing)
        QVERIFY(makeFile(library.pathOf(name)));
    const QString name = library.finalFileName(title, evening);
    QCOMPARE(name, expected);
    // Its hidden name while written ends in ".ts" and is never a listed one.
    const QString temp = RecordingLibrary::tempFileName(name);
    // The leading dot hides the file and the ".part.ts" ending keeps it a ".ts" file, yet
    // isRecordingName still rejects it.
    QCOMPARE(temp, u"."_s + name + u".part.ts"_s);
    QVERIFY(!RecordingLibrary::isRecordingName(temp));
    QVERIFY(RecordingLibrary::isRecordingName(name));
}

void RecordingLibraryTest::folderFrom_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    // An empty setting, or one that is blank after trimming, means the default folder.
    QTest::addRow("empty") << QString() << RecordingLibrary::defaultFolder();
    QTest::addRow("blank") << u"  "_s << RecordingLibrary::defaultFolder();
    // A trailing slash is dropped, so folder paths compare equal.
    QTest::addRow("absolute") << u"/srv/tv/"_s << u"/srv/tv"_s;
    // A leading "~/" is expanded to the home folder.
    QTest::addRow("home") << u"~/TV"_s << QDir::homePath() + u"/TV"_s;
}

void RecordingLibraryTest::folderFrom()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    Settings settings;
    settings.recordingsDirectory = setting;
    QCOMPARE(RecordingLibrary::folderFrom(settings), expected);
    QVERIFY(RecordingLibrary::defaultFolder().endsWith(u"/QEV Player"_s));
    // A library made without a folder uses the default folder.
    QCOMPARE(RecordingLibrary().folder(), RecordingLibrary::defaultFolder());
}

void RecordingLibraryTest::listsNewestFirstWithAndWithoutTheIndex()
{
    QTemporaryDir dir;
    RecordingLibrary library(dir.path());
    QSignalSpy changed(&library, &RecordingLibrary::changed);
    // Fields in order are file name, title, channel, start, length in ms and size in bytes; this
    // one starts twelve hours before evening.
    const RecordingEntry morning{u"Morning 2026-12-17 08-00.ts"_s, u"Morning show"_s, u"One"_s,
                                 evening.addSecs(-12 * 3600),      3'600'000,         1000};
    const RecordingEntry late{u"Late 2026-12-17 23-00.ts"_s, u"Late film"_s, u"Two"_s,
                              evening.addSecs(3 * 3600),     5'400'000,      2000};
    // add() needs the file to exist, so each file is made before its entry is added.
    QVERIFY(makeFile(library.pathOf(morning.fileName), morning.bytes));
    QVERIFY(makeFile(library.pathOf(late.fileName), late.bytes));
    QVERIFY(library.add(morning));
    QVERIFY(library.add(late));
    // Each successful add() emits changed once.
    QCOMPARE(changed.count(), 2);
    // A file copied in by hand: its modification time stands for its start, between the two.
    const QString copied = u"copied.ts"_s;
    QVERIFY(makeFile(library.pathOf(copied), 3000));
    QFile file(library.pathOf(copied));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // setFileTime needs an open file; set to evening, the file falls between morning and late.
    QVERIFY(file.setFileTime(evening, QFileDevice::FileModificationTime));
    file.close();

    const QList<RecordingEntry> listed = library.list();
    // Newest start first: late (three hours after evening), then the copy (evening), then morning.
    QCOMPARE(names(listed), (QStringList{late.fileName, copied, morning.fileName}));
    // Indexed entries come back equal in every field to what was added.
    QCOMPARE(listed.at(0), late);
    QCOMPARE(listed.at(2), morning);
    const RecordingEntry &unknown = listed.at(1);
    QCOMPARE(unknown.title, u"copied"_s);
    QCOMPARE(unknown.started, evening);
    QCOMPARE(unknown.lengthMs, qint64(-1));
    QCOMPARE(unknown.bytes, qint64(3000));
    QVERIFY(unknown.channelName.isEmpty());

    // Another instance over the same folder reads the same from the disk.
    QCOMPARE(RecordingLibrary(dir.path()).list(), listed);
}

void RecordingLibraryTest::onlyFinishedRecordingsAreListed()
{
    QTemporaryDir dir;
    RecordingLibrary library(dir.path());
    const QString final = library.finalFileName(u"News"_s, evening);
    // This is the hidden name the recording has while it is written.
    QVERIFY(makeFile(library.pathOf(RecordingLibrary::tempFileName(final))));
    QVERIFY(makeFile(library.pathOf(u".other.ts"_s)));
    QVERIFY(makeFile(library.pathOf(u"notes.txt"_s)));
    QVERIFY(makeFile(library.pathOf(u"inner/deep.ts"_s)));
    QVERIFY(QDir(dir.path()).mkdir(u"folder.ts"_s));
    // Left out of the listing: the hidden file being written, other dot files, files that are not
    // ".ts", files in subfolders, and a folder whose name ends in ".ts".
    QVERIFY(library.list().isEmpty());
    // Once closed and renamed, the recording shows.
    QVERIFY(QFile::rename(library.pathOf(RecordingLibrary::tempFileName(final)), library.pathOf(final)));
    QCOMPARE(names(library.list()), QStringList{final});
}

void RecordingLibraryTest::damagedIndexStillListsTheFiles()
{
    QTemporaryDir dir;
    RecordingLibrary library(dir.path());
    QVERIFY(makeFile(library.pathOf(u"a.ts"_s)));
    QFile index(library.pathOf(QString::fromLatin1(RecordingLibrary::indexFileName)));
    QVERIFY(index.open(QIODevice::WriteOnly));
    // The JSON is cut off mid-object, so the index cannot be parsed at all.
    index.write("{\"recordings\": [ {\"file\": \"a.ts\", \"title\": ");
    index.close();
    const QList<RecordingEntry> listed = library.list();
    QCOMPARE(names(listed), QStringList{u"a.ts"_s});
    // With no readable index, the file is listed from its own facts, so the title comes from its
    // name.
    QCOMPARE(listed.first().title, u"a"_s);
    // The next write puts a whole index back.
    QVERIFY(library.add({u"a.ts"_s, u"Film A"_s, u"One"_s, evening, 1000, 0}));
    QCOMPARE(library.list().first().title, u"Film A"_s);
}

// Each refusal happens before anything is written: no changed signal and not even an index file.
void RecordingLibraryTest::addRefusesWhatItCannotList()
{
    QTemporaryDir dir;
    RecordingLibrary library(dir.path());
    QSignalSpy changed(&library, &RecordingLibrary::changed);
    QVERIFY(makeFile(library.pathOf(u".hidden.ts"_s)));
    QVERIFY(!library.add({u"missing.ts"_s, u"Gone"_s, {}, evening, 1000, 0}));
    QVERIFY(!library.add({u".hidden.ts"_s, u"Hidden"_s, {}, evening, 1000, 0}));
    // A name reaching outside the folder is refused even if a file exists there.
    QVERIFY(!library.add({u"../up.ts"_s, u"Up"_s, {}, evening, 1000, 0}));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFileInfo::exists(library.pathOf(QString::fromLatin1(RecordingLibrary::indexFileName))));
}

void RecordingLibraryTest::removeRefusesNamesOutsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    // Each row is a name that must never lead remove() to delete anything.
    QTest::addRow("parent") << u"../outside.ts"_s;
    QTest::addRow("parent, deeper") << u"inner/../../outside.ts"_s;
    QTest::addRow("folder part") << u"inner/kept.ts"_s;
    // A backslash is treated like a folder separator.
    QTest::addRow("backslash") << u"inner\\kept.ts"_s;
    QTest::addRow("absolute") << u"/tmp/outside.ts"_s;
    QTest::addRow("dot") << u"."_s;
    QTest::addRow("dot dot") << u".."_s;
    QTest::addRow("empty") << QString();
    // The index file itself cannot be removed through remove().
    QTest::addRow("the index") << QString::fromLatin1(RecordingLibrary::indexFileName);
    QTest::addRow("being written") << u".kept.ts.part.ts"_s;
    QTest::addRow("not a recording") << u"notes.txt"_s;
}

void RecordingLibraryTest::removeRefusesNamesOutsideTheFolder()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The library sits one level down, so "../outside.ts" points at a real file that must survive.
    const QString folder = dir.path() + u"/recordings"_s;
    RecordingLibrary library(folder);
    QSignalSpy changed(&library, &RecordingLibrary::changed);
    // Every file here could be hit by a wrongly accepted name; the last one is the only listed
    // recording.
    const QStringList kept{dir.path() + u"/outside.ts"_s, folder + u"/inner/kept.ts"_s,
                           folder + u"/notes.txt"_s, folder + u"/.kept.ts.part.ts"_s, folder + u"/kept.ts"_s};
    for (const QString &path : kept)
        QVERIFY(makeFile(path));
    QVERIFY(library.add({u"kept.ts"_s, u"Kept"_s, {}, evening, 1000, 0}));
    // Clears the signal from add() so that only remove() is counted.
    changed.clear();

    QVERIFY(!library.remove(name));
    for (const QString &path : kept)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(QFileInfo::exists(library.pathOf(QString::fromLatin1(RecordingLibrary::indexFileName))));
    QCOMPARE(changed.count(), 0);
    // The one real recording is still listed after the refused call.
    QCOMPARE(library.list().size(), 1);
}

void RecordingLibraryTest::removeDeletesTheFileAndItsEntry()
{
    QTemporaryDir dir;
    RecordingLibrary library(dir.path());
    const RecordingEntry first{u"First.ts"_s, u"First"_s, u"One"_s, evening, 1000, 0};
    const RecordingEntry second{u"Second.ts"_s, u"Second"_s, u"One"_s, evening.addSecs(60), 1000, 0};
    for (const RecordingEntry &entry : {first, second}) {
        QVERIFY(makeFile(library.pathOf(entry.fileName)));
        QVERIFY(library.add(entry));
    }
    // Gives the first recording a saved place, which remove() must also clear.
    QVERIFY(library.setPosition(first.fileName, 400));
    QSignalSpy changed(&library, &RecordingLibrary::changed);

    // Deletes the file and its index entry and emits changed once.
    QVERIFY(library.remove(first.fileName));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!QFileInfo::exists(library.pathOf(first.fileName)));
    QCOMPARE(names(library.list()), QStringList{second.fileName});
    QVERIFY(indexEntry(library, first.fileName).isEmpty());
    // The other entry is rewritten intact.
    QCOMPARE(indexEntry(library, second.fileName).value("title"_L1).toString(), u"Second"_s);
    // A recording of the same name later starts without the old one's place.
    QVERIFY(makeFile(library.pathOf(first.fileName)));
    // A file made again under the same name finds no stale position, so the saved place went with
    // the entry.
    QCOMPARE(library.position(first.fileName), qint64(0));
}

// Hidden files an ended program left: the ones no process holds are named and listed, the one
// being written (held by its lock) and other hidden files stay as they are.
void RecordingLibraryTest::leftoversTakeAnIncompleteName()
{
    QTemporaryDir dir;
    RecordingLibrary library(dir.path());
    // Hidden leftover names follow the "." + final name + ".part.ts" pattern.
    const QString left = u".News 2026-12-17 20-15.ts.part.ts"_s;
    const QString leftTwin = u".Film 2026-12-17 21-00.ts.part.ts"_s;
    const QString empty = u".Empty 2026-12-17 22-00.ts.part.ts"_s;
    const QString held = u".Live 2026-12-17 23-00.ts.part.ts"_s;
    QVERIFY(makeFile(library.pathOf(left)));
    QVERIFY(makeFile(library.pathOf(leftTwin)));
    // This name already exists, so the twin leftover has to number past it.
    QVERIFY(makeFile(library.pathOf(u"Film 2026-12-17 21-00 (incomplete).ts"_s)));
    // A zero-byte leftover is deleted rather than renamed.
    QVERIFY(makeFile(library.pathOf(empty), 0));
    QVERIFY(makeFile(library.pathOf(held)));
    QVERIFY(makeFile(library.pathOf(u".other.part.ts"_s)));
    QVERIFY(makeFile(library.pathOf(u".write-check"_s)));
    // Held through a pointer so the lock can be released partway through the test.
    auto lock = std::make_unique<RecordingFileLock>(library.pathOf(held));
    QVERIFY(lock->isHeld());
    // A second lock on a held file is refused, as another process's is.
    QVERIFY(!RecordingFileLock(library.pathOf(held)).isHeld());

    QSignalSpy changed(&library, &RecordingLibrary::changed);
    // The returned new names are not in a set order, so they are sorted before comparing.
    QStringList recovered = library.recoverUnfinished();
    recovered.sort();
    // " (incomplete)" goes before ".ts", and a clash adds " (2)" after it, the same way
    // finalFileName numbers names.
    QCOMPARE(recovered, (QStringList{u"Film 2026-12-17 21-00 (incomplete) (2).ts"_s,
                                     u"News 2026-12-17 20-15 (incomplete).ts"_s}));
    // One changed signal for the whole batch, not one per file.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!QFileInfo::exists(library.pathOf(left)));
    QVERIFY(!QFileInfo::exists(library.pathOf(leftTwin)));
    QVERIFY(!QFileInfo::exists(library.pathOf(empty)));
    QVERIFY(QFileInfo::exists(library.pathOf(held)));
    QVERIFY(QFileInfo::exists(library.pathOf(u".other.part.ts"_s)));
    // The renamed file keeps its contents, shown by its unchanged size.
    QCOMPARE(QFileInfo(library.pathOf(u"News 2026-12-17 20-15 (incomplete).ts"_s)).size(), 188 * 4);
    const QStringList listed = names(library.list());
    QVERIFY(listed.contains(u"News 2026-12-17 20-15 (incomplete).ts"_s));
    QVERIFY(listed.contains(u"Film 2026-12-17 21-00 (incomplete) (2).ts"_s));
    // Three listed: the two recovered files and the "(incomplete)" file made earlier; the held
    // file and other dot files are not listed.
    QCOMPARE(listed.size(), 3);

    // Nothing more to do the next time; once its writer lets go, the held one is named too.
    QVERIFY(library.recoverUnfinished().isEmpty());
    // A run with nothing to do emits nothing.
    QCOMPARE(changed.count(), 1);
    lock.reset();
    // With the lock released, the remaining leftover is renamed like the others.
    QCOMPARE(library.recoverUnfinished(), QStringList{u"Live 2026-12-17 23-00 (incomplete).ts"_s});
}

void RecordingLibraryTest::positionIsKeptAcrossInstances()
{
    QTemporaryDir dir;
    const RecordingEntry known{u"Known.ts"_s, u"Known"_s, u"One"_s, evening, 60'000, 0};
    {
        RecordingLibrary library(dir.path());
        QVERIFY(makeFile(library.pathOf(known.fileName)));
        QVERIFY(makeFile(library.pathOf(u"copied.ts"_s)));
        QVERIFY(library.add(known));
        QSignalSpy changed(&library, &RecordingLibrary::changed);
        // The third argument is the length the player saw; because the index already has a length,
        // 60 000 is kept and nothing is emitted.
        QVERIFY(library.setPosition(known.fileName, 12'500, 61'000));
        // The length the recorder noted stays; nothing the list shows changed.
        QCOMPARE(changed.count(), 0);
        // A file the index did not know learns its length from the player.
        QVERIFY(library.setPosition(u"copied.ts"_s, 3'000, 90'000));
        QCOMPARE(changed.count(), 1);
        // No file behind the name, or a name outside the folder, gives false.
        QVERIFY(!library.setPosition(u"gone.ts"_s, 1'000));
        QVERIFY(!library.setPosition(u"../Known.ts"_s, 1'000));
    }
    RecordingLibrary again(dir.path());
    QCOMPARE(again.position(known.fileName), qint64(12'500));
    QCOMPARE(again.position(u"copied.ts"_s), qint64(3'000));
    // An unknown name reads as position 0.
    QCOMPARE(again.position(u"gone.ts"_s), qint64(0));
    const QList<RecordingEntry> listed = again.list();
    QCOMPARE(listed.size(), 2);
    for (const RecordingEntry &entry : listed)
        QCOMPARE(entry.lengthMs, qint64(entry.fileName == known.fileName ? 60'000 : 90'000));
    // A place of 0 forgets it.
    QVERIFY(again.setPosition(known.fileName, 0));
    QCOMPARE(again.position(known.fileName), qint64(0));
    QCOMPARE(again.list().size(), 2);
}

void RecordingLibraryTest::registryHandsOutOneLibraryFromTheSettings()
{
    TestRegistry env;
    const QString folder = env.dataDirectory() + u"/recordings"_s;
    // Set before the library is first asked for, so the library it hands out uses this folder.
    env.settings().recordingsDirectory = folder;
    RecordingLibrary &library = env.get<RecordingLibrary>();
    QCOMPARE(library.folder(), folder);
    // Every get() returns the same instance.
    QCOMPARE(&env.get<RecordingLibrary>(), &library);
}

// Runs the tests with a core application and no GUI; the moc include provides the code for the
// Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(RecordingLibraryTest)
#include "tst_recording_library.moc"
