/*
 * Keeps a folder of recording files plus a JSON index, kept in that folder, that maps each file
 * name to its title, channel, start, length and play position. list() takes the files from a
 * directory scan and only their details from the index. add(), remove() and setPosition() each
 * read the whole index, change one entry and write it back atomically, dropping entries whose
 * files are gone. New files get unique names from safeName() and finalFileName() and are written
 * under tempFileName()'s hidden name. recoverUnfinished() renames such hidden files once no
 * RecordingFileLock holds them.
 */
#include "repositories/recording/recording_library.h"

#include "shared/config/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Field names within each index entry, and the top-level key of the entry array.
constexpr auto keyRecordings = "recordings";
constexpr auto keyFile = "file";
constexpr auto keyTitle = "title";
constexpr auto keyChannel = "channel";
constexpr auto keyStarted = "started";
constexpr auto keyLength = "lengthMs";
constexpr auto keyPosition = "positionMs";

// Room for the date, a " (NN)" and the temporary name's dot and ".part.ts" within the 255 bytes
// a file name may have.
constexpr qsizetype maxTitleBytes = 160;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

bool isUnsafe(QChar c)
{
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || unsafe.contains(c);
}

// A missing or unparsable value gives an invalid QDateTime, and list() then falls back to the
// file's modification time.
QDateTime startedFrom(const QJsonValue &value)
{
    const QDateTime started = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return started.isValid() ? started.toLocalTime() : QDateTime();
}

} // namespace

// An explicit folder is only cleaned here, not made absolute; folderFrom() does that for paths
// taken from the settings.
RecordingLibrary::RecordingLibrary(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : QDir::cleanPath(folder))
{}

// The Movies location is used when the platform reports one, otherwise "~/Videos", each followed
// by the application's own subfolder.
QString RecordingLibrary::defaultFolder()
{
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty())
        videos = QDir::homePath() + QStringLiteral("/Videos");
    return videos + QStringLiteral("/QEV Player");
}

// Only "~" and "~/…" are expanded, so "~/Videos/TV" becomes the home path plus "/Videos/TV", and
// "~name" stays literal. A relative path is resolved against the current directory.
QString RecordingLibrary::folderFrom(const Settings &settings)
{
    QString folder = settings.recordingsDirectory.trimmed();
    if (folder.isEmpty())
        return defaultFolder();
    // A path written as in a shell, "~/Videos/TV".
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString RecordingLibrary::pathOf(const QString &fileName) const
{
    return m_folder + QLatin1Char('/') + fileName;
}

// Accepts a bare file name only: not hidden, free of separators and NUL, and ending in `extension`
// with at least one character before it.
bool RecordingLibrary::isRecordingName(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')))
        return false;
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName.contains(QChar(0)))
        return false;
    return fileName.endsWith(QLatin1String(extension)) && fileName.size() > qsizetype(qstrlen(extension));
}

// Compares the folder the joined path lands in with the library folder, both made absolute and
// cleaned.
bool RecordingLibrary::inFolder(const QString &fileName) const
{
    const QFileInfo file(pathOf(fileName));
    return QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(QDir(m_folder).absolutePath());
}

