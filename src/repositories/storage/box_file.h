#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

// A value from OpenedBoxFile::largeValueBytes up. It is held in memory only until the I/O thread
// has written its frame; from then on only the place of that frame is kept, and the value is
// read from the file when asked for. A compaction moves the place. Shared by the box that reads
// the value and the index of its file; every field is guarded by the file's BoxFileReader.
struct LargeValue
{
    QByteArray pending; // the value, until its frame is in the file
    qint64 offset{-1};  // the frame, once written (-1: not in the file, or no longer)
    qint64 length{0};
};

// Reads large values from a box file on any thread, while the I/O thread appends to it,
// compacts it or closes it. It reads through a descriptor of its own, so a box keeps reading
// the values it held after its file was closed.
class BoxFileReader
{
public:
    BoxFileReader(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~BoxFileReader();
    BoxFileReader(const BoxFileReader &) = delete;
    BoxFileReader &operator=(const BoxFileReader &) = delete;

    // The value stored under `rawKey`, or nothing (with the reason) when its frame no longer
    // holds that key or fails its checksum: the file was changed behind the box's back.
    std::optional<QByteArray> read(const LargeValue &value, QByteArrayView rawKey, QString *error) const;

    // For the I/O thread: places change, and the descriptor is replaced, only under this lock.
    std::unique_lock<std::shared_mutex> lockForUpdate() { return std::unique_lock(m_lock); }
    // Takes over `fd` (under lockForUpdate) and closes the one read so far.
    void replaceDescriptor(int fd);

private:
    const QString m_path;
    mutable std::shared_mutex m_lock;
    int m_fd{-1};
};

// One change of a key for the box file: its new value or its deletion.
struct BoxWrite
{
    QByteArray rawKey;
    QString value;
    bool deleted{false};
    QByteArray utf8; // when not null, the value already in UTF-8 (then `value` is unused)
    // A large value (its bytes in `utf8`): once written, it keeps only its place.
    std::shared_ptr<LargeValue> large;
};

// One open box file: the ".hive" log, its ".lock" file held locked, and the position of the
// last frame of every live key. Built by openBoxFile on a worker thread, then touched only by
// the I/O thread (but for its write status).
struct BoxFile
{
    struct FrameRef
    {
        qint64 offset{0};
        qint64 length{0};
        std::shared_ptr<LargeValue> large; // set when the frame holds a large text value
    };

    QString hivePath;
    QString compactPath;
    int fd{-1};
    int lockFd{-1};
    qint64 size{0};
    QHash<QByteArray, FrameRef> index; // raw key -> its last frame
    qint64 liveBytes{0};               // the bytes of the live keys' last frames; the rest of `size` is dead
    qint64 compactionBackoff{0};       // after a failed compaction, wait for this many dead bytes
    std::shared_ptr<BoxFileReader> reader;
    // Changes that could not be written (a full disk, an input/output error), oldest first and
    // one per key, written before any later change as soon as a write succeeds again.
    QList<BoxWrite> unwritten;
    // A failed write that could not be cut back may have left bytes after `size`; the next
    // write goes over them.
    bool tailUnknown{false};
    // The box was cleared and the file could not be emptied yet: it is, before the next write.
    bool clearPending{false};

    BoxFile() = default;
    BoxFile(const BoxFile &) = delete;
    BoxFile &operator=(const BoxFile &) = delete;
    ~BoxFile();

    // Dead bytes are those of frames that a later frame of their key replaced, and of deletions.
    // Compacting copies the live bytes, so it waits until more bytes are dead than live (each
    // compaction then copies no more than was written since the one before) and at least
    // compactionFloorBytes are dead (a small box is not rewritten for a few bytes).
    static constexpr qint64 compactionFloorBytes = 64 * 1024;
    qint64 deadBytes() const { return size - liveBytes; }
    bool compactionDue() const
    {
        const qint64 dead = deadBytes();
        return dead >= compactionFloorBytes && dead > liveBytes && dead >= compactionBackoff;
    }

    // Closes the data file and then releases the lock: only the box's close does, so that no
    // other process takes the box while this one still holds unwritten changes.
    void closeFiles();
    bool isOpen() const { return fd >= 0; }

