#include "repositories/storage/box_file.h"

#include "repositories/storage/box_frame.h"
#include "repositories/storage/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr auto recoveringMessage = "Recovering corrupted box.";
constexpr auto restoringMessage = "Restoring compacted file.";

// Logging is switched off in the program, so these go straight to the console.
void printNote(QStringList &notes, const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    notes.append(QString::fromLatin1(message));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool readAllAt(int fd, char *data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size_t(size - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(fd, data + done, size_t(size - done), offset + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// Writes the pieces one after the other from `offset`, in one system call when the kernel
// takes them all at once.
bool writeAllAt(int fd, QList<QByteArrayView> pieces, qint64 offset)
{
    std::vector<iovec> vectors;
    for (const QByteArrayView piece : std::as_const(pieces))
        if (!piece.isEmpty())
            vectors.push_back({const_cast<char *>(piece.data()), size_t(piece.size())});
    size_t first = 0;
    while (first < vectors.size()) {
        const int count = int(std::min<size_t>(vectors.size() - first, IOV_MAX));
        const ssize_t put = ::pwritev(fd, vectors.data() + first, count, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = EIO; // no progress and no reason: never loop on it
        if (put <= 0)
            return false;
        offset += put;
        // Past the pieces written whole, into the one written in part.
        size_t left = size_t(put);
        while (first < vectors.size() && left >= vectors[first].iov_len)
            left -= vectors[first++].iov_len;
        if (left > 0) {
            vectors[first].iov_base = static_cast<char *>(vectors[first].iov_base) + left;
            vectors[first].iov_len -= left;
        }
    }
    return true;
}

void syncDirectory(const QString &directory)
{
    const int dir = ::open(native(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool exists(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}

// Rewrites the file with its live frames when more of it is dead than BoxFile allows.
void compactIfDue(BoxFile &file);

} // namespace

BoxFile::~BoxFile()
{
    closeFiles();
}

void BoxFile::closeFiles()
{
    if (fd >= 0)
        ::close(fd);
    if (lockFd >= 0)
        ::close(lockFd); // releases the lock
    fd = -1;
    lockFd = -1;
}

QString BoxFile::writeError() const
{
    std::lock_guard lock(m_statusLock);
    return m_writeError;
}

void BoxFile::setWriteError(const QString &error)
{
    std::lock_guard lock(m_statusLock);
    m_writeError = error;
}

BoxFileReader::~BoxFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void BoxFileReader::replaceDescriptor(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

std::optional<QByteArray> BoxFileReader::read(const LargeValue &value, QByteArrayView rawKey,
                                              QString *error) const
{
    auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = QStringLiteral("cannot read the value of \"%1\" from %2: %3")
                         .arg(QString::fromUtf8(rawKey.sliced(1)), m_path, why);
        return std::nullopt;
    };
    // Held through the read, so that a compaction cannot close the descriptor or move the
    // frame in between.
    std::shared_lock lock(m_lock);
    if (!value.pending.isNull())
        return value.pending;
    if (value.offset < 0 || m_fd < 0)
        return fail(QStringLiteral("it is no longer in the file"));

    // The frame is read in three parts, the value straight into the buffer that is returned;
    // its own length, key and checksum prove that it is still the frame written for this key.
    const bool textKey = quint8(rawKey.at(0)) == boxframe::textKeyKind;
    const qsizetype headerBytes = 4 + 1 + (textKey ? 1 : 0) + (rawKey.size() - 1) + 1 + 4;
    const qint64 valueBytes = value.length - headerBytes - 4;
    if (valueBytes < 0)
        return fail(QStringLiteral("its frame is too short"));
    QByteArray header(headerBytes, Qt::Uninitialized);
    QByteArray utf8(valueBytes, Qt::Uninitialized);
    char checksum[4];
    if (!readAllAt(m_fd, header.data(), headerBytes, value.offset) ||
        !readAllAt(m_fd, utf8.data(), valueBytes, value.offset + headerBytes) ||
        !readAllAt(m_fd, checksum, 4, value.offset + headerBytes + valueBytes))
        return fail(QStringLiteral("the file ends before its frame"));

    QByteArray expected;
    expected.reserve(headerBytes);
    char u32[4];
    qToLittleEndian(quint32(value.length), u32);
    expected.append(u32, 4);
    expected.append(rawKey.at(0));
    if (textKey)
        expected.append(char(quint8(rawKey.size() - 1)));
    expected.append(rawKey.sliced(1));
    expected.append(char(boxframe::textValueType));
    qToLittleEndian(quint32(valueBytes), u32);
    expected.append(u32, 4);
    if (header != expected)
        return fail(QStringLiteral("its frame was overwritten"));
    if (boxframe::crc(utf8, boxframe::crc(header)) != qFromLittleEndian<quint32>(checksum))
        return fail(QStringLiteral("it does not match its checksum"));
    return utf8;
}

void OpenedBoxFile::insertText(QByteArrayView keyUtf8, qint64 valueSize, QByteArrayView valueUtf8,
                               BoxFile::FrameRef &ref)
{
    const QString key = QString::fromUtf8(keyUtf8);
    if (valueSize >= largeValueBytes) {
        values.remove(key);
        ref.large = std::make_shared<LargeValue>();
        ref.large->offset = ref.offset;
        ref.large->length = ref.length;
        largeValues.insert(key, ref.large);
    } else {
        ref.large.reset();
        largeValues.remove(key);
        values.insert(key, QString::fromUtf8(valueUtf8));
    }
}

OpenedBoxFile openBoxFile(const QString &directory, const QString &name)
{
    OpenedBoxFile opened;
    auto file = std::make_shared<BoxFile>();
    const QDir dir(directory);
    file->hivePath = dir.filePath(name + QStringLiteral(".hive"));
    file->compactPath = dir.filePath(name + QStringLiteral(".hivec"));
    const QString lockPath = dir.filePath(name + QStringLiteral(".lock"));

    file->lockFd = ::open(native(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, DataFolder::fileMode);
    if (file->lockFd < 0) {
        opened.error = QStringLiteral("cannot create the lock file %1: %2").arg(lockPath, systemError(errno));
        return opened;
    }
    // A lock held by another process means that process owns the box; writing beside it would
    // interleave two logs in one file.
    while (::flock(file->lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        opened.error = errno == EWOULDBLOCK
                           ? QStringLiteral("the box %1 is in use by another process (%2 is locked)")
                                 .arg(file->hivePath, lockPath)
                           : QStringLiteral("cannot lock %1: %2").arg(lockPath, systemError(errno));
        return opened;
    }

    // A compacted copy beside its original was not finished: the original is whole. Without the
    // original, the rename that completes a compaction was interrupted: the copy is whole.
    const QByteArray hive = native(file->hivePath);
    const QByteArray compact = native(file->compactPath);
    if (exists(compact)) {
        if (exists(hive)) {
            ::unlink(compact.constData());
        } else if (::rename(compact.constData(), hive.constData()) == 0) {
            printNote(opened.notes, restoringMessage);
        } else {
            opened.error = QStringLiteral("cannot restore %1 from %2: %3")
                               .arg(file->hivePath, file->compactPath, systemError(errno));
            return opened;
        }
    }

    file->fd = ::open(hive.constData(), O_RDWR | O_CREAT | O_CLOEXEC, DataFolder::fileMode);
    if (file->fd < 0) {
        opened.error = QStringLiteral("cannot open %1: %2").arg(file->hivePath, systemError(errno));
        return opened;
    }
    struct stat info;
    if (::fstat(file->fd, &info) != 0) {
        opened.error = QStringLiteral("cannot read %1: %2").arg(file->hivePath, systemError(errno));
        return opened;
    }
    const int fd = file->fd;
    // Frames come from the file in pieces; a large value is checked against its checksum there
    // and never held.
    auto fromFile = [fd](qint64 from) {
        return [fd, from](qint64 offset, char *into, qint64 bytes) {
            return readAllAt(fd, into, bytes, from + offset);
        };
    };

    bool lossyKeys = false;
    const boxframe::ParseResult parsed = boxframe::scan(
        fromFile(0), info.st_size, OpenedBoxFile::largeValueBytes, [&](const boxframe::Frame &frame) {
            if (frame.keyKind == boxframe::textKeyKind && !frame.key.isValidUtf8())
                lossyKeys = true;
            QByteArray rawKey = frame.rawKey();
            if (const auto previous = file->index.constFind(rawKey); previous != file->index.constEnd())
                file->liveBytes -= previous->length;
            if (frame.deleted) {
                file->index.remove(rawKey);
                if (frame.keyKind == boxframe::textKeyKind) {
                    const QString key = QString::fromUtf8(frame.key);
                    opened.values.remove(key);
                    opened.largeValues.remove(key);
                } else
                    opened.integerValues.remove(frame.integerKey());
                return;
            }
            BoxFile::FrameRef ref{frame.offset, frame.length, nullptr};
            if (frame.keyKind == boxframe::textKeyKind)
                opened.insertText(frame.key, frame.valueSize, frame.value, ref);
            else
                opened.integerValues.insert(frame.integerKey(), QString::fromUtf8(frame.value));
            file->index.insert(std::move(rawKey), std::move(ref));
            file->liveBytes += frame.length;
        });
    if (parsed.unreadable) {
        // Nothing is cut from a file that could not be read to its end.
        opened.error = QStringLiteral("cannot read %1: %2").arg(file->hivePath, systemError(errno));
        return opened;
    }
    if (lossyKeys) {
        // Keys that are not UTF-8 can read as one text, so a deletion of one hides another that
        // is still live. The values are then those of the live frames in file order, as a
        // compaction keeps them.
        QList<BoxFile::FrameRef *> live;
        live.reserve(file->index.size());
        for (auto it = file->index.begin(); it != file->index.end(); ++it)
            live.append(&it.value());
        std::sort(live.begin(), live.end(),
                  [](const auto *a, const auto *b) { return a->offset < b->offset; });
        opened.values.clear();
        opened.largeValues.clear();
        opened.integerValues.clear();
        for (BoxFile::FrameRef *ref : std::as_const(live)) {
            const boxframe::ParseResult again = boxframe::scan(
                fromFile(ref->offset), ref->length, OpenedBoxFile::largeValueBytes,
                [&](const boxframe::Frame &frame) {
                    if (frame.keyKind == boxframe::textKeyKind)
                        opened.insertText(frame.key, frame.valueSize, frame.value, *ref);
                    else
                        opened.integerValues.insert(frame.integerKey(), QString::fromUtf8(frame.value));
                });
            if (again.unreadable || again.goodLength != ref->length) {
                opened.error = QStringLiteral("cannot read %1: %2").arg(file->hivePath, systemError(errno));
                return opened;
            }
        }
    }
    file->size = parsed.goodLength;
    if (parsed.corrupted) {
        printNote(opened.notes, recoveringMessage);
        if (::ftruncate(file->fd, parsed.goodLength) != 0) {
            opened.error = QStringLiteral("cannot cut the damaged end of %1: %2")
                               .arg(file->hivePath, systemError(errno));
            return opened;
        }
        ::fdatasync(file->fd);
    }
    const int readFd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
    if (readFd < 0) {
        opened.error = QStringLiteral("cannot open %1: %2").arg(file->hivePath, systemError(errno));
        return opened;
    }
    file->reader = std::make_shared<BoxFileReader>(file->hivePath, readFd);
    // A file left mostly dead (many replaced large values, say) is not carried through the run;
    // when the copy cannot be made the box opens as it is and tries again later.
    compactIfDue(*file);
    opened.file = std::move(file);
    return opened;
}

BoxIoThread::BoxIoThread(StatusHandler onStatus)
    : m_onStatus(std::move(onStatus)), m_thread([this] { run(); })
{}

BoxIoThread::~BoxIoThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

quint64 BoxIoThread::enqueue(Op op)
{
    quint64 sequence = 0;
    {
        std::lock_guard lock(m_mutex);
        sequence = ++m_submitted;
        op.sequence = sequence;
        m_queue.push_back(std::move(op));
    }
    m_wake.notify_one();
    return sequence;
}

void BoxIoThread::append(const std::shared_ptr<BoxFile> &file, QList<Write> writes)
{
    {
        // Writes queued back to back for one file go out in a single write.
        std::lock_guard lock(m_mutex);
        if (!m_queue.empty() && m_queue.back().kind == Op::Kind::append && m_queue.back().file == file) {
            m_queue.back().writes.append(std::move(writes));
            m_queue.back().sequence = ++m_submitted;
            return;
        }
    }
    Op op;
    op.kind = Op::Kind::append;
    op.file = file;
    op.writes = std::move(writes);
    enqueue(std::move(op));
}

QFuture<void> BoxIoThread::clear(const std::shared_ptr<BoxFile> &file)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    enqueue({Op::Kind::clear, file, {}, promise});
    return future;
}

QFuture<void> BoxIoThread::close(const std::shared_ptr<BoxFile> &file)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    enqueue({Op::Kind::close, file, {}, promise});
    return future;
}

void BoxIoThread::flush()
{
    const quint64 sequence = enqueue({Op::Kind::sync, nullptr, {}, nullptr});
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [&] { return m_completed >= sequence; });
}

bool BoxIoThread::isIdle()
{
    std::lock_guard lock(m_mutex);
    return m_completed >= m_submitted;
}

void BoxIoThread::run()
{
    for (;;) {
        std::deque<Op> batch;
        {
            std::unique_lock lock(m_mutex);
            const auto woken = [&] { return m_stopping || !m_queue.empty(); };
            // Unwritten changes are tried again now and then, also when nothing else comes.
            if (m_failing.isEmpty()) {
                m_wake.wait(lock, woken);
            } else if (!m_wake.wait_for(lock, retryInterval, woken)) {
                lock.unlock();
                retryFailing();
                continue;
            }
            if (m_queue.empty())
                break; // stopping, and nothing left to write
            batch.swap(m_queue);
        }
        for (Op &op : batch) {
            process(op);
            {
                std::lock_guard lock(m_mutex);
                m_completed = std::max(m_completed, op.sequence);
            }
            m_progress.notify_all();
        }
    }
    retryFailing();
    for (const auto &file : std::as_const(m_dirty))
        if (file->isOpen())
            ::fdatasync(file->fd);
    m_dirty.clear();
}

void BoxIoThread::retryFailing()
{
    const QList<std::shared_ptr<BoxFile>> failing = m_failing;
    for (const auto &file : failing)
        writeOut(file, {});
}

namespace {

// The last change of every key, in the order of those last changes: a later frame of a key
// replaces every earlier one, so nothing else needs to reach the file.
QList<BoxWrite> lastPerKey(QList<BoxWrite> writes)
{
    QHash<QByteArray, qsizetype> last;
    for (qsizetype i = 0; i < writes.size(); ++i)
        last.insert(writes.at(i).rawKey, i);
    if (last.size() == writes.size())
        return writes;
    QList<BoxWrite> kept;
    kept.reserve(last.size());
    for (qsizetype i = 0; i < writes.size(); ++i)
        if (last.value(writes.at(i).rawKey) == i)
            kept.append(std::move(writes[i]));
    return kept;
}

} // namespace

void BoxIoThread::writeOut(const std::shared_ptr<BoxFile> &file, QList<Write> writes)
{
    if (!file->isOpen())
        return;
    QList<Write> all = std::exchange(file->unwritten, {});
    all.append(std::move(writes));
    if (all.isEmpty() && !file->clearPending)
        return;
    QString reason;
    bool written = !file->clearPending || emptyFile(*file, &reason);
    if (written)
        file->clearPending = false;
    if (written && !all.isEmpty())
        written = appendFrames(*file, all, &reason);
    if (written) {
        if (!m_dirty.contains(file))
            m_dirty.append(file);
        if (m_failing.removeAll(file) > 0) {
            file->setWriteError({});
            if (m_onStatus)
                m_onStatus(file, {});
        }
        return;
    }
    // The box keeps every value in memory; the changes wait here for the next write that works.
    file->unwritten = lastPerKey(std::move(all));
    file->setWriteError(QStringLiteral("cannot write to %1: %2").arg(file->hivePath, reason));
    if (!m_failing.contains(file)) {
        m_failing.append(file);
        if (m_onStatus)
            m_onStatus(file, reason);
    }
}

bool BoxIoThread::emptyFile(BoxFile &file, QString *reason)
{
    if (::ftruncate(file.fd, 0) != 0) {
        *reason = systemError(errno);
        return false;
    }
    file.tailUnknown = false;
    file.size = 0;
    {
        // A large value that a worker still holds must not be read from bytes written later.
        const auto lock = file.reader->lockForUpdate();
        for (const BoxFile::FrameRef &ref : std::as_const(file.index))
            if (ref.large)
                ref.large->offset = -1;
    }
    file.index.clear();
    file.liveBytes = 0;
    file.compactionBackoff = 0;
    return true;
}

void BoxIoThread::process(Op &op)
{
    switch (op.kind) {
    case Op::Kind::append:
        writeOut(op.file, std::move(op.writes));
        break;
    case Op::Kind::clear:
        // Changes made before the clear are gone with it; the clear itself waits like a change
        // when the file cannot be cut.
        op.file->unwritten.clear();
        op.file->clearPending = true;
        writeOut(op.file, {});
        break;
    case Op::Kind::close:
        writeOut(op.file, {});
        if (!op.file->unwritten.isEmpty() || op.file->clearPending) {
            // Logging is switched off in the program; like the opening notes, this goes to the
            // console.
            std::fprintf(stderr, "%s: %lld changes are lost\n", qPrintable(op.file->writeError()),
                         static_cast<long long>(op.file->unwritten.size() + (op.file->clearPending ? 1 : 0)));
            std::fflush(stderr);
            op.file->unwritten.clear();
            op.file->clearPending = false;
        }
        if (op.file->isOpen())
            ::fdatasync(op.file->fd);
        op.file->closeFiles();
        m_dirty.removeAll(op.file);
        m_failing.removeAll(op.file);
        break;
    case Op::Kind::sync:
        retryFailing();
        for (const auto &file : std::as_const(m_dirty))
            if (file->isOpen())
                ::fdatasync(file->fd);
        m_dirty.clear();
        break;
    }
    if (op.done)
        op.done->finish();
}

bool BoxIoThread::appendFrames(BoxFile &file, const QList<Write> &writes, QString *reason)
{
    // One write of every frame; a large value goes from its own bytes, between its frame's head
    // and tail, and is never copied into a frame.
    QByteArray small;         // the frames of small values, and the heads and tails of large ones
    QList<QByteArray> values; // the large values, kept referenced until written
    struct Piece
    {
        qsizetype smallFrom;
        qsizetype smallTo;
        qsizetype value{-1}; // index in `values`, written after small[smallFrom, smallTo)
    };
    QList<Piece> pieces;
    QList<qint64> lengths;
    lengths.reserve(writes.size());
    qsizetype smallFrom = 0;
    for (const Write &write : writes) {
        const qsizetype before = small.size();
        if (write.deleted) {
            boxframe::appendFrame(small, write.rawKey, nullptr);
        } else {
            const QByteArray utf8 = write.utf8.isNull() ? write.value.toUtf8() : write.utf8;
            if (write.large) {
                const QByteArray head = boxframe::valueFrameHead(write.rawKey, utf8.size());
                small.append(head);
                pieces.append({smallFrom, small.size(), values.size()});
                values.append(utf8);
                smallFrom = small.size(); // the tail starts the next piece
                small.append(boxframe::valueFrameTail(head, utf8));
                lengths.append(head.size() + utf8.size() + 4);
                continue;
            }
            const QByteArrayView view(utf8);
            boxframe::appendFrame(small, write.rawKey, &view);
        }
        lengths.append(small.size() - before);
    }
    pieces.append({smallFrom, small.size()});
    QList<QByteArrayView> views;
    for (const Piece &piece : std::as_const(pieces)) {
        views.append(QByteArrayView(small).sliced(piece.smallFrom, piece.smallTo - piece.smallFrom));
        if (piece.value >= 0)
            views.append(values.at(piece.value));
    }
    if (!writeAllAt(file.fd, views, file.size)) {
        *reason = systemError(errno);
        // Never leave half a frame behind: the next opening would cut every later frame. When
        // even the cut fails, the next write goes over what is left (the file and its lock stay
        // open: the changes are written again later).
        file.tailUnknown = ::ftruncate(file.fd, file.size) != 0;
        return false;
    }
    qint64 offset = file.size;
    // From here on the large values are read from the file, and their bytes are let go.
    auto lock = file.reader->lockForUpdate();
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const Write &write = writes.at(i);
        if (const auto previous = file.index.constFind(write.rawKey); previous != file.index.constEnd())
            file.liveBytes -= previous->length;
        if (write.deleted) {
            file.index.remove(write.rawKey);
        } else {
            if (write.large) {
                write.large->offset = offset;
                write.large->length = lengths.at(i);
                write.large->pending = QByteArray();
            }
            file.index.insert(write.rawKey, {offset, lengths.at(i), write.large});
            file.liveBytes += lengths.at(i);
        }
        offset += lengths.at(i);
    }
    file.size = offset;
    lock.unlock();
    // Bytes of an earlier failed write after these frames would read as damage at the next
    // opening (and be cut there); gone now if the disk allows.
    if (file.tailUnknown && ::ftruncate(file.fd, file.size) == 0)
        file.tailUnknown = false;
    compactIfDue(file);
    return true;
}

namespace {

bool compact(BoxFile &file)
{
    QList<std::pair<QByteArray, BoxFile::FrameRef>> live;
    live.reserve(file.index.size());
    for (auto it = file.index.cbegin(); it != file.index.cend(); ++it)
        live.append({it.key(), it.value()});
    std::sort(live.begin(), live.end(),
              [](const auto &a, const auto &b) { return a.second.offset < b.second.offset; });

    const QByteArray compactPath = native(file.compactPath);
    const int out =
        ::open(compactPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, DataFolder::fileMode);
    if (out < 0)
        return false;
    int readFd = -1;
    auto abandon = [&] {
        ::close(out);
        if (readFd >= 0)
            ::close(readFd);
        ::unlink(compactPath.constData());
        return false;
    };

    // Frames are copied as they are, in file order, a few megabytes at a time; a frame larger
    // than that goes through in pieces, so no large value is ever held whole.
    constexpr qint64 chunk = 4 << 20;
    QByteArray buffer;
    qint64 written = 0;
    QHash<QByteArray, BoxFile::FrameRef> index;
    index.reserve(live.size());
    auto drain = [&] {
        if (buffer.isEmpty())
            return true;
        if (!writeAllAt(out, buffer.constData(), buffer.size(), written))
            return false;
        written += buffer.size();
        buffer.clear();
        return true;
    };
    for (const auto &[rawKey, ref] : live) {
        if (buffer.size() + ref.length > chunk) {
            if (!drain())
                return abandon();
        }
        const qint64 at = written + buffer.size();
        if (ref.length > chunk) {
            buffer.resize(chunk);
            for (qint64 done = 0; done < ref.length; done += chunk) {
                const qint64 piece = std::min(chunk, ref.length - done);
                if (!readAllAt(file.fd, buffer.data(), piece, ref.offset + done) ||
                    !writeAllAt(out, buffer.constData(), piece, written + done))
                    return abandon();
            }
            written += ref.length;
            buffer.clear();
        } else {
            const qsizetype start = buffer.size();
            buffer.resize(start + ref.length);
            if (!readAllAt(file.fd, buffer.data() + start, ref.length, ref.offset))
                return abandon();
        }
        index.insert(rawKey, {at, ref.length, ref.large});
    }
    if (!drain() || ::fsync(out) != 0)
        return abandon();
    readFd = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
    if (readFd < 0)
        return abandon();
    if (::rename(compactPath.constData(), native(file.hivePath).constData()) != 0)
        return abandon();
    syncDirectory(QFileInfo(file.hivePath).absolutePath());

    ::close(file.fd);
    file.fd = out;
    file.size = written;
    file.tailUnknown = false;
    {
        // Readers see either the old file with the old places or the new file with the new ones.
        const auto lock = file.reader->lockForUpdate();
        for (const BoxFile::FrameRef &ref : std::as_const(index)) {
            if (ref.large) {
                ref.large->offset = ref.offset;
                ref.large->length = ref.length;
            }
        }
        file.reader->replaceDescriptor(readFd);
    }
    file.index = std::move(index);
    file.liveBytes = written;
    file.compactionBackoff = 0;
    return true;
}

void compactIfDue(BoxFile &file)
{
    if (!file.compactionDue())
        return;
    if (!compact(file))
        file.compactionBackoff = file.deadBytes() * 2;
}

} // namespace
