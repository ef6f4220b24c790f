#pragma once

#include "repositories/content/xtream_client.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QSqlDatabase;

// Programme guides in the XMLTV format for M3U playlists. The playlist header names the guide
// addresses; a guide (plain or gzip) is read as a stream, element by element, never as a whole
// document, and its programmes go to an SQLite file in the data folder, one guide per playlist,
// where the live screens look up a channel's programmes.
namespace Xmltv {

// The guide addresses of a playlist's "#EXTM3U" header: x-tvg-url or url-tvg, each a list
// separated by commas. Empty when the text has no such header.
QStringList guideAddresses(QByteArrayView playlistText);

// "20261216180000 +0100" (seconds and offset optional) as seconds since 1970; nothing when the
// text is no XMLTV time.
std::optional<qint64> parseTime(QStringView text);

struct Channel
{
    QString id;
    QStringList names; // display names
};

struct Programme
{
    QString channel;
    qint64 start{0};
    qint64 stop{0};
    QString title;
};

// A programme as read, its texts in UTF-8: valid only during the call it is handed to.
struct ProgrammeBytes
{
    QByteArrayView channel;
    qint64 start{0};
    qint64 stop{0};
    QByteArrayView title;
};

// What a guide may hold before it is refused as broken or hostile.
struct ReaderLimits
{
    // A gzip guide inflates to at most this much, and past `ratioFrom` to at most `ratio`
    // times what was given of it compressed.
    qint64 inflated{qint64(2) << 30};
    qint64 ratio{50};
    qint64 ratioFrom{qint64(10) << 20};
    // The longest single piece of markup (a tag, comment, CDATA section) or title or name.
    qsizetype token{qsizetype(1) << 20};
};

// Reads a guide given in pieces (gzip or plain, told by its first bytes). Channels and
// programmes are handed over as soon as they are complete. Each byte is looked at a bounded
// number of times however the guide is cut into pieces.
class Reader
{
public:
    std::function<void(const Channel &)> onChannel;
    std::function<void(const Programme &)> onProgramme;
    // The same programmes without making texts of them.
    std::function<void(const ProgrammeBytes &)> onProgrammeBytes;

    explicit Reader(ReaderLimits limits = ReaderLimits());
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // False once the data cannot be read (bad gzip or XML); the rest is then ignored.
    bool feed(QByteArrayView bytes);
    // True when the document ended properly after everything was fed.
    bool finish();
    QString errorString() const { return m_error; }

private:
    struct Private;
    bool feedXml(QByteArrayView xml);

