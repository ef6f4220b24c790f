// The guide store's upkeep: a file that is no database or a damaged one is made anew, a version
// that cannot be read keeps the guides, and the guides of playlists no longer listed go.
#include "repositories/content/xmltv_guide.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// ---- A file system under SQLite whose reads of database files can be made to fail.

// Reads of main database files that pass, and then that fail, from now on (each read counts one
// down).
std::atomic<int> passingReads{0};
std::atomic<int> failingReads{0};

bool countDown(std::atomic<int> &count)
{
    int left = count.load();
    while (left > 0 && !count.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

struct FaultyFile
{
    sqlite3_file base;
    sqlite3_file *real;
    bool database;
};

sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs faultyVfs{};
sqlite3_io_methods faultyMethods{};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<FaultyFile *>(file)->real;
}

void makeFaultyMethods(const sqlite3_io_methods *real)
{
    faultyMethods.iVersion = std::min(real->iVersion, 3);
    faultyMethods.xClose = [](sqlite3_file *file) {
        sqlite3_file *inner = realOf(file);
        return inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
    };
    faultyMethods.xRead = [](sqlite3_file *file, void *into, int amount, sqlite3_int64 offset) {
        if (reinterpret_cast<FaultyFile *>(file)->database && !countDown(passingReads) &&
            countDown(failingReads))
            return SQLITE_IOERR_READ;
        return realOf(file)->pMethods->xRead(realOf(file), into, amount, offset);
    };
    faultyMethods.xWrite = [](sqlite3_file *file, const void *from, int amount, sqlite3_int64 offset) {
        return realOf(file)->pMethods->xWrite(realOf(file), from, amount, offset);
    };
    faultyMethods.xTruncate = [](sqlite3_file *file, sqlite3_int64 size) {
        return realOf(file)->pMethods->xTruncate(realOf(file), size);
    };
    faultyMethods.xSync = [](sqlite3_file *file, int flags) {
        return realOf(file)->pMethods->xSync(realOf(file), flags);
    };
    faultyMethods.xFileSize = [](sqlite3_file *file, sqlite3_int64 *size) {
        return realOf(file)->pMethods->xFileSize(realOf(file), size);
    };
    faultyMethods.xLock = [](sqlite3_file *file, int lock) {
        return realOf(file)->pMethods->xLock(realOf(file), lock);
    };
    faultyMethods.xUnlock = [](sqlite3_file *file, int lock) {
        return realOf(file)->pMethods->xUnlock(realOf(file), lock);
    };
    faultyMethods.xCheckReservedLock = [](sqlite3_file *file, int *out) {
        return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
    };
    faultyMethods.xFileControl = [](sqlite3_file *file, int op, void *arg) {
        return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
    };
    faultyMethods.xSectorSize = [](sqlite3_file *file) {
        return realOf(file)->pMethods->xSectorSize(realOf(file));
    };
    faultyMethods.xDeviceCharacteristics = [](sqlite3_file *file) {
        return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
    };
    faultyMethods.xShmMap = [](sqlite3_file *file, int page, int size, int extend, void volatile **out) {
        return realOf(file)->pMethods->xShmMap(realOf(file), page, size, extend, out);
    };
    faultyMethods.xShmLock = [](sqlite3_file *file, int offset, int n, int flags) {
        return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
    };
    faultyMethods.xShmBarrier = [](sqlite3_file *file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); };
    faultyMethods.xShmUnmap = [](sqlite3_file *file, int remove) {
        return realOf(file)->pMethods->xShmUnmap(realOf(file), remove);
    };
    faultyMethods.xFetch = [](sqlite3_file *file, sqlite3_int64 offset, int amount, void **out) {
        return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
    };
    faultyMethods.xUnfetch = [](sqlite3_file *file, sqlite3_int64 offset, void *page) {
        return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
    };
}

