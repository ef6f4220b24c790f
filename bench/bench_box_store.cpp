// Box store figures beside a baseline measured in the same run:
//  1. opening a box whose file is mostly replaced large values (compacted as it opens): the
//     time against reading the file and computing its CRC-32, and how much the process's peak
//     memory grew against the file's size;
//  2. opening a box that holds a 50 MB value and 10k small keys, against reading the same file
//     and computing its CRC-32;
//  3. 10k saveStringData calls and a flush, against building, CRC-ing and writing the same
//     frames in one go.
// Prints its numbers; never fails on speed.
#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/wait_for.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Each benchmark uses this many small keys. The key-count checks expect smallKeys + 1 keys,
// because every large value in a benchmark sits under a single key.
constexpr int smallKeys = 10000;
// The number of timed repetitions per figure. Each figure printed for them is the middle value of
// the sorted results.
constexpr int rounds = 5;

// Takes the vector by value, so sorting leaves the caller's figures in their order. With rounds =
// 5 it returns index 2; for an even count it returns the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString smallValue(int i)
{
    // For example, i = 10 gives "10,70,130,continue-10".
    return QStringLiteral("%1,%2,%3,continue-%4").arg(i).arg(i * 7).arg(i * 13).arg(i % 97);
}

void le32(QByteArray &out, quint32 v)
{
    // Appends v lowest byte first (little-endian), so 0x01020304 becomes the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// The frames of the write benchmark, built the plain way.
QByteArray plainFrames(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    QByteArray out;
    for (const auto &[key, value] : entries) {
        const qsizetype start = out.size();
        // The length counts the whole frame: the 4-byte length field itself, the 0x01 byte and the
        // key-length byte, the key, the 0x04 byte and the 4-byte value length, the value, and the
        // 4-byte CRC. For key "list" and a 1 MiB value that is 4 + 2 + 4 + 5 + 1048576 + 4 =
        // 1048595.
        le32(out, quint32(4 + 2 + key.size() + 5 + value.size() + 4));
        out.append('\x01');
        // The key length is stored in a single byte, so only key sizes up to 255 fit this frame.
        out.append(char(key.size()));
        out.append(key);
        out.append('\x04');
        le32(out, quint32(value.size()));
        out.append(value);
        // The CRC covers the frame from its first length byte up to just before the CRC itself.
        le32(out, quint32(crc32(0L, reinterpret_cast<const Bytef *>(out.constData() + start),
                                uInt(out.size() - start))));
    }
    return out;
}

long peakKilobytes()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the process's high-water mark in kilobytes. It never falls, so a
    // difference shows only growth beyond the earlier peak.
    return usage.ru_maxrss;
}

// Runs first, while the process's peak is still its start-up's.
void benchOpeningReplaced()
{
    // The loop below runs from 0 to replaced inclusive, so it writes 201 frames under "list". The
    // last one supersedes the other 200.
    constexpr int replaced = 200;
    QTemporaryDir dir;
    {
        // Written straight to the file: through a box, compactions would be due on the way.
        QByteArray value(1 << 20, 'v');
        QFile file(dir.filePath(QStringLiteral("replaced.hive")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int n = 0; n <= replaced; ++n) {
            // The first byte cycles through the letters, so consecutive replacements differ.
            value[0] = char('a' + n % 26);
            file.write(plainFrames({{QByteArray("list"), value}}));
        }
        for (int i = 0; i < smallKeys; ++i)
            file.write(plainFrames({{QStringLiteral("key-%1").arg(i).toUtf8(), smallValue(i).toUtf8()}}));
    }
    // The QFile above went out of scope and closed before the size is taken here.
    const QString path = dir.filePath(QStringLiteral("replaced.hive"));
    const qint64 size = QFileInfo(path).size();

    QElapsedTimer timer;
    timer.start();
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // With a null buffer, zlib's crc32 returns the starting CRC value.
        uLong sum = crc32(0L, nullptr, 0);
        while (!file.atEnd()) {
            // Reading 1 MiB at a time keeps the baseline's own memory to one piece.
            const QByteArray piece = file.read(1 << 20);
            sum = crc32(sum, reinterpret_cast<const Bytef *>(piece.constData()), uInt(piece.size()));
        }
        // The volatile store keeps the CRC work from being optimised away.
        volatile uLong kept = sum;
        (void)kept;
    }
    const double baseline = timer.nsecsElapsed() / 1e6;

    // Taken after the baseline, so the pieces read there are already part of the earlier peak.
    const long before = peakKilobytes();
    BoxStore store(dir.path());
    timer.restart();
    // Only the open is timed; constructing the BoxStore happens before the restart.
    auto box = qev::waitFor(store.open(QStringLiteral("replaced")));
    const double open = timer.nsecsElapsed() / 1e6;
    const long after = peakKilobytes();
    // Expects "list" once plus the small keys, that is 10001 keys, since the replaced values share
    // one key.
    if (box->size() != smallKeys + 1)
        std::printf("  unexpected key count %lld\n", qlonglong(box->size()));
    std::printf("open box (%.1f MB file: a 1 MB value replaced %d times + %d small keys), once:\n",
                size / 1048576.0, replaced, smallKeys);
    // The file size is read again after the open, to show what the compaction left.
    std::printf("  box open (compacts)      %8.1f ms, file now %.1f MB\n", open,
                QFileInfo(path).size() / 1048576.0);
    std::printf("  read (1 MB pieces) + CRC %8.1f ms\n", baseline);
    // The growth is in kilobytes: /1024 gives MB, and *1024 turns it into bytes to compare with
    // size. For example, 51200 kB of growth on a 200 MB file prints 50.0 MB and 25.0 %.
    std::printf("  peak memory grew by      %8.1f MB (%.1f %% of the file)\n", (after - before) / 1024.0,
                100.0 * (after - before) * 1024 / size);
}