// Returns entries keyed by file name, where a later entry for the same name replaces an earlier
// one. A missing file, unreadable JSON or entries with invalid names contribute nothing.
QJsonObject RecordingLibrary::readIndex() const
{
    QFile file(pathOf(QString::fromLatin1(indexFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A damaged index loses what only it knew; the files are still listed.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QJsonObject byName;
    for (const QJsonValue &value : document.object().value(key(keyRecordings)).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(key(keyFile)).toString();
        if (isRecordingName(name))
            byName.insert(name, entry);
    }
    return byName;
}

// QSaveFile writes to a temporary file and replaces the index only on commit(), so a failed write
// leaves the old index intact.
bool RecordingLibrary::writeIndex(const QJsonObject &byName) const
{
    if (!QDir().mkpath(m_folder))
        return false;
    // Entries of files deleted behind the library's back go with the next write.
    QJsonArray entries;
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it)
        if (QFileInfo::exists(pathOf(it.key())))
            entries.append(it.value());
    QSaveFile file(pathOf(QString::fromLatin1(indexFileName)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject{{key(keyRecordings), entries}}).toJson(QJsonDocument::Indented));
    return file.commit();
}

// Only files in the folder are listed. Index entries without a file are ignored, and files without
// an entry fall back to their base name and modification time.
QList<RecordingEntry> RecordingLibrary::list() const
{
    const QJsonObject index = readIndex();
    QList<RecordingEntry> entries;
    const QDir folder(m_folder);
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*") + QLatin1String(extension)},
                                                     QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (!isRecordingName(name))
            continue;
        RecordingEntry entry;
        entry.fileName = name;
        entry.bytes = file.size();
        const QJsonObject known = index.value(name).toObject();
        entry.title = known.value(key(keyTitle)).toString();
        if (entry.title.isEmpty())
            entry.title = file.completeBaseName();
        entry.channelName = known.value(key(keyChannel)).toString();
        entry.started = startedFrom(known.value(key(keyStarted)));
        if (!entry.started.isValid())
            entry.started = file.lastModified();
        // A missing length reads as -1, and any negative stored length is also reported as -1,
        // meaning unknown.
        entry.lengthMs = qint64(known.value(key(keyLength)).toDouble(-1));
        if (entry.lengthMs < 0)
            entry.lengthMs = -1;
        entries.append(entry);
    }
    // Newest first; the name keeps recordings of the same minute in a fixed order.
    std::stable_sort(entries.begin(), entries.end(), [](const RecordingEntry &a, const RecordingEntry &b) {
        if (a.started != b.started)
            return a.started > b.started;
        return a.fileName < b.fileName;
    });
    return entries;
}

// The entry replaces any earlier one for the file whole, including a stored play position. The
// file must already exist.
bool RecordingLibrary::add(const RecordingEntry &entry)
{
    if (!isRecordingName(entry.fileName) || !QFileInfo::exists(pathOf(entry.fileName)))
        return false;
    {
        QJsonObject index = readIndex();
        QJsonObject saved{{key(keyFile), entry.fileName},
                          {key(keyTitle), entry.title},
                          {key(keyChannel), entry.channelName},
                          {key(keyLength), double(entry.lengthMs)}};
        if (entry.started.isValid())
            saved.insert(key(keyStarted), entry.started.toString(Qt::ISODateWithMs));
        index.insert(entry.fileName, saved);
        if (!writeIndex(index))
            return false;
    }
    emit changed();
    return true;
}

// A file already gone still counts as removed. The index write result is ignored, and changed() is
// emitted in any case.
bool RecordingLibrary::remove(const QString &fileName)
{
    if (!isRecordingName(fileName) || !inFolder(fileName))
        return false;
    {
        QFile file(pathOf(fileName));
        if (file.exists() && !file.remove())
            return false;
        QJsonObject index = readIndex();
        if (index.contains(fileName)) {
            index.remove(fileName);
            writeIndex(index);
        }
    }
    emit changed();
    return true;
}

// Unknown files and negative stored positions both give 0.
qint64 RecordingLibrary::position(const QString &fileName) const
{
    if (!isRecordingName(fileName))
        return 0;
    return std::max<qint64>(
        0, qint64(readIndex().value(fileName).toObject().value(key(keyPosition)).toDouble()));
}

// A position of 0 or less removes the stored one. changed() is emitted only when a length is
// learnt, because a position alone alters nothing that list() shows.
bool RecordingLibrary::setPosition(const QString &fileName, qint64 positionMs, qint64 lengthMs)
{
    if (!isRecordingName(fileName) || !inFolder(fileName) || !QFileInfo::exists(pathOf(fileName)))
        return false;
    bool lengthLearnt = false;
    {
        QJsonObject index = readIndex();
        QJsonObject entry = index.value(fileName).toObject();
        entry.insert(key(keyFile), fileName);
        if (positionMs > 0)
            entry.insert(key(keyPosition), double(positionMs));
        else
            entry.remove(key(keyPosition));
        // A file the recorder did not describe learns its length from its first playback.
        if (lengthMs > 0 && entry.value(key(keyLength)).toDouble(-1) < 0) {
            entry.insert(key(keyLength), double(lengthMs));
            lengthLearnt = true;
        }
        index.insert(fileName, entry);
        if (!writeIndex(index))
            return false;
    }
    if (lengthLearnt)
        emit changed();
    return true;
}

// The base is the safe title, a space and the start as "yyyy-MM-dd HH-mm", or the current time
// when no valid start is given. If "<base><ext>" is taken, " (2)", " (3)" and so on are tried
// before the extension.
QString RecordingLibrary::finalFileName(const QString &title, const QDateTime &started) const
{
    const QString base = safeName(title) + QLatin1Char(' ') +
                         (started.isValid() ? started : QDateTime::currentDateTime())
                             .toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    const QString ext = QString::fromLatin1(extension);
    // A name is taken by a finished recording and by one still written under its hidden name.
    const auto taken = [this](const QString &name) {
        return QFileInfo::exists(pathOf(name)) || QFileInfo::exists(pathOf(tempFileName(name)));
    };
    QString name = base + ext;
    for (int n = 2; taken(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n) + ext;
    return name;
}

// Looks for hidden files named "." + name + `extension` + ".part.ts". A symlink fails to open
// because of O_NOFOLLOW and is skipped.
QStringList RecordingLibrary::recoverUnfinished()
{
    static const QString prefix = QStringLiteral(".");
    static const QString suffix = QStringLiteral(".part.ts");
    const QString ext = QString::fromLatin1(extension);
    QStringList recovered;
    const QStringList hidden =
        QDir(m_folder).entryList({prefix + QLatin1Char('*') + ext + suffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : hidden) {
        // Strips the leading dot and the ".part.ts" suffix to get back the name the file would
        // have had when finished.
        const QString finalName = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (!isRecordingName(finalName))
            continue;
        const QString path = pathOf(name);
        // Held while this is renamed, so no other program takes it meanwhile.
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0)
            continue;
        const auto closeIt = qScopeGuard([descriptor] { ::close(descriptor); });
        // A RecordingFileLock on the same file makes this non-blocking lock fail, so a recording
        // still being written is left alone.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
            continue; // being written
        // An empty file holds nothing worth keeping and is deleted rather than renamed.
        if (QFileInfo(path).size() == 0) {
            QFile::remove(path);
            continue;
        }
        // For example, a final name "<base><ext>" becomes "<base> (incomplete)<ext>", numbered
        // from " (2)" if that name is already taken.
        const QString base = finalName.chopped(ext.size()) + QStringLiteral(" (incomplete)");
        QString newName = base + ext;
        for (int n = 2; QFileInfo::exists(pathOf(newName)); ++n)
            newName = base + QStringLiteral(" (%1)").arg(n) + ext;
        if (QFile::rename(path, pathOf(newName)))
            recovered << newName;
    }
    if (!recovered.isEmpty())
        emit changed();
    return recovered;
}

QString RecordingLibrary::tempFileName(const QString &finalName)
{
    return QLatin1Char('.') + finalName + QStringLiteral(".part.ts");
}

// The result is trimmed, capped at 160 UTF-8 bytes, and has its unsafe characters and any leading
// dot replaced by "_". An empty result becomes "Recording".
QString RecordingLibrary::safeName(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The longest start of whole characters within the byte limit, counted as UTF-8 writes them
    // (a lone surrogate becomes the 3-byte replacement character); only that much is looked at.
    qsizetype kept = 0;
    for (qsizetype i = 0, bytes = 0; i < trimmed.size();) {
        const char16_t unit = trimmed.at(i).unicode();
        const bool pair =
            QChar::isHighSurrogate(unit) && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate();
        // ASCII counts as 1 byte, other BMP units as 2 or 3, and a surrogate pair as 4. For
        // example, 100 copies of "é" (200 bytes) keep only 80.
        bytes += pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (bytes > maxTitleBytes)
            break;
        i += pair ? 2 : 1;
        kept = i;
    }
    QString name = trimmed.left(kept);
    // Every replacement is one ASCII character for another, so the length in bytes stays.
    for (QChar &c : name)
        if (isUnsafe(c))
            c = QLatin1Char('_');
    // A hidden file would never be listed.
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    // Cutting at the byte limit can leave trailing spaces, so the name is trimmed again.
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Recording") : name;
}

// Creates the file if it is missing. Failing to open or lock leaves the object holding no
// descriptor.
RecordingFileLock::RecordingFileLock(const QString &path)
{
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

// Closing the descriptor also releases the flock, so recoverUnfinished() may then take the file.
RecordingFileLock::~RecordingFileLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
