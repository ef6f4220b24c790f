/*
 * Box keeps each key's value in one of three maps (UTF-16 text, UTF-8 bytes, or the shared place
 * of a large value), and every change updates the maps and then, when the box has a file, queues
 * frames on the BoxIoThread. BoxStore checks and lower-cases box names. It opens each name by
 * running openBoxFile on its worker pool and shares that pending future among all callers. It
 * closes a box by detaching it and letting the I/O thread write and close the file, while
 * m_closing makes a reopening of the same name wait. Write status from the I/O thread is posted to
 * the store's context object.
 */
#include "repositories/storage/box_store.h"

#include "repositories/storage/box_file.h"
#include "repositories/storage/box_frame.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <cstdio>

BoxError::BoxError(const QString &message) : std::runtime_error(message.toStdString()) {}

// Small values come straight from m_utf8. A large value is read back through the file's reader,
// which checks that the frame still holds this raw key and may fail with a reason.
std::optional<QByteArray> BoxValue::read(QString *error) const
{
    if (!m_large)
        return m_utf8;
    if (!m_reader)
        return m_large->pending; // a box never attached to a file writes nothing to read back
    return m_reader->read(*m_large, m_rawKey, error);
}

// The reader is taken from the file here, so a box still reads its large values after detach drops
// the file.
Box::Box(QString name, BoxIoThread *io, std::shared_ptr<BoxFile> file, QHash<QString, QString> values,
         QHash<QString, std::shared_ptr<LargeValue>> largeValues, QHash<quint32, QString> integerValues,
         QStringList notes)
    : m_name(std::move(name)), m_io(io), m_file(std::move(file)), m_values(std::move(values)),
      m_largeValues(std::move(largeValues)), m_integerValues(std::move(integerValues)),
      m_reader(m_file ? m_file->reader : nullptr), m_notes(std::move(notes))
{}

Box::~Box() = default;

std::shared_ptr<Box> Box::memoryOnly(const QString &name)
{
    return std::shared_ptr<Box>(new Box(name, nullptr, nullptr, {}, {}, {}, {}));
}

QString Box::writeError() const
{
    return m_file ? m_file->writeError() : QString();
}

// After detach the box keeps its values in memory, and later changes no longer reach any file.
void Box::detach()
{
    m_file.reset();
    m_io = nullptr;
}

// Removes the key from all three maps, so that a key lives in only one of them; true when any map
// held it.
bool Box::forget(const QString &key)
{
    const bool text = m_values.remove(key);
    const bool utf8 = m_utf8Values.remove(key);
    const bool large = m_largeValues.remove(key);
    return text || utf8 || large;
}

// Looks in m_values, then m_utf8Values, then m_largeValues; a large value also gets the raw key
// its frame must hold.
BoxValue Box::valueOf(const QString &key) const
{
    BoxValue value;
    if (const auto found = m_values.constFind(key); found != m_values.constEnd()) {
        value.m_utf8 = found->toUtf8();
    } else if (const auto found = m_utf8Values.constFind(key); found != m_utf8Values.constEnd()) {
        value.m_utf8 = *found;
    } else if (const auto found = m_largeValues.constFind(key); found != m_largeValues.constEnd()) {
        value.m_large = *found;
        value.m_reader = m_reader;
        value.m_rawKey = boxframe::rawTextKey(key.toUtf8());
    }
    return value;
}

std::optional<QByteArray> Box::readUtf8(const QString &key, QString *error) const
{
    return valueOf(key).read(error);
}

namespace {

// When a large value cannot be read, the reason goes to stderr and the value reads as empty.
QByteArray readOrReport(const BoxValue &value)
{
    QString error;
    std::optional<QByteArray> utf8 = value.read(&error);
    if (utf8)
        return *utf8;
    // Logging is switched off in the program; like the opening notes, this goes to the console.
    std::fprintf(stderr, "%s\n", qPrintable(error));
    std::fflush(stderr);
    return QByteArray();
}

} // namespace

QString Box::value(const QString &key) const
{
    if (const auto found = m_values.constFind(key); found != m_values.constEnd())
        return *found;
    if (const auto found = m_utf8Values.constFind(key); found != m_utf8Values.constEnd())
        return QString::fromUtf8(*found);
    if (m_largeValues.contains(key))
        return QString::fromUtf8(readOrReport(valueOf(key)));
    return QString();
}

