#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

struct BoxFile;
class BoxFileReader;
class BoxIoThread;
struct LargeValue;

// Why a box could not be opened; the message names the box file or the refused name.
class BoxError : public std::runtime_error
{
public:
    explicit BoxError(const QString &message);
};

// One value of a box, taken on the box's thread and read later on any thread: a large value is
// read from the box file only then.
class BoxValue
{
public:
    BoxValue() = default;

    // Absent or "" (known without reading the file).
    bool isEmpty() const { return !m_large && m_utf8.isEmpty(); }
    // The value in UTF-8 (empty when absent), or nothing, with the reason in `error`, when a
    // large value no longer reads back as it was written (its file was changed behind the
    // box's back). Blocks on the file for a large value.
    std::optional<QByteArray> read(QString *error = nullptr) const;

private:
    friend class Box;
    QByteArray m_utf8;
    std::shared_ptr<LargeValue> m_large;
    std::shared_ptr<BoxFileReader> m_reader;
    QByteArray m_rawKey;
};

// A named persistent map from text keys to text values, written through to its box file.
// Values are held in memory, except large ones (from 64 KiB of UTF-8): once written, only their
// place in the file is kept, and they are read from the file when asked for.
//
// Durability: every write changes the map at once and is handed to the store's I/O thread in
// the same call; that thread appends it with write(2) as soon as it wakes (normally well
// under a millisecond), in the order the writes were made. From then on the bytes are the
// kernel's, so killing the process (even with SIGKILL) loses nothing. `BoxStore::flush()`
// waits until every write made before it has been written and synced to the disk; it is
// called on quit and when the store is destroyed. A crash of the whole machine may lose
// writes made since the last flush; the box then opens with its last complete frame.
//
// A box that is not attached to a file (before opening, or after it was closed) keeps its
// values in memory only.
class Box
{
public:
    using Entry = std::pair<QString, QString>;

    ~Box();
    Box(const Box &) = delete;
    // A box that is not attached to a file.
    static std::shared_ptr<Box> memoryOnly(const QString &name);
    Box &operator=(const Box &) = delete;

    QString name() const { return m_name; }
    // Attached to its file (opened and not closed).
    bool isOpen() const { return m_file != nullptr; }
    // Why the box's changes do not reach its file (a full disk, say), empty while they do. The
    // values stay in memory meanwhile, and the changes are written again, in order, as soon as
    // a write succeeds (with the next change, a flush, or every few seconds).
    QString writeError() const;
    // Console notes of the opening ("Recovering corrupted box.", "Restoring compacted file.").
    QStringList openingNotes() const { return m_notes; }

    // The value of the key, or "" when absent. A large value that no longer reads back as it
    // was written also gives "" (and a console message); readUtf8 tells it apart.
    QString value(const QString &key) const;
    // The value of the key in UTF-8, or empty when absent (or unreadable, as for value). A small
    // value stored with putUtf8 is kept in this form and returned without a copy.
    QByteArray utf8Value(const QString &key) const;
    // The value of the key in UTF-8 (empty when absent), or nothing with the reason in `error`
    // when a large value no longer reads back as it was written.
    std::optional<QByteArray> readUtf8(const QString &key, QString *error = nullptr) const;
    // The value of the key, to be read later, on any thread (see BoxValue).
    BoxValue valueOf(const QString &key) const;
    // The value of an integer key (this program writes none, but reads them back).
    QString value(quint32 key) const { return m_integerValues.value(key); }
    bool contains(const QString &key) const
    {
        return m_values.contains(key) || m_utf8Values.contains(key) || m_largeValues.contains(key);
    }
    QStringList keys() const { return m_values.keys() + m_utf8Values.keys() + m_largeValues.keys(); }
    qsizetype size() const
    {
        return m_values.size() + m_utf8Values.size() + m_largeValues.size() + m_integerValues.size();
    }

    // False (and nothing stored) for a key longer than 255 UTF-8 bytes.
    bool put(const QString &key, const QString &value);
    // Stores a value given in UTF-8 and keeps it in that form (half the memory of a QString, and
    // the bytes are shared, not copied) until it is written; a large one then only by its place.
    bool putUtf8(const QString &key, const QByteArray &utf8);
    // Stores several values with one append.
    bool putAll(const QList<Entry> &entries);
    void remove(const QString &key);
    // Removes every key; the future finishes when the file is empty.
    QFuture<void> clear();

private:
    friend class BoxStore;
    Box(QString name, BoxIoThread *io, std::shared_ptr<BoxFile> file, QHash<QString, QString> values,
        QHash<QString, std::shared_ptr<LargeValue>> largeValues, QHash<quint32, QString> integerValues,
        QStringList notes);
    void detach();
    // Drops the key from every map.
    bool forget(const QString &key);

    QString m_name;
    BoxIoThread *m_io{nullptr};
    std::shared_ptr<BoxFile> m_file;
    QHash<QString, QString> m_values;
    QHash<QString, QByteArray> m_utf8Values; // keys whose small values are kept in UTF-8
    QHash<QString, std::shared_ptr<LargeValue>> m_largeValues;
    QHash<quint32, QString> m_integerValues;
    // Kept after the box is closed, so that its large values stay readable.
    std::shared_ptr<BoxFileReader> m_reader;
    QStringList m_notes;
};

// The boxes of one data directory. Opening is asynchronous (the file is read on a worker
// thread); writes never touch the disk on the calling thread, and reads only for large values
// (which BoxValue lets a caller read on a worker).
// Used from one thread.
class BoxStore
{
public:
    explicit BoxStore(QString directory);
    ~BoxStore(); // flushes and closes every box
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;

    QString directory() const { return m_directory; }

    // The lower-cased box name, or nothing (with the reason) when the name is refused: a name
    // holding "/", "\\" or ".." could lead outside the directory.
    static std::optional<QString> boxName(const QString &name, QString *reason = nullptr);

    // Opens the box or returns the open one. Throws BoxError when the name is refused (no file
    // is created) or the box cannot be opened (another process holds it, unreadable file, ...).
    QCoro::Task<std::shared_ptr<Box>> open(const QString &name);
    // The open box of that name, or null.
    std::shared_ptr<Box> find(const QString &name) const;
    // True when the box is open, being opened, or has a file in the directory.
    bool exists(const QString &name) const;
    // Writes what is queued for the box, closes its file and releases its lock. Holders of the
    // box keep a memory-only box.
    QCoro::Task<> close(const QString &name);
    // Blocks until every write made so far is on the disk.
    void flush();
    // True when every write made so far has been written to its file (without waiting for the
    // disk); from then on killing the process loses none of them.
    bool isWritten() const;

    // Told on the store's thread when the writes of a box file start to fail (`reason` as the
    // system gives it) and when they succeed again (`reason` empty).
    using WriteStatusHandler = std::function<void(const QString &path, const QString &reason)>;
    void setWriteStatusHandler(WriteStatusHandler handler) { m_onWriteStatus = std::move(handler); }

private:
    QString m_directory;
    WriteStatusHandler m_onWriteStatus;
    // Lives on the store's thread: the I/O thread's reports are delivered through it.
    std::unique_ptr<QObject> m_context;
    // Openings get threads of their own, so a long job on the global pool cannot delay them.
    QThreadPool m_openers;
    std::unique_ptr<BoxIoThread> m_io;
    QHash<QString, std::shared_ptr<Box>> m_open;
    QHash<QString, QFuture<std::shared_ptr<struct OpenedBoxFile>>> m_opening;
    QHash<QString, QFuture<void>> m_closing;
};