// Becomes the default file system, so the connections the store opens go through it.
void installFaultyVfs()
{
    if (realVfs)
        return;
    realVfs = sqlite3_vfs_find(nullptr);
    faultyVfs.iVersion = 2;
    faultyVfs.szOsFile = int(sizeof(FaultyFile)) + realVfs->szOsFile;
    faultyVfs.mxPathname = realVfs->mxPathname;
    faultyVfs.zName = "qev-faulty";
    faultyVfs.xOpen = [](sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
        auto *faulty = reinterpret_cast<FaultyFile *>(file);
        faulty->real = reinterpret_cast<sqlite3_file *>(faulty + 1);
        faulty->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        faulty->base.pMethods = nullptr;
        const int status = realVfs->xOpen(realVfs, name, faulty->real, flags, outFlags);
        if (faulty->real->pMethods) {
            if (faultyMethods.iVersion == 0)
                makeFaultyMethods(faulty->real->pMethods);
            faulty->base.pMethods = &faultyMethods;
        }
        return status;
    };
    faultyVfs.xDelete = [](sqlite3_vfs *, const char *name, int sync) {
        return realVfs->xDelete(realVfs, name, sync);
    };
    faultyVfs.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *out) {
        return realVfs->xAccess(realVfs, name, flags, out);
    };
    faultyVfs.xFullPathname = [](sqlite3_vfs *, const char *name, int size, char *out) {
        return realVfs->xFullPathname(realVfs, name, size, out);
    };
    faultyVfs.xRandomness = [](sqlite3_vfs *, int size, char *out) {
        return realVfs->xRandomness(realVfs, size, out);
    };
    faultyVfs.xSleep = [](sqlite3_vfs *, int micro) { return realVfs->xSleep(realVfs, micro); };
    faultyVfs.xCurrentTime = [](sqlite3_vfs *, double *out) { return realVfs->xCurrentTime(realVfs, out); };
    faultyVfs.xGetLastError = [](sqlite3_vfs *, int size, char *out) {
        return realVfs->xGetLastError(realVfs, size, out);
    };
    faultyVfs.xCurrentTimeInt64 = [](sqlite3_vfs *, sqlite3_int64 *out) {
        return realVfs->xCurrentTimeInt64(realVfs, out);
    };
    sqlite3_vfs_register(&faultyVfs, 1);
}

// ---- Guides

// "yyyyMMddhhmmss +0000" of a moment.
QByteArray stamp(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyyMMddHHmmss"_s).toLatin1() +
           " +0000";
}

// A guide of `channels` channels of `count` half-hour programmes each from an hour before now,
// titled "<title> <n>".
QByteArray guide(const QByteArray &title, int channels = 1, int count = 4)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int c = 0; c < channels; ++c)
        xml += "<channel id=\"c" + QByteArray::number(c) + "\"><display-name>C" + QByteArray::number(c) +
               "</display-name></channel>\n";
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < count; ++i) {
            const qint64 start = now - 3600 + i * 1800;
            xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + 1800) +
                   "\" channel=\"c" + QByteArray::number(c) + "\"><title>" + title + ' ' +
                   QByteArray::number(i) + "</title></programme>\n";
        }
    }
    return xml + "</tv>\n";
}

Xmltv::Store::Source whole(const QByteArray &data)
{
    auto given = std::make_shared<bool>(false);
    return Xmltv::Store::Source([data, given] {
        if (*given)
            return QByteArray();
        *given = true;
        return data;
    });
}

// The title on air on channel "c0" of a playlist's guide, empty when there is none.
QString onAir(const Xmltv::Store &store, const QString &playlist)
{
    const std::optional<ProgramGuide> window =
        store.window(playlist, u"c0"_s, {}, QDateTime::currentSecsSinceEpoch());
    if (!window || !window->currentProgram)
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(window->currentProgram->title.toLatin1()));
}

// What SQLite's own check says of a file.
QString checked(const QString &path)
{
    QString verdict;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            verdict = query.exec(u"PRAGMA quick_check"_s) && query.next() ? query.value(0).toString()
                                                                          : query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(u"check"_s);
    return verdict;
}

void overwrite(const QString &path, qint64 from, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(from));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class GuideUpkeepTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { installFaultyVfs(); }
    void damagedFileIsMadeAnew_data();
    void damagedFileIsMadeAnew();
    void unreadableVersionKeepsTheGuides();
    void guidesOfOtherPlaylistsGo();
};

// However the file is damaged, the store opens (at once, or after the first write that meets
// the damage), works, and stores a guide again.
void GuideUpkeepTest::damagedFileIsMadeAnew_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addRow("garbage in place of the database") << u"garbage"_s;
    QTest::addRow("cut to half its length") << u"truncated"_s;
    QTest::addRow("first page overwritten after its header") << u"first page"_s;
    QTest::addRow("pages of the programmes overwritten") << u"inner pages"_s;
}