    // Why the last write failed; empty while writes succeed. Any thread.
    QString writeError() const;
    void setWriteError(const QString &error);

private:
    mutable std::mutex m_statusLock;
    QString m_writeError;
};

// What opening a box file found.
struct OpenedBoxFile
{
    std::shared_ptr<BoxFile> file;
    // Values from `largeValueBytes` UTF-8 bytes up are read from the file when asked for.
    static constexpr qsizetype largeValueBytes = 64 * 1024;

    QHash<QString, QString> values;                          // text keys
    QHash<QString, std::shared_ptr<LargeValue>> largeValues; // text keys with large values
    QHash<quint32, QString> integerValues;                   // integer keys (never written by this program)
    QStringList notes;                                       // console messages printed while opening
    QString error;                                           // set when the box could not be opened

    // Stores a text key's value in `values` or, when large, its place in `largeValues` (and in
    // `ref`, the key's entry of the index). `valueUtf8` is read only for a small value.
    void insertText(QByteArrayView keyUtf8, qint64 valueSize, QByteArrayView valueUtf8,
                    BoxFile::FrameRef &ref);
};

// Locks, recovers and reads the box `name` (already lower-cased and checked) in `directory`, and
// compacts it when it is due. The file is read frame after frame, large values never into
// memory, so what opening holds is the box's small values and the places of its large ones,
// however long the file. Blocking: run it on a worker thread.
OpenedBoxFile openBoxFile(const QString &directory, const QString &name);

// The one thread that writes every box file, in the order the writes were made.
class BoxIoThread
{
public:
    using Write = BoxWrite;
    // Told on the I/O thread when the writes of a file start to fail (with the reason, as the
    // system gives it) and when they succeed again (an empty reason).
    using StatusHandler = std::function<void(const std::shared_ptr<BoxFile> &file, const QString &reason)>;
    // How long unwritten changes wait before they are tried again when nothing else is written.
    static constexpr std::chrono::milliseconds retryInterval{2000};

    explicit BoxIoThread(StatusHandler onStatus = {});
    ~BoxIoThread(); // finishes every queued operation first
    BoxIoThread(const BoxIoThread &) = delete;
    BoxIoThread &operator=(const BoxIoThread &) = delete;

    // Appends the frames of `writes` to the file in one write (large values written from their
    // own bytes). Returns at once.
    void append(const std::shared_ptr<BoxFile> &file, QList<Write> writes);
    // Empties the file; the future finishes when it is empty on disk.
    QFuture<void> clear(const std::shared_ptr<BoxFile> &file);
    // Writes what is queued for the file, then closes it and releases its lock.
    QFuture<void> close(const std::shared_ptr<BoxFile> &file);
    // Blocks until everything queued so far is written and synced to the disk.
    void flush();
    // True when everything queued so far has been handed to the kernel.
    bool isIdle();

private:
    struct Op
    {
        enum class Kind { append, clear, close, sync };
        Kind kind{Kind::append};
        std::shared_ptr<BoxFile> file;
        QList<Write> writes;
        std::shared_ptr<QPromise<void>> done;
        quint64 sequence{0};
    };

    quint64 enqueue(Op op);
    void run();
    void process(Op &op);
    // Writes the file's unwritten changes and then `writes`; what fails is kept for later.
    void writeOut(const std::shared_ptr<BoxFile> &file, QList<Write> writes);
    void retryFailing();
    // Cuts the file to nothing; false, with the system's reason, when it cannot.
    bool emptyFile(BoxFile &file, QString *reason);
    // False, with the system's reason, when the frames could not be written.
    bool appendFrames(BoxFile &file, const QList<Write> &writes, QString *reason);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    std::deque<Op> m_queue;
    quint64 m_submitted{0};
    quint64 m_completed{0};
    bool m_stopping{false};
    QList<std::shared_ptr<BoxFile>> m_dirty;   // written since the last sync (I/O thread only)
    QList<std::shared_ptr<BoxFile>> m_failing; // holding unwritten changes (I/O thread only)
    StatusHandler m_onStatus;
    std::thread m_thread;
};