    std::unique_ptr<Private> d;
    QString m_error;
};

// A programme found by a search of the guide's titles.
struct FoundProgramme
{
    QString channel; // the guide's channel id
    qint64 start{0};
    qint64 stop{0};
    QString title;
};

// The guides on disk: one SQLite file, the programmes of each playlist replaced as a whole.
// Not thread-safe: one instance per thread (each opens its own connection).
//
// A file that is no database, or a damaged one, is removed and made anew, empty: when it is
// opened, and when a write fails on it. A connection whose file was made anew by another one
// opens the new file at its next guideId() or updatedAt().
class Store
{
public:
    explicit Store(const QString &path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool isOpen() const { return m_open; }
    void setReaderLimits(ReaderLimits limits) { m_readerLimits = limits; }
    // A guide is committed every `batch` programmes, and the log is cut back to
    // `journalBytes` once it has been copied into the file.
    static constexpr int defaultBatch{100000};
    static constexpr qint64 defaultJournalLimit{qint64(64) << 20};
    void setWriteLimits(int batch, qint64 journalBytes);
    // Asked between batches of clean-up work, which stops (to be done later) once it says so.
    void setStopping(std::function<bool()> stopping) { m_stopping = std::move(stopping); }
    QString errorString() const { return m_error; }

    // A guide's pieces: `read` is called until it returns an empty piece; `left`, when given,
    // is told once the guide is read no more (it ended, broke, or the store gave up on it).
    struct Source
    {
        template <typename Read, typename = std::enable_if_t<std::is_invocable_r_v<QByteArray, Read &>>>
        Source(Read reader) : read(std::move(reader))
        {}
        Source(std::function<QByteArray()> reader, std::function<void()> leave)
            : read(std::move(reader)), left(std::move(leave))
        {}
        std::function<QByteArray()> read;
        std::function<void()> left;
    };
    // Reads whole guides for `playlist`, each from its source, and replaces that playlist's
    // programmes with those that could be read to their end. The new programmes are written
    // beside the stored ones, in batches, and take their place at the end in one short step:
    // when none can be read, nothing changes and the previous guide stays.
    bool replace(const QString &playlist, const QList<Source> &sources);
    bool replace(const QString &playlist, const Source &source)
    {
        return replace(playlist, QList<Source>{source});
    }
    // When the guide of `playlist` was last replaced (seconds since 1970), or 0.
    qint64 updatedAt(const QString &playlist) const;
    // Removes the guides of playlists other than `playlists` (the names replace() was given),
    // a batch at a time; the number removed, or nothing when it failed or stopped.
    std::optional<int> keepOnly(const QStringList &playlists);
    // The channel's programmes in the shape of an Xtream guide: from the one on air (start <=
    // now < stop), up to ten, and that one as the current programme. The channel is found by
    // its tvg-id, else by a display name (case-insensitive). Nothing when the guide has none.
    // With `archiveFrom`, the programmes that started from then and ended by `now` come first,
    // marked as having an archive.
    std::optional<ProgramGuide> window(const QString &playlist, const QString &tvgId, const QString &name,
                                       qint64 now, std::optional<qint64> archiveFrom = std::nullopt) const;

    // ---- The grid's lookups: a few rows and hours at a time, each along the key.

    struct Block
    {
        qint64 start{0};
        qint64 stop{0};
        QString title;
        friend bool operator==(const Block &, const Block &) = default;
    };
    // The guide's number for `playlist`, or 0 when it has none. The other lookups take it.
    qint64 guideId(const QString &playlist) const;
    // The guide's channel id for a playlist channel: its tvg-id when the guide has programmes
    // under it, else the first channel with its display name (case-insensitive) that has some;
    // empty when neither.
    QString channelKey(qint64 guide, const QString &tvgId, const QString &name) const;
    // The channel's programmes that overlap [from, to), by start: the last one started before
    // `from` when it has not ended by then, and those starting within.
    QList<Block> blocks(qint64 guide, const QString &channel, qint64 from, qint64 to) const;
    // The programme on air at `time` (started by then, not ended; of overlapping ones the one
    // started last), if any.
    std::optional<Block> blockAt(qint64 guide, const QString &channel, qint64 time) const;
    // The programme starting next after `start` (forward) or last before it.
    std::optional<Block> neighbour(qint64 guide, const QString &channel, qint64 start, bool forward) const;
    // The first start and last stop of the guide's programmes; nothing for an empty guide.
    std::optional<std::pair<qint64, qint64>> span(qint64 guide) const;
    // Up to `limit` programmes of `playlist` whose titles hold every word of `text` (the last
    // one also as the start of a word), in any order, case and with or without accents, that end
    // after `from`; earliest first.
    QList<FoundProgramme> search(const QString &playlist, const QString &text, qint64 from, int limit) const;
    // In one pass over the index: up to `limit` programmes on air at `now` or to come, earliest
    // first, and up to `limit` that ended by `now` and started from `pastFrom`, latest first.
    struct Found
    {
        QList<FoundProgramme> coming;
        QList<FoundProgramme> past;
    };
    Found searchAround(const QString &playlist, const QString &text, qint64 now, qint64 pastFrom, int limit) const;

private:
    enum class Setup { ready, failed, damaged };
    // Makes the tables, and makes them anew when the file holds an older layout.
    Setup setUp(QSqlDatabase &db) const;
    // (Re)opens the connection, making a damaged file anew.
    void open() const;
    void removeFiles() const;
    // Opens the file at the path again when it is no longer the one this connection reads.
    bool follow() const;
    // After a write failed: a damaged file is made anew (true).
    bool checkDamage(QSqlDatabase &db);

    QList<Block> runningAt(qint64 guide, const QString &channel, qint64 time) const;
    // The guide's channel ids with this display name (case-insensitive).
    QStringList idsNamed(qint64 guide, const QString &name) const;

    struct Lookups; // the window's statements, prepared once
    Lookups &lookups() const;

    // Removes a guide that is nobody's (any more), a batch at a time; false when it stopped.
    bool removeGuide(QSqlDatabase &db, qint64 guide);

    QString m_path;
    QString m_connection;
    ReaderLimits m_readerLimits;
    int m_batch{defaultBatch};
    qint64 m_journalLimit{defaultJournalLimit};
    std::function<bool()> m_stopping;
    mutable bool m_open{false};
    mutable QString m_error;
    // The file the connection has open (device and inode).
    mutable std::optional<std::pair<quint64, quint64>> m_file;
    mutable std::unique_ptr<Lookups> m_lookups;
};

} // namespace Xmltv