void GuideUpkeepTest::damagedFileIsMadeAnew()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"guide.sqlite"_s);
    {
        Xmltv::Store store(path);
        QVERIFY(store.replace(u"p1"_s, whole(guide("Old", 300, 24))));
    }
    const qint64 size = QFileInfo(path).size();
    QVERIFY(size > 64 * 4096);
    QVERIFY(!QFileInfo::exists(path + u"-wal"_s)); // copied into the file as the last connection closed
    if (damage == "garbage"_L1) {
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(10000, 'x') + "not a database");
    } else if (damage == "truncated"_L1) {
        QVERIFY(QFile::resize(path, size / 2));
    } else if (damage == "first page"_L1) {
        overwrite(path, 100, QByteArray(4096 - 100, '\xa5'));
    } else {
        overwrite(path, size / 4, QByteArray(size / 2, '\x5a'));
    }
    QVERIFY(checked(path) != "ok"_L1);

    // A connection that reads while another writes: it follows the file made anew.
    Xmltv::Store reader(path);
    QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
    Xmltv::Store store(path);
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    // A damage deep inside shows only when a write meets it: that write fails, the file is made
    // anew and the next one is stored.
    if (!store.replace(u"p1"_s, whole(guide("New"))))
        QVERIFY2(store.replace(u"p1"_s, whole(guide("New"))), qPrintable(store.errorString()));
    QVERIFY(store.isOpen());
    QCOMPARE(onAir(store, u"p1"_s), u"New 2"_s);
    QVERIFY(store.replace(u"p2"_s, whole(guide("Other"))));
    QCOMPARE(onAir(store, u"p2"_s), u"Other 2"_s);
    QCOMPARE(checked(path), u"ok"_s);
    QCOMPARE(onAir(reader, u"p2"_s), u"Other 2"_s);
    // Made anew, the file is its owner's alone.
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

// A version that cannot be read (the file busy, a failed read) is no reason to empty the store:
// it does not open this time, and opens later with its guides.
void GuideUpkeepTest::unreadableVersionKeepsTheGuides()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"guide.sqlite"_s);
    {
        Xmltv::Store store(path);
        QVERIFY(store.replace(u"p1"_s, whole(guide("Kept"))));
    }
    // Opening reads the file's header; the next read is the version's.
    passingReads = 1;
    failingReads = 1;
    {
        Xmltv::Store store(path);
        QCOMPARE(failingReads.load(), 0);
        QVERIFY(!store.isOpen());
        QVERIFY(!store.errorString().isEmpty());
    }
    Xmltv::Store store(path);
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QCOMPARE(onAir(store, u"p1"_s), u"Kept 2"_s);
}

// Only the guides of playlists still listed stay.
void GuideUpkeepTest::guidesOfOtherPlaylistsGo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"guide.sqlite"_s);
    Xmltv::Store store(path);
    for (const QString &playlist : {u"kept"_s, u"deleted"_s, u"also kept"_s})
        QVERIFY(store.replace(playlist, whole(guide(playlist.toUtf8(), 3))));

    QCOMPARE(store.keepOnly({u"kept"_s, u"also kept"_s, u"never stored"_s}), std::optional<int>(1));
    QCOMPARE(store.guideId(u"deleted"_s), 0);
    QCOMPARE(onAir(store, u"deleted"_s), QString());
    QCOMPARE(onAir(store, u"kept"_s), u"kept 2"_s);
    QCOMPARE(onAir(store, u"also kept"_s), u"also kept 2"_s);
    QVERIFY(store.search(u"deleted"_s, u"deleted"_s, 0, 10).isEmpty());
    // Nothing of it is left in the file.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"count"_s);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"SELECT (SELECT count(*) FROM guides), (SELECT count(*) FROM programmes), "
                           "(SELECT count(*) FROM sqlite_master WHERE name LIKE 'titles_%_data')"_s));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 2);
        QCOMPARE(query.value(1).toInt(), 2 * 3 * 4);
        QCOMPARE(query.value(2).toInt(), 2);
    }
    QSqlDatabase::removeDatabase(u"count"_s);

    QCOMPARE(store.keepOnly({u"kept"_s, u"also kept"_s}), std::optional<int>(0));
    QCOMPARE(store.keepOnly({}), std::optional<int>(2));
    QCOMPARE(onAir(store, u"kept"_s), QString());
}

QTEST_GUILESS_MAIN(GuideUpkeepTest)
#include "tst_guide_upkeep.moc"
