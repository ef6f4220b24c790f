#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// One open box file: the ".hive" log, its ".lock" file held locked, and the position of the
// last frame of every live key. Built by openBoxFile on a worker thread, then touched only by
// the I/O thread.
struct BoxFile
{
    struct FrameRef
    {
        qint64 offset{0};
        qint64 length{0};
    };

    QString hivePath;
    QString compactPath;
    int fd{-1};
    int lockFd{-1};
    qint64 size{0};
    QHash<QByteArray, FrameRef> index; // raw key -> its last frame
    qint64 superseded{0};              // frames in the file that a later frame of the same key replaced
    qint64 compactionBackoff{0};       // after a failed compaction, wait for this many superseded frames

    BoxFile() = default;
    BoxFile(const BoxFile &) = delete;
    BoxFile &operator=(const BoxFile &) = delete;
    ~BoxFile();

    void closeFiles();
    bool isOpen() const { return fd >= 0; }
};

// What opening a box file found.
struct OpenedBoxFile
{
    std::shared_ptr<BoxFile> file;
    // Values from `largeValueBytes` up stay UTF-8 (half the memory of their text form).
    static constexpr qsizetype largeValueBytes = 64 * 1024;

    QHash<QString, QString> values;        // text keys
    QHash<QString, QByteArray> utf8Values; // text keys with large values, as UTF-8
    QHash<quint32, QString> integerValues; // integer keys (never written by this program)
    QStringList notes;                     // console messages printed while opening
    QString error;                         // set when the box could not be opened

    // Stores a text key's value in `values` or, when large, in `utf8Values`.
    void insertText(QByteArrayView keyUtf8, QByteArrayView valueUtf8);
};

// Locks, recovers and reads the box `name` (already lower-cased and checked) in `directory`.
// Blocking: run it on a worker thread.
OpenedBoxFile openBoxFile(const QString &directory, const QString &name);

// The one thread that writes every box file, in the order the writes were made.
class BoxIoThread
{
public:
    struct Write
    {
        QByteArray rawKey;
        QString value;
        bool deleted{false};
        QByteArray utf8; // when not null, the value already in UTF-8 (then `value` is unused)
    };

    BoxIoThread();
    ~BoxIoThread(); // finishes every queued operation first
    BoxIoThread(const BoxIoThread &) = delete;
    BoxIoThread &operator=(const BoxIoThread &) = delete;

    // Appends the frames of `writes` to the file in one write. Returns at once.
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
    void appendFrames(BoxFile &file, const QList<Write> &writes);
    void compactIfDue(BoxFile &file);
    bool compact(BoxFile &file);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    std::deque<Op> m_queue;
    quint64 m_submitted{0};
    quint64 m_completed{0};
    bool m_stopping{false};
    QList<std::shared_ptr<BoxFile>> m_dirty; // written since the last sync (I/O thread only)
    std::thread m_thread;
};