QByteArray Box::utf8Value(const QString &key) const
{
    if (const auto found = m_utf8Values.constFind(key); found != m_utf8Values.constEnd())
        return *found;
    if (const auto found = m_values.constFind(key); found != m_values.constEnd())
        return found->toUtf8();
    if (m_largeValues.contains(key))
        return readOrReport(valueOf(key));
    return QByteArray();
}

bool Box::put(const QString &key, const QString &value)
{
    return putAll({{key, value}});
}

// A key over maxTextKeyBytes in UTF-8 is refused with false, and nothing changes.
bool Box::putUtf8(const QString &key, const QByteArray &utf8)
{
    const QByteArray keyUtf8 = key.toUtf8();
    if (keyUtf8.size() > boxframe::maxTextKeyBytes)
        return false;
    forget(key);
    // A null array is stored as an empty, non-null one, because a null `utf8` in a write means
    // that `value` is to be used instead.
    const QByteArray stored = utf8.isNull() ? QByteArray("") : utf8;
    BoxIoThread::Write write{boxframe::rawTextKey(keyUtf8), QString(), false, stored, nullptr};
    // Only a box with a file can let go of a value's bytes.
    if (m_file && stored.size() >= OpenedBoxFile::largeValueBytes) {
        write.large = std::make_shared<LargeValue>();
        write.large->pending = stored;
        m_largeValues.insert(key, write.large);
    } else {
        m_utf8Values.insert(key, stored);
    }
    if (m_file)
        m_io->append(m_file, {std::move(write)});
    return true;
}

// Every key is checked before anything changes, so a batch with one overlong key is refused whole.
bool Box::putAll(const QList<Entry> &entries)
{
    QList<BoxIoThread::Write> writes;
    writes.reserve(entries.size());
    for (const auto &[key, value] : entries) {
        const QByteArray utf8 = key.toUtf8();
        if (utf8.size() > boxframe::maxTextKeyBytes)
            return false;
        writes.append({boxframe::rawTextKey(utf8), value, false});
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto &[key, value] = entries.at(i);
        forget(key);
        // A text of fewer UTF-16 units than a third of the threshold cannot reach it in UTF-8.
        if (m_file && value.size() * 3 >= OpenedBoxFile::largeValueBytes) {
            QByteArray utf8 = value.toUtf8();
            if (utf8.size() >= OpenedBoxFile::largeValueBytes) {
                BoxIoThread::Write &write = writes[i];
                write.large = std::make_shared<LargeValue>();
                write.large->pending = utf8;
                write.utf8 = std::move(utf8);
                // The write now carries its bytes in `utf8`, so `value` is emptied.
                write.value = QString();
                m_largeValues.insert(key, write.large);
                continue;
            }
        }
        m_values.insert(key, value);
    }
    // All entries go in one append, which the I/O thread writes in one write.
    if (m_file)
        m_io->append(m_file, std::move(writes));
    return true;
}

void Box::remove(const QString &key)
{
    // A key the box did not hold writes no deletion frame.
    if (!forget(key))
        return;
    if (m_file)
        m_io->append(m_file, {{boxframe::rawTextKey(key.toUtf8()), QString(), true}});
}

// Integer keys are cleared too; a box without a file returns a future that is already finished.
QFuture<void> Box::clear()
{
    m_values.clear();
    m_utf8Values.clear();
    m_largeValues.clear();
    m_integerValues.clear();
    if (m_file)
        return m_io->clear(m_file);
    return QtFuture::makeReadyFuture();
}

BoxStore::BoxStore(QString directory)
    : m_directory(std::move(directory)), m_context(std::make_unique<QObject>())
{
    QObject *context = m_context.get();
    m_io = std::make_unique<BoxIoThread>(
        [this, context](const std::shared_ptr<BoxFile> &file, const QString &reason) {
            // The I/O thread ends before the context goes, and Qt drops what was posted to a context
            // that is gone.
            QMetaObject::invokeMethod(
                context,
                [this, path = file->hivePath, reason] {
                    if (m_onWriteStatus)
                        m_onWriteStatus(path, reason);
                },
                Qt::QueuedConnection);
        });
}

BoxStore::~BoxStore()
{
    for (auto &opening : m_opening)
        opening.waitForFinished(); // its file is closed with the result
    // Boxes are detached first so nothing more is queued; flush then waits until everything queued
    // is synced, and resetting the I/O thread finishes its queued operations.
    for (const auto &box : std::as_const(m_open))
        box->detach();
    m_open.clear();
    m_io->flush();
    m_io.reset();
}

