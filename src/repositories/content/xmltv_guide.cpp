#include "repositories/content/xmltv_guide.h"

#include "shared/utils/logging.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace Xmltv {

namespace {

// The value of `name="..."` (or name=value up to a blank) in one header line.
QByteArrayView attribute(QByteArrayView line, QByteArrayView name)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = line.indexOf(name, from);
        if (at < 0)
            return {};
        from = at + name.size();
        // A whole attribute name: a blank before it and "=" after it.
        if (at > 0 && line.at(at - 1) != ' ' && line.at(at - 1) != '\t')
            continue;
        if (from >= line.size() || line.at(from) != '=')
            continue;
        ++from;
        if (from < line.size() && line.at(from) == '"') {
            const qsizetype end = line.indexOf('"', from + 1);
            return line.sliced(from + 1, (end < 0 ? line.size() : end) - from - 1);
        }
        qsizetype end = from;
        while (end < line.size() && line.at(end) != ' ' && line.at(end) != '\t')
            ++end;
        return line.sliced(from, end - from);
    }
}

int digits(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text.at(i);
        if (!c.isDigit())
            return -1;
        value = value * 10 + c.digitValue();
    }
    return value;
}

} // namespace

QStringList guideAddresses(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // The header is the first line that is not blank.
    while (!text.isEmpty() && (text.front() == '\n' || text.front() == '\r' || text.front() == ' '))
        text = text.sliced(1);
    if (!text.startsWith("#EXTM3U"))
        return {};
    const qsizetype end = text.indexOf('\n');
    const QByteArrayView line = end < 0 ? text : text.first(end);
    QStringList addresses;
    for (const char *name : {"x-tvg-url", "url-tvg"}) {
        const QString value = QString::fromUtf8(attribute(line, QByteArrayView(name)));
        for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
            const QString address = part.trimmed();
            if ((address.startsWith("http://"_L1) || address.startsWith("https://"_L1)) &&
                !addresses.contains(address))
                addresses << address;
        }
    }
    return addresses;
}

std::optional<qint64> parseTime(QStringView text)
{
    text = text.trimmed();
    qsizetype length = 0;
    while (length < text.size() && text.at(length).isDigit())
        ++length;
    if (length != 12 && length != 14)
        return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 4, 2), digits(text, 6, 2));
    const QTime time(digits(text, 8, 2), digits(text, 10, 2), length == 14 ? digits(text, 12, 2) : 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QStringView rest = text.sliced(length).trimmed();
    if (!rest.isEmpty()) {
        if (rest.size() != 5 || (rest.at(0) != u'+' && rest.at(0) != u'-'))
            return std::nullopt;
        const int hours = digits(rest, 1, 2);
        const int minutes = digits(rest, 3, 2);
        if (hours < 0 || minutes < 0 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (rest.at(0) == u'-' ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - offsetSeconds;
}

// ---- Reader

struct Reader::Private
{
    enum class Compression { unknown, none, gzip };
    Compression compression{Compression::unknown};
    z_stream zip{};
    bool zipOpen{false};
    bool failed{false};
    QXmlStreamReader xml;
    // Where the reader is: inside <channel> or <programme>, and in which text element.
    Channel channel;
    Programme programme;
    bool inChannel{false};
    bool inProgramme{false};
    bool titleDone{false};
    QString text;
    bool collecting{false};

    ~Private()
    {
        if (zipOpen)
            inflateEnd(&zip);
    }
};

Reader::Reader() : d(std::make_unique<Private>()) {}

Reader::~Reader() = default;

bool Reader::feed(QByteArrayView bytes)
{
    if (d->failed)
        return false;
    if (bytes.isEmpty())
        return true;
    if (d->compression == Private::Compression::unknown) {
        const bool gzip = bytes.size() >= 2 && quint8(bytes.at(0)) == 0x1f && quint8(bytes.at(1)) == 0x8b;
        d->compression = gzip ? Private::Compression::gzip : Private::Compression::none;
        if (gzip) {
            if (inflateInit2(&d->zip, 16 + MAX_WBITS) != Z_OK) {
                d->failed = true;
                m_error = u"the gzip reader could not start"_s;
                return false;
            }
            d->zipOpen = true;
        }
    }
    if (d->compression == Private::Compression::none)
        return feedXml(bytes);

    d->zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    d->zip.avail_in = uInt(bytes.size());
    char out[64 * 1024];
    while (d->zip.avail_in > 0) {
        d->zip.next_out = reinterpret_cast<Bytef *>(out);
        d->zip.avail_out = sizeof(out);
        const int status = inflate(&d->zip, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            d->failed = true;
            m_error = u"the gzip data is damaged"_s;
            return false;
        }
        const qsizetype produced = qsizetype(sizeof(out) - d->zip.avail_out);
        if (produced > 0 && !feedXml(QByteArrayView(out, produced)))
            return false;
        if (status == Z_STREAM_END) {
            // Another gzip member may follow.
            if (d->zip.avail_in == 0)
                break;
            inflateReset(&d->zip);
        } else if (status == Z_BUF_ERROR && produced == 0) {
            break;
        }
    }
    return true;
}

bool Reader::feedXml(QByteArrayView bytes)
{
    QXmlStreamReader &xml = d->xml;
    xml.addData(QByteArray(bytes.data(), bytes.size()));
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == "channel"_L1) {
                d->inChannel = true;
                d->channel = Channel{xml.attributes().value("id"_L1).toString(), {}};
            } else if (name == "programme"_L1) {
                const QXmlStreamAttributes attributes = xml.attributes();
                d->inProgramme = true;
                d->titleDone = false;
                d->programme = Programme{attributes.value("channel"_L1).toString(), 0, 0, {}};
                const auto start = parseTime(attributes.value("start"_L1));
                const auto stop = parseTime(attributes.value("stop"_L1));
                d->programme.start = start.value_or(0);
                d->programme.stop = stop.value_or(0);
                if (!start || !stop)
                    d->inProgramme = false; // a programme without its times cannot be placed
            } else if ((d->inChannel && name == "display-name"_L1) ||
                       (d->inProgramme && !d->titleDone && name == "title"_L1)) {
                d->collecting = true;
                d->text.clear();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (d->collecting)
                d->text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (d->collecting && name == "display-name"_L1) {
                d->collecting = false;
                if (const QString shown = d->text.trimmed(); !shown.isEmpty())
                    d->channel.names << shown;
            } else if (d->collecting && name == "title"_L1) {
                d->collecting = false;
                d->titleDone = true;
                d->programme.title = d->text.trimmed();
            } else if (name == "channel"_L1 && d->inChannel) {
                d->inChannel = false;
                if (onChannel && !d->channel.id.isEmpty())
                    onChannel(d->channel);
            } else if (name == "programme"_L1 && d->inProgramme) {
                d->inProgramme = false;
                if (onProgramme && !d->programme.channel.isEmpty() && d->programme.stop > d->programme.start)
                    onProgramme(d->programme);
            }
            break;
        }
        case QXmlStreamReader::Invalid:
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return true; // wait for more
            d->failed = true;
            m_error = xml.errorString();
            return false;
        default:
            break;
        }
    }
    return true;
}

