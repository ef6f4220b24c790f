#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

// Every descriptor of this process open on `path` made to write to /dev/full (writes fail with
// "No space left on device", and so does cutting the file back) until the object goes: a disk
// that fills while the program runs, for a process whose permission bits do not stop it.
class FullDisk
{
public:
    explicit FullDisk(const QString &path)
    {
        const QString target = QFileInfo(path).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        // Found first, changed after: the copies kept below are descriptors on the file too.
        QList<int> found;
        for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(name)) == target)
                found.append(name.toInt());
        }
        for (const int fd : std::as_const(found)) {
            const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
            if (saved < 0 || full < 0 || ::dup2(full, fd) < 0)
                qFatal("cannot redirect %d to /dev/full", fd);
            ::close(full);
            m_saved.append({fd, saved});
        }
    }
    ~FullDisk() { restore(); }
    int descriptors() const { return int(m_saved.size()); }
    // The disk has room again: every descriptor writes to its file once more.
    void restore()
    {
        for (const auto &[fd, saved] : std::as_const(m_saved)) {
            ::dup2(saved, fd);
            ::close(saved);
        }
        m_saved.clear();
    }

private:
    QList<std::pair<int, int>> m_saved;
};
