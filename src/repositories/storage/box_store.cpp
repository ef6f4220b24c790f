#include "repositories/storage/box_store.h"

#include "repositories/storage/box_file.h"
#include "repositories/storage/box_frame.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

BoxError::BoxError(const QString &message) : std::runtime_error(message.toStdString()) {}

Box::Box(QString name, BoxIoThread *io, std::shared_ptr<BoxFile> file, QHash<QString, QString> values,
         QHash<QString, QByteArray> utf8Values, QHash<quint32, QString> integerValues, QStringList notes)
    : m_name(std::move(name)), m_io(io), m_file(std::move(file)), m_values(std::move(values)),
      m_utf8Values(std::move(utf8Values)), m_integerValues(std::move(integerValues)),
      m_notes(std::move(notes))
{}

Box::~Box() = default;

std::shared_ptr<Box> Box::memoryOnly(const QString &name)
{
    return std::shared_ptr<Box>(new Box(name, nullptr, nullptr, {}, {}, {}, {}));
}

void Box::detach()
{
    m_file.reset();
    m_io = nullptr;
}

QString Box::value(const QString &key) const
{
    if (const auto found = m_values.constFind(key); found != m_values.constEnd())
        return *found;
    if (const auto found = m_utf8Values.constFind(key); found != m_utf8Values.constEnd())
        return QString::fromUtf8(*found);
    return QString();
}

QByteArray Box::utf8Value(const QString &key) const
{
    if (const auto found = m_utf8Values.constFind(key); found != m_utf8Values.constEnd())
        return *found;
    if (const auto found = m_values.constFind(key); found != m_values.constEnd())
        return found->toUtf8();
    return QByteArray();
}

bool Box::put(const QString &key, const QString &value)
{
    return putAll({{key, value}});
}

bool Box::putUtf8(const QString &key, const QByteArray &utf8)
{
    const QByteArray rawKey = key.toUtf8();
    if (rawKey.size() > boxframe::maxTextKeyBytes)
        return false;
    m_values.remove(key);
    m_utf8Values.insert(key, utf8.isNull() ? QByteArray("") : utf8);
    if (m_file)
        m_io->append(m_file, {{boxframe::rawTextKey(rawKey), QString(), false, m_utf8Values.value(key)}});
    return true;
}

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
    for (const auto &[key, value] : entries) {
        m_utf8Values.remove(key);
        m_values.insert(key, value);
    }
    if (m_file)
        m_io->append(m_file, std::move(writes));
    return true;
}

void Box::remove(const QString &key)
{
    const bool removedText = m_values.remove(key);
    if (!m_utf8Values.remove(key) && !removedText)
        return;
    if (m_file)
        m_io->append(m_file, {{boxframe::rawTextKey(key.toUtf8()), QString(), true}});
}

QFuture<void> Box::clear()
{
    m_values.clear();
    m_utf8Values.clear();
    m_integerValues.clear();
    if (m_file)
        return m_io->clear(m_file);
    return QtFuture::makeReadyFuture();
}

BoxStore::BoxStore(QString directory)
    : m_directory(std::move(directory)), m_io(std::make_unique<BoxIoThread>())
{}

BoxStore::~BoxStore()
{
    for (auto &opening : m_opening)
        opening.waitForFinished(); // its file is closed with the result
    for (const auto &box : std::as_const(m_open))
        box->detach();
    m_open.clear();
    m_io->flush();
    m_io.reset();
}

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

    if (!m_opening.contains(name)) {
        m_opening.insert(name, QtConcurrent::run(&m_openers, [directory = m_directory, name] {
                             return std::make_shared<OpenedBoxFile>(openBoxFile(directory, name));
                         }));
    }
    const QFuture<std::shared_ptr<OpenedBoxFile>> opening = m_opening.value(name);
    const std::shared_ptr<OpenedBoxFile> opened = co_await opening;
    m_opening.remove(name);

    // Callers that waited for the same opening get the box the first one made.
    if (auto box = m_open.value(name))
        co_return box;
    if (!opened->error.isEmpty())
        throw BoxError(opened->error);
    if (!opened->file)
        throw BoxError(QStringLiteral("the box %1 was closed while it was being opened").arg(name));
    auto box = std::shared_ptr<Box>(new Box(name, m_io.get(), std::move(opened->file),
                                            std::move(opened->values), std::move(opened->utf8Values),
                                            std::move(opened->integerValues), opened->notes));
    m_open.insert(name, box);
    co_return box;
}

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
    if (!checked)
        co_return;
    const QString name = *checked;
    if (m_opening.contains(name)) {
        // Let the opening finish so that the box is not left open behind the close.
        try {
            co_await open(name);
        } catch (const BoxError &) {
            co_return;
        }
    }
    const std::shared_ptr<Box> box = m_open.take(name);
    if (!box)
        co_return;
    const std::shared_ptr<BoxFile> file = box->m_file;
    box->detach();
    const QFuture<void> closing = m_io->close(file);
    m_closing.insert(name, closing);
    co_await closing;
    m_closing.remove(name);
}

void BoxStore::flush()
{
    m_io->flush();
}

bool BoxStore::isWritten() const
{
    return m_io->isIdle();
}