void benchOpening()
{
    QTemporaryDir dir;
    {
        // The box is written through the store's own API, and the store's scope ends before any
        // timing starts.
        BoxStore store(dir.path());
        auto box = qev::waitFor(store.open(QStringLiteral("big")));
        QString big;
        big.reserve(50 * 1024 * 1024);
        const QString line =
            QStringLiteral("{\"stream_id\":123456,\"name\":\"Channel name\",\"category_id\":\"42\"},");
        // Appends whole lines only while the total stays within 50 Mi characters, so the value
        // ends a little under that.
        while (big.size() + line.size() <= 50 * 1024 * 1024)
            big += line;
        box->put(QStringLiteral("saved-channels"), big);
        for (int i = 0; i < smallKeys; ++i)
            box->put(QStringLiteral("key-%1").arg(i), smallValue(i));
        // Flushing puts everything on disk before the file is read below.
        store.flush();
    }
    // The box named "big" is stored as big.hive in the store's directory.
    const QString path = dir.filePath(QStringLiteral("big.hive"));
    const qint64 size = QFileInfo(path).size();

    std::vector<double> opening;
    std::vector<double> baseline;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            // Unlike the first benchmark, the baseline here reads the whole file into one buffer.
            const QByteArray bytes = file.readAll();
            volatile uLong sum =
                crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
            (void)sum;
        }
        baseline.push_back(timer.nsecsElapsed() / 1e6);

        // Each round constructs a new BoxStore outside the timed span, then times only its open.
        BoxStore store(dir.path());
        timer.restart();
        auto box = qev::waitFor(store.open(QStringLiteral("big")));
        opening.push_back(timer.nsecsElapsed() / 1e6);
        if (box->size() != smallKeys + 1)
            std::printf("  unexpected key count %lld\n", qlonglong(box->size()));
    }
    const double open = median(opening);
    const double base = median(baseline);
    std::printf("open box (%.1f MB file, 50 MB value + %d small keys), median of %d:\n", size / 1048576.0,
                smallKeys, rounds);
    std::printf("  box open            %8.1f ms\n", open);
    std::printf("  read + CRC baseline %8.1f ms\n", base);
    // Above 1 means opening the box took longer than reading the file and computing its CRC.
    std::printf("  ratio               %8.2f x\n", open / base);
}

void benchWriting()
{
    std::vector<double> calls;
    std::vector<double> total;
    std::vector<double> baseline;
    QList<std::pair<QByteArray, QByteArray>> utf8Entries;
    for (int i = 0; i < smallKeys; ++i)
        utf8Entries.append({QStringLiteral("key-%1").arg(i).toUtf8(), smallValue(i).toUtf8()});

    for (int round = 0; round < rounds; ++round) {
        // Each round gets its own fixture and storage named "bench", whose box file is looked up
        // below as qev-bench.hive in the fixture's data directory.
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("bench")));
        QList<std::pair<QString, QString>> entries;
        for (int i = 0; i < smallKeys; ++i)
            entries.append({QStringLiteral("key-%1").arg(i), smallValue(i)});

        QElapsedTimer timer;
        timer.start();
        for (const auto &[key, value] : entries)
            storage.saveStringData(key, value);
        // This covers only the time the callers spend in saveStringData. The same timer keeps
        // running through the flush, so total includes these calls.
        calls.push_back(timer.nsecsElapsed() / 1e6);
        storage.flush();
        total.push_back(timer.nsecsElapsed() / 1e6);

        // Baseline: the same frames from the same texts, one write and one sync.
        const QString path = fixture.dataDirectory() + QStringLiteral("/baseline.bin");
        // The baseline starts from the same QStrings, so it pays for UTF-8 conversion, framing,
        // CRC, one write and one fdatasync.
        timer.restart();
        QList<std::pair<QByteArray, QByteArray>> converted;
        converted.reserve(entries.size());
        for (const auto &[key, value] : entries)
            converted.append({key.toUtf8(), value.toUtf8()});
        const QByteArray frames = plainFrames(converted);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A single write call; a short count is only reported.
        if (::write(fd, frames.constData(), size_t(frames.size())) != frames.size())
            std::printf("  short baseline write\n");
        ::fdatasync(fd);
        ::close(fd);
        baseline.push_back(timer.nsecsElapsed() / 1e6);

        const qint64 boxSize = QFileInfo(fixture.dataDirectory() + QStringLiteral("/qev-bench.hive")).size();
        // The sizes match when the box wrote exactly the same frames as the baseline; a line is
        // printed only when they differ.
        if (boxSize != frames.size())
            std::printf("  box file %lld bytes, baseline %lld bytes\n", boxSize, qlonglong(frames.size()));
    }
    std::printf("%d saveStringData calls + flush, median of %d:\n", smallKeys, rounds);
    // Milliseconds * 1000 / 10000 calls gives microseconds per call.
    std::printf("  calls (caller's time)    %8.2f ms (%.2f us per call)\n", median(calls),
                median(calls) * 1000 / smallKeys);
    std::printf("  calls + flush            %8.2f ms\n", median(total));
    std::printf("  encode+CRC+write baseline %7.2f ms\n", median(baseline));
    std::printf("  ratio (calls + flush)    %8.2f x\n", median(total) / median(baseline));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Runs first so its peak-memory reading is not already raised by the 50 MB value that
    // benchOpening builds.
    benchOpeningReplaced();
    benchOpening();
    benchWriting();
    return 0;
}
