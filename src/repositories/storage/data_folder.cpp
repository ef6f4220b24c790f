/*
 * Creates the data folder and narrows its permissions: the folder gets folderMode, then each
 * regular file directly inside, reached through a descriptor of the folder, gets fileMode through
 * a descriptor of its own. A file that cannot be changed does not stop the loop; every entry is
 * tried, and only the message of the last failure is returned.
 */
#include "repositories/storage/data_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFolder {

namespace {

QString systemError(int error)
{
    // strerror gives text in the local 8-bit encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool prepare(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(path))
        return fail(QStringLiteral("cannot create %1").arg(path));
    const QByteArray folder = QFile::encodeName(path);
    if (::chmod(folder.constData(), folderMode) != 0)
        return fail(QStringLiteral("cannot protect %1: %2").arg(path, systemError(errno)));

    // Files are changed through descriptors opened without following links, so that a link
    // placed in the folder cannot turn the change onto a file elsewhere.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)));
    DIR *listing = ::fdopendir(dir);
    if (!listing) {
        const int cause = errno;
        ::close(dir);
        return fail(QStringLiteral("cannot read %1: %2").arg(path, systemError(cause)));
    }
    QString failed;
    while (const dirent *entry = ::readdir(listing)) {
        struct stat info;
        // AT_SYMLINK_NOFOLLOW makes a link report itself rather than its target, so links,
        // subfolders and entries that vanished are all skipped here.
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if ((info.st_mode & 07777) == fileMode)
            continue;
        // O_NOFOLLOW makes the open fail if the entry became a link after fstatat, and O_NONBLOCK
        // keeps it from waiting should it have become a special file.
        const int file = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // errno here belongs to whichever of openat or fchmod failed.
        if (file < 0 || ::fchmod(file, fileMode) != 0)
            failed = QStringLiteral("cannot protect %1: %2")
                         .arg(QDir(path).filePath(QFile::decodeName(entry->d_name)), systemError(errno));
        if (file >= 0)
            ::close(file);
    }
    ::closedir(listing); // closes `dir` too
    if (!failed.isEmpty())
        return fail(failed);
    return true;
}

} // namespace DataFolder
