#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct Settings;

// Marks a recording's file as being written by this process for as long as it lives: an
// advisory lock (flock) on the file, which another process finds held (see
// RecordingLibrary::recoverUnfinished). The file is made when it is not there yet.
class RecordingFileLock
{
public:
    explicit RecordingFileLock(const QString &path);
    ~RecordingFileLock();
    RecordingFileLock(const RecordingFileLock &) = delete;
    RecordingFileLock &operator=(const RecordingFileLock &) = delete;

    bool isHeld() const { return m_descriptor >= 0; }
    // The descriptor the lock is held on (-1 when it is not).
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor{-1};
};

// One finished recording in the recordings folder.
struct RecordingEntry
{
    // The file's name inside the folder (no folder part), e.g. "News 24 2026-12-17 20-15.ts".
    QString fileName;
    // What was recorded: the programme's title, else the channel's name.
    QString title;
    QString channelName;
    // When the recording started (local time).
    QDateTime started;
    // Length in milliseconds, -1 when not known (a file the index does not describe).
    qint64 lengthMs{-1};
    // Size of the file in bytes (read from the folder by list()).
    qint64 bytes{0};
    friend bool operator==(const RecordingEntry &, const RecordingEntry &) = default;
};

// The recordings folder and what is known of its files. Finished recordings are MPEG-TS files
// ("*.ts") whose names do not start with "."; a recording being written has a hidden temporary
// name (see tempFileName) and is never listed. What the file name cannot tell (title, channel,
// start, length) is kept in the index ".qev-recordings.json" in the same folder, written whole
// and atomically; files the index does not know are listed with their name as title, their
// modification time as start and an unknown length.
class RecordingLibrary : public QObject
{
    Q_OBJECT
public:
    static constexpr auto indexFileName = ".qev-recordings.json";
    static constexpr auto extension = ".ts";

    // `folder` empty: the user's videos folder + "/QEV Player".
    explicit RecordingLibrary(const QString &folder = {}, QObject *parent = nullptr);
    // The folder from the settings (RECORDINGS_DIR).
    static QString folderFrom(const Settings &settings);
    // The user's videos folder + "/QEV Player".
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    QString pathOf(const QString &fileName) const;

    // Finished recordings, newest first (by start).
    QList<RecordingEntry> list() const;
    // Notes a finished recording (its file already renamed to fileName) and emits changed().
    // False, and nothing noted, when that file is not in the folder or its name is not one
    // list() shows (see isRecordingName).
    bool add(const RecordingEntry &entry);
    // Deletes the file and its index entry and emits changed(). A name with a folder part,
    // "." / "..", a hidden name (a recording being written, the index) or one not ending in
    // ".ts" is refused: nothing outside the finished recordings is ever deleted.
    bool remove(const QString &fileName);

    // Where playback of a recording was left, in milliseconds (0: from the start).
    qint64 position(const QString &fileName) const;
    // Keeps where playback was left (0 forgets it) and, when the index does not know it yet,
    // the file's length as the player found it. False for a name remove() would refuse or a
    // file that is gone.
    bool setPosition(const QString &fileName, qint64 positionMs, qint64 lengthMs = -1);

    // "<title> <yyyy-MM-dd HH-mm>.ts" with characters unsafe in file names (/ \ : * ? " < > |,
    // control characters, a leading dot) replaced by "_", and made unique in the folder by
    // " (2)", " (3)", ... when that name exists.
    QString finalFileName(const QString &title, const QDateTime &started) const;
    // The hidden name a recording is written under until it is closed: "." + final + ".part.ts"
    // (the ".ts" end lets libmpv choose its MPEG-TS writer).
    static QString tempFileName(const QString &finalName);
    // Recordings a program ended without closing (killed, or its machine went down) left their
    // hidden files: each one no process holds (see RecordingFileLock) takes the name
    // "<final name> (incomplete).ts" and is listed from then on; an empty one is deleted.
    // Returns the new names.
    QStringList recoverUnfinished();
    // Characters unsafe in file names replaced; never empty ("Recording").
    static QString safeName(const QString &text);
    // A finished recording's name: "*.ts", not hidden, without a folder part.
    static bool isRecordingName(const QString &fileName);

signals:
    void changed();

private:
    bool inFolder(const QString &fileName) const;
    // The index's entries by file name; empty when there is no index or it cannot be read.
    QJsonObject readIndex() const;
    bool writeIndex(const QJsonObject &byName) const;

    QString m_folder;
};