bool Reader::finish()
{
    if (d->failed)
        return false;
    if (d->compression == Private::Compression::unknown) {
        m_error = u"the guide is empty"_s;
        return false;
    }
    if (!d->xml.atEnd() || d->xml.hasError() || d->xml.tokenType() != QXmlStreamReader::EndDocument) {
        m_error = d->xml.hasError() ? d->xml.errorString() : u"the guide ends early"_s;
        return false;
    }
    return true;
}

// ---- Store

namespace {

QAtomicInt connectionCount;

bool run(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    qCWarning(lcCatalogue, "guide store: %s", qPrintable(query.lastError().text()));
    return false;
}

} // namespace

Store::Store(const QString &path)
    : m_connection(u"qev-guide-"_s + QString::number(connectionCount.fetchAndAddRelaxed(1)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    m_open =
        run(db, u"PRAGMA journal_mode=WAL"_s) && run(db, u"PRAGMA synchronous=NORMAL"_s) &&
        run(db, u"CREATE TABLE IF NOT EXISTS guides(playlist TEXT PRIMARY KEY, updated INTEGER)"_s) &&
        run(db, u"CREATE TABLE IF NOT EXISTS channels(playlist TEXT, id TEXT, name TEXT)"_s) &&
        run(db, u"CREATE INDEX IF NOT EXISTS channels_by_name ON channels(playlist, name)"_s) &&
        run(db, u"CREATE TABLE IF NOT EXISTS programmes(playlist TEXT, channel TEXT, start INTEGER, "
                "stop INTEGER, title TEXT)"_s) &&
        run(db,
            u"CREATE INDEX IF NOT EXISTS programmes_by_channel ON programmes(playlist, channel, start)"_s);
    if (!m_open)
        m_error = u"the guide tables could not be made"_s;
}

Store::~Store()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool Store::replace(const QString &playlist, const QList<Source> &sources)
{
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    // Everything below happens inside the transaction: a failure rolls it back whole.
    QSqlQuery removeProgrammes(db);
    removeProgrammes.prepare(u"DELETE FROM programmes WHERE playlist = ?"_s);
    removeProgrammes.addBindValue(playlist);
    QSqlQuery removeChannels(db);
    removeChannels.prepare(u"DELETE FROM channels WHERE playlist = ?"_s);
    removeChannels.addBindValue(playlist);
    bool stored = removeProgrammes.exec() && removeChannels.exec();

    QSqlQuery addChannel(db);
    addChannel.prepare(u"INSERT INTO channels(playlist, id, name) VALUES (?, ?, ?)"_s);
    QSqlQuery addProgramme(db);
    addProgramme.prepare(
        u"INSERT INTO programmes(playlist, channel, start, stop, title) VALUES (?, ?, ?, ?, ?)"_s);
    int complete = 0;
    for (const Source &read : sources) {
        if (!stored)
            break;
        // Each guide on its own: one that breaks off leaves the others.
        if (!run(db, u"SAVEPOINT guide"_s)) {
            stored = false;
            break;
        }
        bool ok = true;
        Reader reader;
        reader.onChannel = [&](const Channel &channel) {
            for (const QString &name : channel.names) {
                addChannel.bindValue(0, playlist);
                addChannel.bindValue(1, channel.id);
                addChannel.bindValue(2, name.toLower());
                ok = ok && addChannel.exec();
            }
        };
        reader.onProgramme = [&](const Programme &programme) {
            addProgramme.bindValue(0, playlist);
            addProgramme.bindValue(1, programme.channel);
            addProgramme.bindValue(2, programme.start);
            addProgramme.bindValue(3, programme.stop);
            addProgramme.bindValue(4, programme.title);
            ok = ok && addProgramme.exec();
        };
        while (ok) {
            const QByteArray piece = read();
            if (piece.isEmpty())
                break;
            ok = reader.feed(piece);
        }
        ok = ok && reader.finish();
        if (ok) {
            ++complete;
            stored = run(db, u"RELEASE SAVEPOINT guide"_s);
        } else {
            m_error = reader.errorString().isEmpty() ? db.lastError().text() : reader.errorString();
            qCInfo(lcCatalogue, "a programme guide could not be read: %s", qPrintable(m_error));
            stored = run(db, u"ROLLBACK TO SAVEPOINT guide"_s) && run(db, u"RELEASE SAVEPOINT guide"_s);
        }
    }
    if (stored && complete > 0) {
        QSqlQuery stamp(db);
        stamp.prepare(u"INSERT OR REPLACE INTO guides(playlist, updated) VALUES (?, ?)"_s);
        stamp.addBindValue(playlist);
        stamp.addBindValue(QDateTime::currentSecsSinceEpoch());
        stored = stamp.exec();
        if (stored && db.commit())
            return true;
        m_error = db.lastError().text();
    }
    db.rollback();
    return false;
}

qint64 Store::updatedAt(const QString &playlist) const
{
    if (!m_open)
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"SELECT updated FROM guides WHERE playlist = ?"_s);
    query.addBindValue(playlist);
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

std::optional<ProgramGuide> Store::window(const QString &playlist, const QString &tvgId, const QString &name,
                                          qint64 now, std::optional<qint64> archiveFrom) const
{
    if (!m_open)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto read = [&](QSqlQuery &query, const QString &channel, bool archived, ProgramList &programs) {
        if (!query.exec())
            return;
        while (query.next()) {
            ProgramModel program;
            program.startTimestamp = QString::number(query.value(0).toLongLong());
            program.stopTimestamp = QString::number(query.value(1).toLongLong());
            program.id = channel + u'-' + program.startTimestamp;
            // Titles travel in Base64, as an Xtream guide delivers them.
            program.title = QString::fromLatin1(query.value(2).toString().toUtf8().toBase64());
            program.hasArchive = archived;
            programs << program;
        }
    };
    const auto programmesOf = [&](const QString &channel) {
        ProgramList programs;
        if (archiveFrom) {
            QSqlQuery past(db);
            past.prepare(u"SELECT start, stop, title FROM programmes WHERE playlist = ? AND channel = ? AND "
                         "start >= ? AND stop <= ? ORDER BY start"_s);
            past.addBindValue(playlist);
            past.addBindValue(channel);
            past.addBindValue(*archiveFrom);
            past.addBindValue(now);
            read(past, channel, true, programs);
        }
        QSqlQuery query(db);
        query.prepare(u"SELECT start, stop, title FROM programmes WHERE playlist = ? AND channel = ? AND "
                      "stop > ? ORDER BY start LIMIT 10"_s);
        query.addBindValue(playlist);
        query.addBindValue(channel);
        query.addBindValue(now);
        read(query, channel, false, programs);
        return programs;
    };
    ProgramList programs;
    if (!tvgId.isEmpty())
        programs = programmesOf(tvgId);
    if (programs.isEmpty() && !name.isEmpty()) {
        QSqlQuery ids(db);
        ids.prepare(u"SELECT DISTINCT id FROM channels WHERE playlist = ? AND name = ?"_s);
        ids.addBindValue(playlist);
        ids.addBindValue(name.trimmed().toLower());
        if (ids.exec()) {
            while (programs.isEmpty() && ids.next())
                programs = programmesOf(ids.value(0).toString());
        }
    }
    if (programs.isEmpty())
        return std::nullopt;
    ProgramGuide guide;
    guide.programs = programs;
    for (const ProgramModel &program : std::as_const(programs)) {
        if (program.stopTimestamp.toLongLong() > now) {
            if (program.startTimestamp.toLongLong() <= now)
                guide.currentProgram = program;
            break;
        }
    }
    return guide;
}

} // namespace Xmltv