// Refuses empty names and names holding "/", "\", ".." or a NUL character; otherwise returns the
// name lower-cased, so "Notes" and "notes" name the same box.
std::optional<QString> BoxStore::boxName(const QString &name, QString *reason)
{
    auto refuse = [&](const QString &why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("an empty box name is refused"));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || name.contains(QChar(0)))
        return refuse(
            QStringLiteral("the box name \"%1\" is refused: a box name must not contain \"/\", \"\\\" "
                           "or \"..\"")
                .arg(name));
    return name.toLower();
}

QCoro::Task<std::shared_ptr<Box>> BoxStore::open(const QString &requested)
{
    QString reason;
    const std::optional<QString> checked = boxName(requested, &reason);
    if (!checked)
        throw BoxError(reason);
    const QString name = *checked;

    // A box being closed must release its lock before it can be opened again.
    while (m_closing.contains(name) && !m_closing.value(name).isFinished()) {
        const QFuture<void> closing = m_closing.value(name);
        co_await closing;
    }
    if (auto box = m_open.value(name))
        co_return box;

    // Only the first caller starts an opening; later callers await the same future.
    if (!m_opening.contains(name)) {
        m_opening.insert(name, QtConcurrent::run(&m_openers, [directory = m_directory, name] {
                             return std::make_shared<OpenedBoxFile>(openBoxFile(directory, name));
                         }));
    }
    const QFuture<std::shared_ptr<OpenedBoxFile>> opening = m_opening.value(name);
    const std::shared_ptr<OpenedBoxFile> opened = co_await opening;
    // The first waiter to resume removes the opening; the others then find its box in m_open.
    m_opening.remove(name);

    // Callers that waited for the same opening get the box the first one made.
    if (auto box = m_open.value(name))
        co_return box;
    if (!opened->error.isEmpty())
        throw BoxError(opened->error);
    if (!opened->file)
        throw BoxError(QStringLiteral("the box %1 was closed while it was being opened").arg(name));
    // The notes are copied, while the other parts of the result are moved into the box.
    auto box = std::shared_ptr<Box>(new Box(name, m_io.get(), std::move(opened->file),
                                            std::move(opened->values), std::move(opened->largeValues),
                                            std::move(opened->integerValues), opened->notes));
    m_open.insert(name, box);
    co_return box;
}

// Returns only a box that is already open; an invalid or unopened name gives null.
std::shared_ptr<Box> BoxStore::find(const QString &name) const
{
    const std::optional<QString> checked = boxName(name);
    return checked ? m_open.value(*checked) : nullptr;
}

bool BoxStore::exists(const QString &name) const
{
    const std::optional<QString> checked = boxName(name);
    if (!checked)
        return false;
    if (m_open.contains(*checked) || m_opening.contains(*checked))
        return true;
    // A compacted file alone becomes the box file at the next opening.
    const QDir dir(m_directory);
    return QFileInfo::exists(dir.filePath(*checked + QStringLiteral(".hive"))) ||
           QFileInfo::exists(dir.filePath(*checked + QStringLiteral(".hivec")));
}

QCoro::Task<> BoxStore::close(const QString &requested)
{
    const std::optional<QString> checked = boxName(requested);
    // An invalid name has nothing to close.
    if (!checked)
        co_return;
    const QString name = *checked;
    if (m_opening.contains(name)) {
        // Let the opening finish so that the box is not left open behind the close.
        try {
            // When the opening fails, no box was made, so there is nothing to close.
            co_await open(name);
        } catch (const BoxError &) {
            co_return;
        }
    }
    const std::shared_ptr<Box> box = m_open.take(name);
    if (!box)
        co_return;
    // The file is taken before detach, which resets the box's m_file.
    const std::shared_ptr<BoxFile> file = box->m_file;
    box->detach();
    const QFuture<void> closing = m_io->close(file);
    // Recording the close lets open wait until the file's lock is released.
    m_closing.insert(name, closing);
    co_await closing;
    m_closing.remove(name);
}

void BoxStore::flush()
{
    m_io->flush();
}

// True once everything queued has been handed to the kernel, which does not mean it is synced to
// the disk; flush waits for that.
bool BoxStore::isWritten() const
{
    return m_io->isIdle();
}
