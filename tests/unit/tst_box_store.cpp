// Box files on disk: the frame layout, recovery of damaged files, compaction, the ".hivec"
// states, locking between processes and durability when the process is killed.
#include "repositories/storage/box_file.h"
#include "repositories/storage/box_store.h"
#include "repositories/storage/data_folder.h"
#include "shared/utils/wait_for.h"
#include "support/full_disk.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <zlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Frames are built here by hand, independently of the store's own encoder.
QByteArray le32(quint32 value)
{
    // Little-endian: byte i holds bits 8i to 8i+7, so 0x14 becomes the bytes 14 00 00 00.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray sealed(const QByteArray &body)
{
    // The length field counts the whole frame: itself, the body and the four-byte checksum, so a
    // 10-byte body gives 18. The CRC-32 covers the length field and the body, but not the checksum
    // itself.
    const QByteArray frame = le32(quint32(4 + body.size() + 4)) + body;
    const uLong sum = crc32(0L, reinterpret_cast<const Bytef *>(frame.constData()), uInt(frame.size()));
    return frame + le32(quint32(sum));
}

QByteArray textFrame(const QByteArray &key, const QByteArray &value)
{
    // Body: kind byte 1 for a text key, a one-byte key length (so keys can be at most 255 bytes),
    // the key, type byte 4, the value length in four bytes, then the value. Key "k" with an empty
    // value gives 4+1+1+1+1+4+0+4 = 16 bytes.
    return sealed(QByteArray(1, '\x01') + char(key.size()) + key + '\x04' + le32(value.size()) + value);
}

QByteArray integerFrame(quint32 key, const QByteArray &value)
{
    // Kind byte 0: the key is four little-endian bytes, with no key length before it; the rest
    // matches textFrame.
    return sealed(QByteArray(1, '\x00') + le32(key) + '\x04' + le32(value.size()) + value);
}

QByteArray deletionFrame(const QByteArray &key)
{
    // A deletion is a text-key frame that ends right after the key, with no type byte or value.
    return sealed(QByteArray(1, '\x01') + char(key.size()) + key);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so tests that expect an empty file also pass
    // when no file exists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

std::shared_ptr<Box> openBox(BoxStore &store, const QString &name)
{
    // Blocks until the store's asynchronous open finishes; a refused open comes out as a thrown
    // BoxError, which several tests catch.
    return qev::waitFor(store.open(name));
}

// Changes the file in place, behind the box's back.
void patchFile(const QString &path, qint64 at, const QByteArray &bytes)
{
    QFile file(path);
    // ReadWrite keeps the file's size and its other bytes, so only the patched range changes under
    // the open box.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(at));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A value from 64 KiB of UTF-8 up, different for every seed.
QByteArray largeValue(int seed, qsizetype bytes = 200 * 1024)
{
    QByteArray value = "[\"" + QByteArray::number(seed) + " Ñandú 東京\"";
    // Appends quoted numbers until the size reaches `bytes`; the closing bracket then puts the
    // result just past it, forming a JSON array of strings. The seed changes both the first
    // element and every number, so two seeds never give equal values.
    while (value.size() < bytes)
        value += ",\"" + QByteArray::number(value.size() * 7 + seed) + "\"";
    return value + "]";
}

int modeOf(const QString &path)
{
    struct stat info;
    // lstat reports a symbolic link's own mode instead of its target's; -1 means the path is
    // missing.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QStringList entriesOf(const QString &path)
{
    // Hidden entries are included, so a stray dot-file such as a leftover copy would show up;
    // sorting by name makes the lists comparable.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString childKey(int i)
{
    return QStringLiteral("key-%1").arg(i);
}
QString childValue(int i)
{
    // The run of 0 to 6 'x' characters makes the values differ in length as well as in content.
    return QStringLiteral("value-%1-%2").arg(i).arg(QString(i % 7, QLatin1Char('x')));
}

// The test binary re-runs itself as a second process for the locking and kill tests.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first two arguments are the program and "--box-child"; after them come the mode, the
    // data folder, the box name and, for write and stream, a count.
    const QStringList args = app.arguments().mid(2);
    const QString mode = args.value(0);
    BoxStore store(args.value(1));
    std::shared_ptr<Box> box;
    try {
        // A box held by another process throws here; exit code 3, with the message on stderr, lets
        // boxHeldByAnotherProcessFails tell this failure apart from any other.
        box = openBox(store, args.value(2));
    } catch (const BoxError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
    // Spins until the store reports that its queued writes are in the file, so the parent kills
    // only after the data has reached the file.
    auto waitWritten = [&] {
        while (!store.isWritten())
            QThread::msleep(1);
    };
    // Only the opening is under test; returning releases the lock as the process ends.
    if (mode == QLatin1String("open"))
        return 0;
    if (mode == QLatin1String("memory")) {
        // The most memory the process held, opening included (KiB).
        struct rusage usage;
        ::getrusage(RUSAGE_SELF, &usage);
        // On Linux ru_maxrss is in KiB; the parent multiplies by 1024 to get bytes.
        std::printf("peak %ld\n", usage.ru_maxrss);
        return 0;
    }
    if (mode == QLatin1String("write")) {
        // One write per key, no flush: once written, the parent kills this process.
        const int count = args.value(3).toInt();
        for (int i = 0; i < count; ++i)
            box->put(childKey(i), childValue(i));
        waitWritten();
        std::printf("written\n");
        std::fflush(stdout);
        // Sleeping forever keeps the process and its lock alive until the parent's SIGKILL, so
        // neither a destructor nor a flush can write anything more.
        for (;;)
            QThread::sleep(1);
    }
    if (mode == QLatin1String("stream")) {
        // Keeps writing until killed; reports once the first keys are surely written.
        const int reported = args.value(3).toInt();
        // The loop cannot finish before the kill: the pauses alone, 6250 × 50 µs, add about 0.3 s,
        // while the parent kills about 20 ms after "going".
        for (int i = 0; i < 400000; ++i) {
            box->put(childKey(i), childValue(i));
            if (i + 1 == reported) {
                // Reported exactly once, at the `reported`-th key, after those keys are in the
                // file; this is the lower bound the parent checks.
                waitWritten();
                std::printf("going\n");
                std::fflush(stdout);
            }
            // Pausing 50 µs every 64 puts spreads the puts over time, so the kill falls among them
            // instead of after them.
            if (i % 64 == 0)
                QThread::usleep(50);
        }
        for (;;)
            QThread::sleep(1);
    }
    // An unknown mode exits with 2.
    return 2;
}

} // namespace

class BoxStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void frameBytesAreExact_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        // Written out literally, so the frame helpers themselves are checked against a fixed
        // encoding; the other rows build their expectations with textFrame.
        QTest::addRow("literal") << "ab"
                                 << "xyz" << QByteArray::fromHex("1400000001026162040300000078797a9c7db9f0");
        QTest::addRow("empty value") << "k"
                                     << "" << textFrame("k", "");
        QTest::addRow("utf-8") << QString::fromUtf8("clé") << QString::fromUtf8("Ünïcödé ✓")
                               << textFrame(QByteArray("cl\xc3\xa9"),
                                            QString::fromUtf8("Ünïcödé ✓").toUtf8());
        // 255 bytes is the longest key a one-byte key length can hold; 256 is refused in
        // overlongKeyIsRefused.
        QTest::addRow("255-byte key")
            << QString(255, QLatin1Char('k')) << "v" << textFrame(QByteArray(255, 'k'), "v");
    }
    void frameBytesAreExact()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("golden"));
        QVERIFY(box->put(key, value));
        // flush waits for the queued write, so the file can be read right after; the lock file is
        // created beside the box file when the box opens.
        store.flush();
        QCOMPARE(readFile(dir.filePath("golden.hive")), expected);
        QVERIFY(QFile::exists(dir.filePath("golden.lock")));
    }

    void overlongKeyIsRefused()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        QVERIFY(!box->put(QString(256, QLatin1Char('k')), QStringLiteral("v")));
        // putAll is all or nothing: one bad key refuses the whole batch, so "fine" is neither kept
        // in memory nor written.
        QVERIFY(!box->putAll({{"fine", "1"}, {QString(200, QChar(0xe9)), "2"}})); // 400 UTF-8 bytes
        QVERIFY(!box->contains("fine"));
        store.flush();
        // Nothing was accepted, so nothing is in the file.
        QCOMPARE(readFile(dir.filePath("b.hive")), QByteArray());
    }

    void severalValuesGoInOneAppend()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        // A key repeated within one batch gets a frame for each of its values, and the last one
        // wins in memory as well as on reopening.
        QVERIFY(box->putAll({{"one", "1"}, {"two", "2"}, {"one", "3"}}));
        QCOMPARE(box->value("one"), QStringLiteral("3"));
        store.flush();
        QCOMPARE(readFile(dir.filePath("b.hive")),
                 textFrame("one", "1") + textFrame("two", "2") + textFrame("one", "3"));
    }

    void readsIntegerKeysAndDeletions()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("mixed.hive"), textFrame("gone", "x") + integerFrame(7, "seven") +
                                                  textFrame("kept", "old") + deletionFrame("gone") +
                                                  integerFrame(0xfffffffe, "big") + textFrame("kept", "new"));
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("mixed"));
        QVERIFY(box->openingNotes().isEmpty());
        // keys() lists text keys only, while size() also counts the two integer keys: "kept", 7
        // and 0xfffffffe make 3.
        QCOMPARE(box->keys(), QStringList{"kept"});
        QCOMPARE(box->value("kept"), QStringLiteral("new"));
        QCOMPARE(box->value("gone"), QString());
        QCOMPARE(box->value(quint32(7)), QStringLiteral("seven"));
        QCOMPARE(box->value(quint32(0xfffffffe)), QStringLiteral("big"));
        QCOMPARE(box->size(), 3);
    }

    // Two keys that are not UTF-8 read as one text; deleting one must not hide the other only
    // until a compaction brings it back.
    void keysReadAsOneTextAcrossCompaction()
    {
        QTemporaryDir dir;
        // Neither "\xfe" nor "\xff" is valid UTF-8, and the test relies on both reading as the
        // same key text.
        QByteArray bytes = textFrame("\xfe", "kept") + deletionFrame("\xff");
        // Every "k" frame is 4+1+1+1+1+4+2048+4 = 2064 bytes; 69 dead ones are 142416 bytes, more
        // than the 64 KiB floor and more than the live bytes, so the box is compacted as it opens.
        for (int n = 0; n < 70; ++n)
            bytes += textFrame("k", QByteArray(2048, char('a' + n % 26)));
        writeFile(dir.filePath("lossy.hive"), bytes);
        const QString key = QString::fromUtf8("\xfe");
        {
            BoxStore store(dir.path());
            auto box = openBox(store, QStringLiteral("lossy"));
            // Compacted as it opened: 69 frames of 2 KiB were replaced.
            QVERIFY(readFile(dir.filePath("lossy.hive")).size() < bytes.size());
            // The deletion of the other spelling still leaves this value readable.
            QCOMPARE(box->value(key), QStringLiteral("kept"));
            box->put(QStringLiteral("k"), QStringLiteral("last"));
            store.flush();
        }
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("lossy"));
        // After a reopen, which replays the compacted file, the value is still there: the deletion
        // was not written so as to take effect only later.
        QCOMPARE(box->value(key), QStringLiteral("kept"));
        QCOMPARE(box->value(QStringLiteral("k")), QStringLiteral("last"));
    }

    // Values given in UTF-8 (and large ones read from the file, kept in that form) read the same
    // through both accessors, before and after reopening, and give way to text values and
    // deletions of the same key.
    void utf8ValuesReadAsText_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addRow("small") << QByteArray("Télé [\"x\"]");
        // Twenty thousand repeats come to hundreds of KiB, past the 64 KiB at which values are
        // kept as places in the file.
        QTest::addRow("large") << QByteArray("Ñandú 東京 ").repeated(20000);
    }

    void utf8ValuesReadAsText()
    {
        QFETCH(QByteArray, utf8);
        QTemporaryDir dir;
        {
            BoxStore store(dir.path());
            auto box = openBox(store, QStringLiteral("b"));
            QVERIFY(box->putUtf8("list", utf8));
            QVERIFY(box->putUtf8("replaced", utf8));
            // A text put replaces a UTF-8 value, and a removal drops one, each in memory before
            // any write.
            box->put("replaced", "text");
            box->put("removed", "text");
            QVERIFY(box->putUtf8("removed", utf8));
            box->remove("removed");
            QCOMPARE(box->value("list"), QString::fromUtf8(utf8));
            QCOMPARE(box->utf8Value("list"), utf8);
            QCOMPARE(box->value("replaced"), QStringLiteral("text"));
            QVERIFY(!box->contains("removed"));
            QCOMPARE(box->size(), 2);
        }
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        QCOMPARE(box->value("list"), QString::fromUtf8(utf8));
        QCOMPARE(box->utf8Value("list"), utf8);
        // A value stored as text reads back through the UTF-8 accessor too.
        QCOMPARE(box->utf8Value("replaced"), QByteArray("text"));
        auto keys = box->keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"list", "replaced"}));
        box->remove("list");
        QVERIFY(!box->contains("list"));
        // Removing a large value leaves utf8Value empty, the same as for a key that never existed.
        QCOMPARE(box->utf8Value("list"), QByteArray());
    }

    // Large values are kept as places in the file: they read back equal from the box that wrote
    // them (before and after their frames are written), after reopening, from a box whose file
    // was compacted under it, after a damaged end was cut, and from a box that was closed.
    void largeValuesReadBack_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addRow("written") << "written";
        QTest::addRow("reopened") << "reopened";
        QTest::addRow("compacted") << "compacted";
        QTest::addRow("damaged tail") << "damaged tail";
        QTest::addRow("closed") << "closed";
    }
    void largeValuesReadBack()
    {
        QFETCH(QString, after);
        QTemporaryDir dir;
        const QString hive = dir.filePath("big.hive");
        const QByteArray first = largeValue(1);
        // Passing through QString makes `second` the exact UTF-8 that put() will store from the
        // text value.
        const QByteArray second = QString::fromUtf8(largeValue(2)).toUtf8();
        auto store = std::make_unique<BoxStore>(dir.path());
        auto box = openBox(*store, QStringLiteral("big"));
        box->put("small", "s");
        QVERIFY(box->putUtf8("first", first));
        box->put("second", QString::fromUtf8(second)); // large text goes the same way
        // Read before flush: the value comes from memory, since its frame may not be written yet.
        QCOMPARE(box->readUtf8("first").value_or("<unreadable>"), QByteArray(first));
        QCOMPARE(box->value("second"), QString::fromUtf8(second));
        store->flush();
        // The file size after the first three frames; the damaged-tail case expects the file to be
        // cut back to exactly this.
        const qint64 written = QFileInfo(hive).size();
        // Written from their own bytes, the large frames are laid out as any other.
        QCOMPARE(readFile(hive),
                 textFrame("small", "s") + textFrame("first", first) + textFrame("second", second));

        if (after == "reopened") {
            box.reset();
            store = std::make_unique<BoxStore>(dir.path());
            box = openBox(*store, QStringLiteral("big"));
            QVERIFY(box->openingNotes().isEmpty());
        } else if (after == "compacted") {
            box->put("small", "t");
            // 900 KiB removed against about 400 KiB live leaves more bytes dead than live and
            // above the floor, so this flush compacts.
            QVERIFY(box->putUtf8("filler", largeValue(5, 900 * 1024)));
            box->remove("filler"); // more bytes dead than live: compacts
            store->flush();
            // "small" went to the end: the frames of "first" and "second" moved to the front.
            QCOMPARE(readFile(hive),
                     textFrame("first", first) + textFrame("second", second) + textFrame("small", "t"));
        } else if (after == "damaged tail") {
            box.reset();
            store.reset();
            QFile file(hive);
            QVERIFY(file.open(QIODevice::Append));
            // 70000 bytes stop well inside the roughly 200 KiB frame, so the tail holds a frame
            // head but not the whole frame.
            file.write(textFrame("third", largeValue(3)).left(70000)); // cut inside a large frame
            file.close();
            store = std::make_unique<BoxStore>(dir.path());
            box = openBox(*store, QStringLiteral("big"));
            QCOMPARE(box->openingNotes(), QStringList{"Recovering corrupted box."});
            // Recovery cuts the partial frame away and leaves the earlier bytes unchanged.
            QCOMPARE(QFileInfo(hive).size(), written);
            QVERIFY(!box->contains("third"));
        } else if (after == "closed") {
            qev::waitFor(store->close(QStringLiteral("big")));
            // A closed box stays readable; the checks below still run, and the writes after them
            // are skipped.
            QVERIFY(!box->isOpen());
        }
        QCOMPARE(box->size(), 3);
        QVERIFY(!box->value("small").isEmpty());
        QCOMPARE(box->readUtf8("first").value_or("<unreadable>"), QByteArray(first));
        QCOMPARE(box->utf8Value("second"), second);
        QCOMPARE(box->value("first"), QString::fromUtf8(first));

        // Values taken on this thread read right on another one.
        const BoxValue taken = box->valueOf("second");
        QVERIFY(!taken.isEmpty());
        std::optional<QByteArray> elsewhere;
        // A BoxValue taken on the test thread is read on a fresh thread with no box call in
        // between.
        std::thread worker([&] { elsewhere = taken.read(); });
        worker.join();
        QCOMPARE(elsewhere.value_or("<unreadable>"), QByteArray(second));
        if (!box->isOpen())
            return;
        // The box goes on writing after whatever happened to its file.
        QVERIFY(box->putUtf8("fourth", largeValue(4)));
        box.reset();
        store = std::make_unique<BoxStore>(dir.path());
        box = openBox(*store, QStringLiteral("big"));
        QCOMPARE(box->readUtf8("first").value_or("<unreadable>"), QByteArray(first));
        QCOMPARE(box->readUtf8("fourth").value_or("<unreadable>"), QByteArray(largeValue(4)));
    }

    // A large value is read from the file each time; bytes changed there since it was written
    // are reported, never returned.
    void changedLargeValueIsReported_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("value byte") << "value byte";
        QTest::addRow("checksum") << "checksum";
        QTest::addRow("key") << "key";
        QTest::addRow("value length") << "value length";
        QTest::addRow("file cut short") << "file cut short";
    }
    void changedLargeValueIsReported()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString hive = dir.filePath("big.hive");
        const QByteArray value = largeValue(5);
        const QByteArray frame = textFrame("list", value);
        // Offset of the value within a frame whose key is "list": length 4, kind 1, key length 1,
        // key 4, type 1, value length 4 = 15.
        constexpr int valueAt = 4 + 1 + 1 + 4 + 1 + 4;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("big"));
        box->put("small", "s");
        QVERIFY(box->putUtf8("list", value));
        store.flush();
        // The "list" frame starts right after the small frame, which is the only thing before it.
        const qint64 at = textFrame("small", "s").size();
        QCOMPARE(readFile(hive).mid(at), frame);

        // Offsets within the frame: 6 is the first key byte, 11 the first byte of the value length
        // (4+1+1+4+1), and the last byte belongs to the checksum.
        if (change == "value byte")
            patchFile(hive, at + valueAt + 1000, "#");
        else if (change == "checksum")
            patchFile(hive, at + frame.size() - 1, QByteArray(1, char(frame.back() ^ 1)));
        else if (change == "key")
            patchFile(hive, at + 6, "X");
        else if (change == "value length")
            patchFile(hive, at + 11, QByteArray(1, char(frame.at(11) ^ 1)));
        else if (change == "file cut short")
            QVERIFY(QFile::resize(hive, at + frame.size() - 10));

        QString error;
        // readUtf8 tells an unreadable value (nullopt, with an error naming the key and the file)
        // from an absent one (an empty array).
        QVERIFY(!box->readUtf8("list", &error).has_value());
        QVERIFY2(error.contains("\"list\"") && error.contains(hive), qPrintable(error));
        QCOMPARE(box->value("list"), QString());
        QCOMPARE(box->utf8Value("list"), QByteArray());
        // The key stays known; only its value cannot be read.
        QVERIFY(box->contains("list"));
        QCOMPARE(box->readUtf8("small").value_or("<unreadable>"), QByteArray("s"));
        QCOMPARE(box->readUtf8("absent").value_or("<unreadable>"), QByteArray(QByteArray()));
        // A new value replaces the damaged one.
        QVERIFY(box->putUtf8("list", largeValue(6)));
        store.flush();
        QCOMPARE(box->readUtf8("list").value_or("<unreadable>"), QByteArray(largeValue(6)));
    }

    // A value that crosses 64 KiB on update, either way, reads back right before and after its
    // frame is written and after reopening; the old form is gone.
    void valueCrossesTheThreshold_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // put takes a QString and putUtf8 takes bytes; both kinds of put must handle the crossing
        // the same way.
        QTest::addColumn<bool>("asText"); // put rather than putUtf8
        const QByteArray small = "small ✓";
        // 65535 bytes, one under 64 KiB; with "E" added it is exactly 64 KiB, so the two edge rows
        // straddle the threshold by one byte.
        const QByteArray edge = QByteArray(64 * 1024 - 1, 'e');
        const QByteArray large = largeValue(7, 64 * 1024);
        QTest::addRow("small to large") << small << large << false;
        QTest::addRow("large to small") << large << small << false;
        QTest::addRow("large to large") << large << largeValue(8) << false;
        QTest::addRow("just under to just over") << edge << edge + "E" << false;
        QTest::addRow("just over to just under") << edge + "E" << edge << false;
        QTest::addRow("small to large, as text") << small << large << true;
        QTest::addRow("large to small, as text") << large << small << true;
        // Going from large to empty must leave no large form behind: valueOf(...).isEmpty() is
        // checked against the new value.
        QTest::addRow("large to empty, as text") << large << QByteArray() << true;
    }
    void valueCrossesTheThreshold()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, asText);
        auto store = [&](Box &box, const QByteArray &utf8) {
            if (asText)
                QVERIFY(box.put("key", QString::fromUtf8(utf8)));
            else
                QVERIFY(box.putUtf8("key", utf8));
        };
        QTemporaryDir dir;
        {
            BoxStore boxes(dir.path());
            auto box = openBox(boxes, QStringLiteral("b"));
            store(*box, before);
            boxes.flush();
            QCOMPARE(box->readUtf8("key").value_or("<unreadable>"), QByteArray(before));
            store(*box, after);
            // The new value is read before any flush, so the store must not serve the old frame
            // from the file.
            QCOMPARE(box->readUtf8("key").value_or("<unreadable>"), QByteArray(after)); // not written yet
            boxes.flush();
            QCOMPARE(box->readUtf8("key").value_or("<unreadable>"), QByteArray(after));
            QCOMPARE(box->value("key"), QString::fromUtf8(after));
            QCOMPARE(box->size(), 1);
        }
        BoxStore boxes(dir.path());
        auto box = openBox(boxes, QStringLiteral("b"));
        QCOMPARE(box->readUtf8("key").value_or("<unreadable>"), QByteArray(after));
        QCOMPARE(box->utf8Value("key"), after);
        QCOMPARE(box->keys(), QStringList{"key"});
        // Checks that an empty value reads as an empty BoxValue and a non-empty one does not.
        QCOMPARE(box->valueOf("key").isEmpty(), after.isEmpty());
    }

    // Reads on another thread while the I/O thread writes and compacts the file under them get
    // the value every time, whichever file or place they find.
    void largeValueReadsWhileTheFileIsCompacted()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        const QByteArray value = largeValue(11);
        // "other" is written first, so its dead frames sit before "list" and each compaction moves
        // the frame of "list" toward the start.
        QVERIFY(box->putUtf8("other", largeValue(12))); // once replaced, its frame before "list" goes
        QVERIFY(box->putUtf8("list", value));
        const BoxValue taken = box->valueOf("list");
        std::atomic<bool> done{false};
        int wrong = 0;
        // The reader keeps one BoxValue taken before any compaction and counts every read that
        // fails or differs.
        std::thread reader([&] {
            while (!done) {
                const std::optional<QByteArray> read = taken.read();
                if (!read || *read != value)
                    ++wrong;
            }
        });
        // Each round writes about 400 KiB of dead "other" frames and removes the key, so every
        // flush has dead bytes above both the floor and the live bytes.
        for (int round = 0; round < 20; ++round) {
            // Replaced twice, then gone: more bytes dead than live, the file is compacted.
            for (int n = 0; n < 2; ++n)
                QVERIFY(box->putUtf8("other", largeValue(100 + n)));
            box->remove("other");
            store.flush();
        }
        done = true;
        reader.join();
        QCOMPARE(wrong, 0);
        // After the last compaction only "list" and at most a leftover frame remain.
        QVERIFY(QFileInfo(dir.filePath("b.hive")).size() <= 2 * textFrame("list", value).size());
        QCOMPARE(box->utf8Value("list"), value);
    }

    // A large value taken before the box is cleared no longer reads from the emptied file.
    void clearedLargeValueIsReported()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        QVERIFY(box->putUtf8("list", largeValue(9)));
        store.flush();
        const BoxValue taken = box->valueOf("list");
        box->clear().waitForFinished();
        // The cleared file is empty, so the new frame starts at the offset the old one had; a read
        // from the old BoxValue must still not return it.
        QVERIFY(box->putUtf8("list", largeValue(10))); // lands where the old frame was
        store.flush();
        QString error;
        QVERIFY(!taken.read(&error).has_value());
        // The old value is reported as gone instead of returning the bytes that now sit at its
        // place.
        QVERIFY2(error.contains("no longer in the file"), qPrintable(error));
        QCOMPARE(box->readUtf8("list").value_or("<unreadable>"), QByteArray(largeValue(10)));
    }

    void deletionIsWrittenAndReadBack()
    {
        QTemporaryDir dir;
        {
            BoxStore store(dir.path());
            auto box = openBox(store, QStringLiteral("b"));
            box->put("a", "1");
            box->put("b", "2");
            box->remove("a");
            // Removing an absent key writes no deletion frame; the expected file below has just
            // one.
            box->remove("never-there"); // nothing to delete, nothing written
            QCOMPARE(box->value("a"), QString());
        }
        QCOMPARE(readFile(dir.filePath("b.hive")),
                 textFrame("a", "1") + textFrame("b", "2") + deletionFrame("a"));
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        QCOMPARE(box->keys(), QStringList{"b"});
    }

    void everyTruncationRecoversWholeFrames()
    {
        const QList<QByteArray> frames{textFrame("a", "first"), textFrame("bb", "second value"),
                                       textFrame("c", QByteArray(40, 'z'))};
        const QByteArray whole = frames[0] + frames[1] + frames[2];
        // Every prefix of the three frames, from empty to whole, is tried as a torn file.
        for (int length = 0; length <= whole.size(); ++length) {
            QTemporaryDir dir;
            writeFile(dir.filePath("t.hive"), whole.left(length));
            int kept = 0;
            qsizetype boundary = 0;
            // `boundary` ends at the last whole frame within `length`; for length 0 it is 0 with
            // no frame kept and no damage.
            while (kept < frames.size() && boundary + frames[kept].size() <= length)
                boundary += frames[kept++].size();
            {
                BoxStore store(dir.path());
                auto box = openBox(store, QStringLiteral("t"));
                const QString where = QStringLiteral("length %1").arg(length);
                QVERIFY2(box->size() == kept, qPrintable(where));
                QVERIFY2((box->value("a") == "first") == (kept >= 1), qPrintable(where));
                QVERIFY2((box->value("bb") == "second value") == (kept >= 2), qPrintable(where));
                QVERIFY2((box->value("c") == QString(40, 'z')) == (kept >= 3), qPrintable(where));
                const bool damaged = boundary != length;
                QVERIFY2(box->openingNotes() ==
                             (damaged ? QStringList{"Recovering corrupted box."} : QStringList()),
                         qPrintable(where));
                // The partial frame is cut off, so the file ends exactly at the boundary and the
                // next append starts on a frame edge.
                QVERIFY2(QFileInfo(dir.filePath("t.hive")).size() == boundary, qPrintable(where));
                // The box goes on after the cut.
                box->put("after", "cut");
            }
            QCOMPARE(readFile(dir.filePath("t.hive")), whole.left(boundary) + textFrame("after", "cut"));
        }
    }

    void flippedByteCutsFromTheDamagedFrame_data()
    {
        // Offsets in the "bb" frame: length at 0 to 3, kind 4, key length 5, key 6 to 7, type 8,
        // value length 9 to 12, value from 13; -1 selects the last checksum byte.
        QTest::addColumn<int>("position"); // within the middle frame
        QTest::addRow("length, low byte") << 0;
        QTest::addRow("length, high byte") << 3;
        QTest::addRow("key kind") << 4;
        QTest::addRow("key length") << 5;
        QTest::addRow("key") << 6;
        QTest::addRow("value type") << 8;
        QTest::addRow("value length") << 9;
        QTest::addRow("value") << 15;
        QTest::addRow("checksum") << -1;
    }
    void flippedByteCutsFromTheDamagedFrame()
    {
        QFETCH(int, position);
        const QByteArray first = textFrame("a", "first");
        const QByteArray middle = textFrame("bb", "second value");
        const QByteArray last = textFrame("c", "third");
        QByteArray bytes = first + middle + last;
        const int at = first.size() + (position >= 0 ? position : middle.size() - 1);
        // XOR with 0x5a changes the byte whatever it held.
        bytes[at] = char(bytes[at] ^ 0x5a);
        QTemporaryDir dir;
        writeFile(dir.filePath("f.hive"), bytes);
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("f"));
        QCOMPARE(box->keys(), QStringList{"a"});
        QCOMPARE(box->value("a"), QStringLiteral("first"));
        QCOMPARE(box->openingNotes(), QStringList{"Recovering corrupted box."});
        // Everything from the damaged frame onward is cut, the intact third frame included.
        QCOMPARE(readFile(dir.filePath("f.hive")), first);
    }

    // Compaction is due when more bytes of the file are dead (replaced or deleted) than live, and
    // at least 64 KiB are dead. "r" is written once and then replaced `replacements` times.
    void compactionIsDueOnDeadBytes_data()
    {
        QTest::addColumn<int>("largeKeys"); // live keys of 200 KiB beside "r"
        QTest::addColumn<int>("smallKeys");
        QTest::addColumn<int>("valueBytes"); // of every value of "r"
        QTest::addColumn<int>("replacements");
        QTest::addColumn<bool>("compacted");
        // Each r frame is 200 KiB: 2 replacements leave about 400 KiB dead against about 200 KiB
        // live, so compaction is due; 1 replacement leaves dead no more than live.
        QTest::addRow("few big replacements") << 0 << 10 << 200 * 1024 << 2 << true;
        QTest::addRow("one big replacement") << 0 << 10 << 200 * 1024 << 1 << false;
        // Eight-byte values make 24-byte r frames: 10000 dead ones are 240000 bytes, more than the
        // floor but less than the 800 KiB of live large keys.
        QTest::addRow("many tiny ones, big live box") << 4 << 10 << 8 << 10000 << false;
        QTest::addRow("tiny ones under the floor") << 0 << 100 << 8 << 2000 << false;
        // 2000 × 24 = 48000 bytes stays under the 65536 floor; 3000 × 24 = 72000 reaches it, with
        // only about 2 KiB of small keys live.
        QTest::addRow("tiny ones past the floor") << 0 << 100 << 8 << 3000 << true;
    }
    void compactionIsDueOnDeadBytes()
    {
        QFETCH(int, largeKeys);
        QFETCH(int, smallKeys);
        QFETCH(int, valueBytes);
        QFETCH(int, replacements);
        QFETCH(bool, compacted);
        QTemporaryDir dir;
        const QString hive = dir.filePath("c.hive");
        auto valueOfR = [&](int n) {
            const QByteArray number = QByteArray::number(n);
            // The number keeps every value of "r" different, and the 'r' padding keeps every one
            // of them `valueBytes` long.
            return number + QByteArray(std::max<qsizetype>(0, valueBytes - number.size()), 'r');
        };
        // The uncompacted file, frame by frame, which the file must equal when no compaction
        // happens.
        QByteArray everything;
        {
            BoxStore store(dir.path());
            auto box = openBox(store, QStringLiteral("c"));
            for (int i = 0; i < largeKeys; ++i) {
                const QByteArray key = "big" + QByteArray::number(i);
                QVERIFY(box->putUtf8(QString::fromLatin1(key), largeValue(i)));
                everything += textFrame(key, largeValue(i));
            }
            for (int i = 0; i < smallKeys; ++i) {
                const QByteArray key = "k" + QByteArray::number(i);
                box->put(QString::fromLatin1(key), QStringLiteral("v"));
                everything += textFrame(key, "v");
            }
            for (int n = 0; n <= replacements; ++n) {
                QVERIFY(box->putUtf8(QStringLiteral("r"), valueOfR(n)));
                everything += textFrame("r", valueOfR(n));
            }
            store.flush();
            // No .hivec copy is left behind after a compaction.
            QVERIFY(!QFile::exists(dir.filePath("c.hivec")));
            if (compacted)
                QVERIFY2(QFileInfo(hive).size() < everything.size() / 2,
                         qPrintable(QString::number(QFileInfo(hive).size())));
            else
                QCOMPARE(readFile(hive), everything);
            // Writes after a compaction land at the end of the new file.
            box->put(QStringLiteral("tail"), QStringLiteral("t"));
            store.flush();
            QVERIFY(readFile(hive).endsWith(textFrame("tail", "t")));
        }
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("c"));
        QVERIFY(box->openingNotes().isEmpty());
        // The large and small keys, plus "r" and "tail".
        QCOMPARE(box->size(), largeKeys + smallKeys + 2);
        QCOMPARE(box->utf8Value("r"), valueOfR(replacements));
        for (int i = 0; i < largeKeys; ++i)
            QCOMPARE(box->utf8Value(QStringLiteral("big%1").arg(i)), largeValue(i));
        QCOMPARE(box->value(QStringLiteral("k%1").arg(smallKeys - 1)), QStringLiteral("v"));
    }

    // A box whose file is mostly dead is compacted as it opens: live frames copied unchanged in
    // file order, every key (text or integer, small or large) with its last value.
    void dueBoxIsCompactedAtOpening()
    {
        QTemporaryDir dir;
        const QString hive = dir.filePath("o.hive");
        QByteArray bytes = integerFrame(9, "nine") + textFrame("gone", "soon");
        for (int n = 0; n < 6; ++n)
            bytes += textFrame("list", largeValue(n));
        bytes += textFrame("kept", largeValue(50)) + textFrame("small", "s") + deletionFrame("gone");
        writeFile(hive, bytes);
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("o"));
        // A compaction at opening adds no note; notes are left for recovery and restoring.
        QVERIFY(box->openingNotes().isEmpty());
        // The integer key stays first, and "gone" loses its value frame as well as its deletion
        // frame.
        QCOMPARE(readFile(hive), integerFrame(9, "nine") + textFrame("list", largeValue(5)) +
                                     textFrame("kept", largeValue(50)) + textFrame("small", "s"));
        QCOMPARE(box->size(), 4);
        QCOMPARE(box->value(9), QStringLiteral("nine"));
        QCOMPARE(box->readUtf8("list").value_or("<unreadable>"), largeValue(5));
        QCOMPARE(box->readUtf8("kept").value_or("<unreadable>"), largeValue(50));
        QCOMPARE(box->value("small"), QStringLiteral("s"));
        QVERIFY(!box->contains("gone"));
        box->put("after", "a");
        store.flush();
        // New frames are appended after the compacted content.
        QVERIFY(readFile(hive).endsWith(textFrame("small", "s") + textFrame("after", "a")));
    }

    // Dead bytes found at opening count on: a box just short of due opens as it is, and the next
    // replacement makes it due.
    void deadBytesCountAcrossOpenings()
    {
        constexpr qsizetype floor = 64 * 1024;
        QTemporaryDir dir;
        // 4+1+1+2+1+4+1100+4 = 1117 bytes per frame.
        const QByteArray replaced = textFrame("k5", QByteArray(1100, 'x'));
        QByteArray bytes = integerFrame(9, "nine"); // kept through the compaction like any key
        for (int i = 0; i < 100; ++i)
            bytes += textFrame("k" + QByteArray::number(i), "v");
        // k5's first frame and all but the last of these are dead at opening; one more write of
        // k5 makes the last one dead too, and the floor is reached.
        const qsizetype first = textFrame("k5", "v").size();
        int frames = 1;
        // With the 18-byte first frame of k5, frames ends at 59: 18 + 58 × 1117 = 64804 is dead at
        // opening, under 65536, and one more write makes it 18 + 59 × 1117 = 65921.
        while (first + frames * replaced.size() < floor)
            ++frames;
        for (int n = 0; n < frames; ++n)
            bytes += replaced;
        writeFile(dir.filePath("c.hive"), bytes);
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("c"));
        store.flush();
        // At opening the dead bytes are under the floor, so the file stays as written.
        QCOMPARE(readFile(dir.filePath("c.hive")), bytes); // not due yet
        box->put(QStringLiteral("k5"), QStringLiteral("new"));
        store.flush();
        QByteArray expected = integerFrame(9, "nine");
        for (int i = 0; i < 100; ++i)
            if (i != 5)
                expected += textFrame("k" + QByteArray::number(i), "v");
        // The new k5 frame is the last write, so it ends the compacted file after the other keys
        // in order.
        expected += textFrame("k5", "new");
        QCOMPARE(readFile(dir.filePath("c.hive")), expected);
    }

    // The last frame cut short or damaged anywhere, a large one included (its checksum is
    // computed over pieces of the file): the box opens with every earlier value and the file
    // ends after them.
    void tornLastFrameKeepsEarlierValues_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<int>("cut");     // bytes of the last frame left (-1: all)
        QTest::addColumn<int>("flipped"); // a byte of the last frame changed (-1: none)
        const QByteArray small = textFrame("last", "tail value");
        // Three MiB, more than one piece read at opening, so the checksum has to be checked across
        // pieces.
        const QByteArray large = textFrame("last", largeValue(7, 3 << 20)); // over a read piece
        QTest::addRow("small, in its length") << small << 2 << -1;
        QTest::addRow("small, in its value") << small << 15 << -1;
        QTest::addRow("large, in its length") << large << 3 << -1;
        QTest::addRow("large, in its head") << large << 9 << -1;
        QTest::addRow("large, in its value") << large << int(large.size() / 2) << -1;
        QTest::addRow("large, in its checksum") << large << int(large.size() - 1) << -1;
        QTest::addRow("large, a value byte changed") << large << -1 << int(large.size() - 100);
        // Offset 11 is the first byte of the value length for key "last" (4+1+1+4+1).
        QTest::addRow("large, value length changed") << large << -1 << 11;
    }
    void tornLastFrameKeepsEarlierValues()
    {
        QFETCH(QByteArray, last);
        QFETCH(int, cut);
        QFETCH(int, flipped);
        QTemporaryDir dir;
        const QString hive = dir.filePath("t.hive");
        // Two live keys: "small" replaced by "t", and one large "list".
        const QByteArray earlier =
            textFrame("small", "s") + textFrame("list", largeValue(2)) + textFrame("small", "t");
        QByteArray torn = cut >= 0 ? last.left(cut) : last;
        if (flipped >= 0)
            torn[flipped] = char(torn[flipped] ^ 0x5a);
        writeFile(hive, earlier + torn);
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("t"));
        QCOMPARE(box->openingNotes(), QStringList{"Recovering corrupted box."});
        QCOMPARE(readFile(hive), earlier);
        QCOMPARE(box->keys().size(), 2);
        QCOMPARE(box->value("small"), QStringLiteral("t"));
        QCOMPARE(box->readUtf8("list").value_or("<unreadable>"), largeValue(2));
        box->put("after", "a");
        store.flush();
        QCOMPARE(readFile(hive), earlier + textFrame("after", "a"));
    }

    // Opening reads the file in pieces: a box of one live large value over a file of many
    // replaced ones opens (in a process of its own) without the file's size in memory.
    void openingMemoryIsBoundedByTheLiveData()
    {
        QTemporaryDir dir;
        constexpr int replaced = 64;
        const QByteArray value = largeValue(3, 1 << 20);
        {
            QFile file(dir.filePath("big.hive"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int n = 0; n <= replaced; ++n)
                QVERIFY(file.write(textFrame("list", value)) > 0);
            QVERIFY(file.write(textFrame("small", "s")) > 0);
        }
        const qint64 fileSize = QFileInfo(dir.filePath("big.hive")).size();
        // A child process per box, so each peak covers only that opening and not the memory this
        // test process already holds.
        auto peakOfOpening = [&](const QString &name) -> qint64 {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--box-child", "memory", dir.path(), name});
            if (!child.waitForFinished(60000) || child.exitCode() != 0) {
                qWarning("%s", child.readAllStandardError().constData());
                return -1;
            }
            const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
            return words.value(0) == "peak" ? words.value(1).toLongLong() * 1024 : -1;
        };
        // No file "empty" exists, so its peak is the baseline of a process that opens a box.
        const qint64 empty = peakOfOpening(QStringLiteral("empty"));
        const qint64 big = peakOfOpening(QStringLiteral("big"));
        QVERIFY(empty > 0 && big > 0);
        // The extra peak must stay under a quarter of the file, about 16 MiB here.
        QVERIFY2(big - empty < fileSize / 4,
                 qPrintable(QStringLiteral("%1 bytes more than an empty box, for a file of %2")
                                .arg(big - empty)
                                .arg(fileSize)));
        // Compacted as it opened, and the value is whole.
        QVERIFY(QFileInfo(dir.filePath("big.hive")).size() < 2 * textFrame("list", value).size());
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("big"));
        QCOMPARE(box->readUtf8("list").value_or("<unreadable>"), value);
        QCOMPARE(box->value("small"), QStringLiteral("s"));
    }

    void compactedCopyStates()
    {
        QTemporaryDir dir;
        const QByteArray original = textFrame("from", "hive");
        const QByteArray copy = textFrame("from", "hivec");
        {
            // An unfinished copy beside its original is dropped.
            writeFile(dir.filePath("beside.hive"), original);
            writeFile(dir.filePath("beside.hivec"), copy);
            BoxStore store(dir.path());
            auto box = openBox(store, QStringLiteral("beside"));
            QCOMPARE(box->value("from"), QStringLiteral("hive"));
            QVERIFY(box->openingNotes().isEmpty());
            // The original wins and the copy is deleted, without a note.
            QVERIFY(!QFile::exists(dir.filePath("beside.hivec")));
        }
        {
            // A copy whose rename was interrupted becomes the box file.
            writeFile(dir.filePath("alone.hivec"), copy);
            BoxStore store(dir.path());
            auto box = openBox(store, QStringLiteral("alone"));
            QCOMPARE(box->value("from"), QStringLiteral("hivec"));
            QCOMPARE(box->openingNotes(), QStringList{"Restoring compacted file."});
            QVERIFY(!QFile::exists(dir.filePath("alone.hivec")));
            // The copy is renamed into place, keeping its bytes.
            QCOMPARE(readFile(dir.filePath("alone.hive")), copy);
        }
    }

    void clearEmptiesTheFile()
    {
        QTemporaryDir dir;
        {
            BoxStore store(dir.path());
            auto box = openBox(store, QStringLiteral("b"));
            box->put("a", "1");
            box->put("b", "2");
            // clear returns a future; waiting for it makes the file empty before the size check.
            box->clear().waitForFinished();
            QCOMPARE(box->size(), 0);
            QCOMPARE(QFileInfo(dir.filePath("b.hive")).size(), 0);
            box->put("c", "3");
        }
        // The frame after a clear lands at the start of the emptied file.
        QCOMPARE(readFile(dir.filePath("b.hive")), textFrame("c", "3"));
    }

    void namesAreLowerCased()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto mixed = openBox(store, QStringLiteral("Qev-ABC"));
        auto lower = openBox(store, QStringLiteral("qev-abc"));
        // Both spellings lead to the very same Box object, and only lower-case files exist on
        // disk.
        QCOMPARE(mixed.get(), lower.get());
        QCOMPARE(mixed->name(), QStringLiteral("qev-abc"));
        QCOMPARE(entriesOf(dir.path()), (QStringList{"qev-abc.hive", "qev-abc.lock"}));
    }

    void hostileNamesCreateNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("slash") << "qev-a/b";
        QTest::addRow("parent") << "qev-../../evil";
        QTest::addRow("two dots") << "qev-a..b";
        QTest::addRow("backslash") << "qev-a\\b";
        QTest::addRow("absolute") << "/tmp/qev";
        QTest::addRow("empty") << "";
    }
    void hostileNamesCreateNoFile()
    {
        QFETCH(QString, name);
        QTemporaryDir root;
        const QString data = root.filePath("data");
        // "sub" checks that no name reaches a file in a child folder either.
        QVERIFY(QDir().mkpath(data + "/sub"));
        BoxStore store(data);
        bool thrown = false;
        try {
            openBox(store, name);
        } catch (const BoxError &error) {
            thrown = true;
            QVERIFY2(QString::fromUtf8(error.what()).contains("refused"), error.what());
        }
        QVERIFY(thrown);
        QCOMPARE(entriesOf(root.path()), QStringList{"data"});
        // Nothing is created in the data folder or beside it, whichever name was refused.
        QCOMPARE(entriesOf(data), QStringList{"sub"});
        QCOMPARE(entriesOf(data + "/sub"), QStringList());
    }

    // The boxes hold panel passwords and the device key: only the owner reads their files,
    // whatever the umask, and a compaction's copy is made the same way.
    void filesAreTheOwnersAlone()
    {
        // A umask of 0 would leave new files readable by everyone, so the 0600 and 0700 checked
        // below come from the store, not the umask; the guard restores the umask.
        const mode_t previous = ::umask(0);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("secrets"));
        box->put(QStringLiteral("password"), QStringLiteral("s3cret"));
        store.flush();
        QCOMPARE(modeOf(dir.filePath("secrets.hive")), 0600);
        QCOMPARE(modeOf(dir.filePath("secrets.lock")), 0600);
        const QString padding(1000, QLatin1Char('p'));
        // A hundred frames of over 1000 bytes, 99 of them dead, pass the 64 KiB floor, so the
        // compaction runs and its copy is checked too.
        for (int n = 0; n < 100; ++n)
            box->put(QStringLiteral("password"), QStringLiteral("s3cret-%1").arg(n) + padding);
        store.flush();
        // Compacted on the way (a hundred frames of one key would be larger).
        QVERIFY(readFile(dir.filePath("secrets.hive")).size() <
                100 * textFrame("password", "s3cret-99" + padding.toUtf8()).size());
        QCOMPARE(modeOf(dir.filePath("secrets.hive")), 0600);
    }

    // The data folder, made anew or left readable by an earlier version: 0700, its files 0600.
    void dataFolderIsTheOwnersAlone()
    {
        const mode_t previous = ::umask(0);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        QTemporaryDir root;
        const QString made = root.filePath("new/localData");
        QString error;
        QVERIFY2(DataFolder::prepare(made, &error), qPrintable(error));
        QCOMPARE(modeOf(made), 0700);

        const QString old = root.filePath("old");
        QVERIFY(QDir().mkpath(old + "/posters"));
        // An old folder and its files are made readable by others on purpose, so prepare must
        // tighten existing permissions, not just set them on creation.
        QVERIFY(::chmod(QFile::encodeName(old).constData(), 0755) == 0);
        const QStringList files{"hive-qev-box.hive", "hive-qev-box.lock", "guide.sqlite", "p1.hive"};
        for (const QString &name : files) {
            writeFile(old + '/' + name, "x");
            QVERIFY(::chmod(QFile::encodeName(old + '/' + name).constData(), 0644) == 0);
        }
        // A link in the folder is not followed to a file elsewhere.
        const QString outside = root.filePath("outside");
        writeFile(outside, "y");
        QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0644) == 0);
        // The link is in the folder, but its target is outside; modeOf checks the target stayed
        // 0644.
        QVERIFY(QFile::link(outside, old + "/link"));
        QVERIFY2(DataFolder::prepare(old, &error), qPrintable(error));
        QCOMPARE(modeOf(old), 0700);
        for (const QString &name : files)
            QCOMPARE(modeOf(old + '/' + name), 0600);
        QCOMPARE(modeOf(outside), 0644);

        // A folder that cannot be made is refused, naming it.
        writeFile(root.filePath("a-file"), "z");
        // A path under a regular file cannot be created.
        QVERIFY(!DataFolder::prepare(root.filePath("a-file/data"), &error));
        QVERIFY2(error.contains(root.filePath("a-file/data")), qPrintable(error));
    }

    // A full disk mid-run: the changes stay in the box, the failure is told once (and its
    // end), the file keeps its lock and whole frames, and the changes land in order once the
    // disk has room.
    void failedWritesAreReportedAndWrittenLater()
    {
        QTemporaryDir dir;
        QList<std::pair<QString, QString>> reports;
        {
            BoxStore store(dir.path());
            // Reports carry the file path and a reason; an empty reason means writing works again.
            store.setWriteStatusHandler([&](const QString &path, const QString &reason) {
                reports.append({path, reason});
            });
            auto box = openBox(store, QStringLiteral("b"));
            box->put("kept", "1");
            box->put("a", "1");
            store.flush();
            const QByteArray before = readFile(dir.filePath("b.hive"));
            const QString large = QString::fromUtf8(largeValue(3));

            FullDisk full(dir.filePath("b.hive"));
            // `full` lasts until restore(); every write to b.hive meanwhile has to fail.
            QVERIFY(full.descriptors() >= 1);
            box->put("a", "2");
            box->put("big", large);
            box->remove("kept");
            store.flush();
            // One report for the whole failure, however many flushes fail while the disk is full.
            QTRY_COMPARE(reports.size(), 1);
            QCOMPARE(reports.first().first, dir.filePath("b.hive"));
            QVERIFY2(reports.first().second.contains("No space left"), qPrintable(reports.first().second));
            QVERIFY2(box->writeError().contains(dir.filePath("b.hive")), qPrintable(box->writeError()));
            QVERIFY(box->isOpen());
            // The failed changes stay readable from memory.
            QCOMPARE(box->value("a"), QStringLiteral("2"));
            QCOMPARE(box->value("big"), large);
            // More changes while the disk is full: kept too, not told again.
            box->put("a", "3");
            box->put("c", "3");
            store.flush();
            // The file keeps exactly its earlier whole frames.
            QCOMPARE(readFile(dir.filePath("b.hive")), before);
            // Another process cannot take the box meanwhile: the lock is held.
            BoxStore other(dir.path());
            QVERIFY_THROWS_EXCEPTION(BoxError, openBox(other, QStringLiteral("b")));

            full.restore();
            store.flush();
            QTRY_COMPARE(reports.size(), 2);
            // The second report, with an empty reason, tells that writing works again.
            QCOMPARE(reports.last().second, QString());
            QCOMPARE(box->writeError(), QString());
            QCOMPARE(box->value("big"), large);
            box->put("after", "4");
        }
        // Destroying the store writes the last put without a third report.
        QCOMPARE(reports.size(), 2);
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        QVERIFY(box->openingNotes().isEmpty());
        // All the changes made while full were written in order: the last value of "a" wins and
        // "kept" stays deleted.
        QCOMPARE(box->value("a"), QStringLiteral("3"));
        QCOMPARE(box->value("c"), QStringLiteral("3"));
        QCOMPARE(box->value("big"), QString::fromUtf8(largeValue(3)));
        QCOMPARE(box->value("after"), QStringLiteral("4"));
        QVERIFY(!box->contains("kept"));
    }

    // Nothing else written: the changes still go out once the disk has room.
    void unwrittenChangesAreRetriedByThemselves()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        int failures = 0;
        bool recovered = false;
        store.setWriteStatusHandler([&](const QString &, const QString &reason) {
            failures += reason.isEmpty() ? 0 : 1;
            recovered = reason.isEmpty();
        });
        auto box = openBox(store, QStringLiteral("b"));
        {
            FullDisk full(dir.filePath("b.hive"));
            box->put("a", "1");
            QTRY_COMPARE(failures, 1);
        }
        // The I/O thread retries by itself; four retry intervals leave room for its timing.
        QTRY_VERIFY_WITH_TIMEOUT(recovered, 4 * int(BoxIoThread::retryInterval.count()));
        QCOMPARE(readFile(dir.filePath("b.hive")), textFrame("a", "1"));
    }

    // A clear that cannot empty the file waits like a change, ahead of the changes after it.
    void clearWaitsForTheDiskToo()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("b"));
        box->put("a", "1");
        box->put("b", "2");
        store.flush();
        {
            FullDisk full(dir.filePath("b.hive"));
            box->clear().waitForFinished();
            box->put("c", "3");
            store.flush();
            QVERIFY(!box->writeError().isEmpty());
            // The clear did not empty the file, and "c" is not appended: the clear stays queued
            // ahead of it.
            QCOMPARE(readFile(dir.filePath("b.hive")), textFrame("a", "1") + textFrame("b", "2"));
        }
        store.flush();
        QCOMPARE(box->writeError(), QString());
        // Once written, the clear empties the file before "c" is appended.
        QCOMPARE(readFile(dir.filePath("b.hive")), textFrame("c", "3"));
    }

    void unreadableDirectoryFailsNamingThePath()
    {
        QTemporaryDir root;
        const QString missing = root.filePath("missing");
        BoxStore store(missing);
        try {
            openBox(store, QStringLiteral("b"));
            QFAIL("opening in a missing directory succeeded");
        } catch (const BoxError &error) {
            // The path that failed is named in the error.
            QVERIFY2(QString::fromUtf8(error.what()).contains(missing), error.what());
        }
    }

    void boxHeldByAnotherProcessFails()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("shared"));
        box->put("mine", "1");
        store.flush();
        const QByteArray before = readFile(dir.filePath("shared.hive"));

        QProcess child;
        // The upper-case name is lower-cased to the same box, so the child runs into this
        // process's lock.
        child.start(QCoreApplication::applicationFilePath(), {"--box-child", "open", dir.path(), "SHARED"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 3);
        const QString message = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(message.contains("in use by another process"), qPrintable(message));
        QVERIFY2(message.contains(dir.filePath("shared.hive")), qPrintable(message));
        // The refused child changed nothing in the file.
        QCOMPARE(readFile(dir.filePath("shared.hive")), before);

        box->put("mine", "2");
        store.flush();
        // The first process goes on appending after the refusal.
        QCOMPARE(readFile(dir.filePath("shared.hive")), before + textFrame("mine", "2"));
    }

    void closingReleasesTheLock()
    {
        QTemporaryDir dir;
        BoxStore first(dir.path());
        // Both stores live in one process, yet the second still fails to get the lock.
        BoxStore second(dir.path()); // another open of the lock file conflicts like another process
        auto box = openBox(first, QStringLiteral("b"));
        box->put("a", "1");
        QVERIFY_THROWS_EXCEPTION(BoxError, openBox(second, QStringLiteral("b")));
        qev::waitFor(first.close(QStringLiteral("b")));
        QVERIFY(!box->isOpen());
        // The closed box keeps taking writes in memory only, so they never reach the file.
        box->put("a", "not written"); // the closed box is memory-only
        QVERIFY(!first.find(QStringLiteral("b")));
        auto again = openBox(second, QStringLiteral("b"));
        QCOMPARE(again->value("a"), QStringLiteral("1"));
        // The first store opens it anew once the second lets go.
        qev::waitFor(second.close(QStringLiteral("b")));
        // The value read is "1", not the unwritten one.
        QCOMPARE(openBox(first, QStringLiteral("b"))->value("a"), QStringLiteral("1"));
    }

    void concurrentOpeningsShareOneBox()
    {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        auto both = [&]() -> QCoro::Task<bool> {
            // Both opens start before either is awaited, and the names differ only in case; both
            // must resolve to one object.
            auto a = store.open(QStringLiteral("b"));
            auto b = store.open(QStringLiteral("B"));
            auto first = co_await std::move(a);
            auto second = co_await std::move(b);
            co_return first.get() == second.get();
        };
        QVERIFY(qev::waitFor(both()));
    }

    void writesSurviveSigkill()
    {
        QTemporaryDir dir;
        constexpr int count = 2000;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--box-child", "write", dir.path(), "killed", QString::number(count)});
        QVERIFY(child.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 60000);
        // "written" arrives only after the store reports its writes are in the file.
        QCOMPARE(child.readLine(), QByteArray("written\n"));
        // SIGKILL allows no destructor or flush, so only what was already in the file survives.
        child.kill(); // SIGKILL: no destructor, no flush
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("killed"));
        // The kill left whole frames only, so there is nothing to recover.
        QVERIFY(box->openingNotes().isEmpty());
        QCOMPARE(box->size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(box->value(childKey(i)), childValue(i));
    }

    void sigkillWhileWritingLeavesAPrefix()
    {
        QTemporaryDir dir;
        constexpr int reported = 1000;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--box-child", "stream", dir.path(), "stream", QString::number(reported)});
        QVERIFY(child.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 60000);
        QCOMPARE(child.readLine(), QByteArray("going\n"));
        QTest::qWait(20);
        child.kill();
        QVERIFY(child.waitForFinished(60000));

        BoxStore store(dir.path());
        auto box = openBox(store, QStringLiteral("stream"));
        const qsizetype kept = box->size();
        // At least the keys reported before "going" survive.
        QVERIFY2(kept >= reported, qPrintable(QString::number(kept)));
        for (int i = 0; i < kept; ++i)
            QCOMPARE(box->value(childKey(i)), childValue(i)); // in order, nothing skipped
        // The survivors are exactly keys 0 to kept-1: no later key is present without an earlier
        // one.
        QVERIFY(!box->contains(childKey(int(kept))));
    }
};

int main(int argc, char **argv)
{
    // Child runs are told apart before any QCoreApplication exists and before the suite runs;
    // childMain builds its own application.
    if (argc >= 2 && qstrcmp(argv[1], "--box-child") == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    BoxStoreTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_box_store.moc"
