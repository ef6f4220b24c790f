// XMLTV guides: header addresses, times with offsets, the streaming reader (plain, gzip, cut
// short) and the SQLite store with its matching and ten-programme window.
#include "blocs/content/content_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/xmltv_guide.h"
#include "repositories/playlist/playlist_repository.h"
#include "support/fake_xtream_server.h"
#include "support/guide_fixture.h"
#include "support/loopback_server.h"
#include "support/provider_process.h"
#include "support/test_registry.h"

#include <QCoroTask>

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// Compresses data into a single gzip member in one deflate call. windowBits of 16 + MAX_WBITS asks
// zlib for the gzip header and trailer, and deflateBound sizes the buffer so that Z_FINISH
// completes at once; the buffer is then cut to total_out. Joining two results gives a stream of
// two gzip members.
QByteArray gzip(const QByteArray &data)
{
    z_stream zip{};
    deflateInit2(&zip, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zip, uLong(data.size()))), Qt::Uninitialized);
    zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zip.avail_in = uInt(data.size());
    zip.next_out = reinterpret_cast<Bytef *>(out.data());
    zip.avail_out = uInt(out.size());
    deflate(&zip, Z_FINISH);
    out.resize(qsizetype(zip.total_out));
    deflateEnd(&zip);
    return out;
}

// "yyyyMMddhhmmss +0000" of a moment.
QByteArray stamp(qint64 seconds)
{
    // Formats in UTC with the 24-hour HH and a fixed +0000 offset, the XMLTV time form the reader
    // parses.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyyMMddHHmmss"_s).toLatin1() +
           " +0000";
}

// A guide of two channels; "one.tv" has twelve half-hour programmes from an hour before `now`.
QByteArray guide(qint64 now, const QByteArray &titlePrefix = "Show")
{
    // Thirteen programmes in all. Programme i on one.tv starts at now - 3600 + i * 1800, so index
    // 2 starts exactly at now and index 11 ends at now + 4 * 3600. The two.tv programme spans now
    // - 60 to now + 60, and its title uses UTF-8 and escaped angle brackets.
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
        "<channel id=\"one.tv\"><display-name>One HD</display-name><display-name>One</display-name>"
        "</channel>\n<channel id=\"two.tv\"><display-name>Two &amp; Co</display-name></channel>\n";
    for (int i = 0; i < 12; ++i) {
        const qint64 start = now - 3600 + i * 1800;
        xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + 1800) +
               "\" channel=\"one.tv\"><title lang=\"en\">" + titlePrefix + ' ' + QByteArray::number(i) +
               "</title><desc>x</desc></programme>\n";
    }
    xml += "<programme start=\"" + stamp(now - 60) + "\" stop=\"" + stamp(now + 60) +
           "\" channel=\"two.tv\"><title>Caf\xc3\xa9 &lt;live&gt;</title></programme>\n</tv>\n";
    return xml;
}

// Hands `data` over in pieces of `size` bytes.
std::function<QByteArray()> pieces(const QByteArray &data, qsizetype size)
{
    // The read position lives in a shared pointer, so every copy of the returned function moves
    // the same position. Once the data is used up, each call returns an empty array.
    auto at = std::make_shared<qsizetype>(0);
    return [data, size, at] {
        const QByteArray piece = data.mid(*at, size);
        *at += piece.size();
        return piece;
    };
}

// Programmes stored in the guide file at `path` whose title is like `pattern` (SQL LIKE).
int storedProgrammes(const QString &path, const QString &pattern = u"%"_s)
{
    // Opens its own named connection so it can read while a Store holds the file. The inner scope
    // destroys the QSqlDatabase and QSqlQuery before removeDatabase, which needs the connection
    // out of use. Returns -1 when the file cannot be opened or the query fails, for example when
    // the programmes table does not exist.
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"count"_s);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(u"SELECT count(*) FROM programmes WHERE title LIKE ?"_s);
            query.addBindValue(pattern);
            count = query.exec() && query.next() ? query.value(0).toInt() : -1;
        }
    }
    QSqlDatabase::removeDatabase(u"count"_s);
    return count;
}

QString titleOf(const ProgramModel &program)
{
    // Program titles are held as base64 of UTF-8, so this decodes them for comparison with plain
    // text.
    return QString::fromUtf8(QByteArray::fromBase64(program.title.toLatin1()));
}

} // namespace

class XmltvGuideTest : public QObject
{
    Q_OBJECT
private slots:
    void guideAddresses_data();
    void guideAddresses();
    void times_data();
    void times();
    void storeAndWindow_data();
    void storeAndWindow();
    void readerForms_data();
    void readerForms();
    void hostileGuidesAreRefused_data();
    void hostileGuidesAreRefused();
    void guideLogStaysSmall();
    void aGuideThatBreaksAmongOthers();
    void providerFaultsKeepThePrevious_data();
    void providerFaultsKeepThePrevious();
    void brokenGuideIsNotDownloadedOn();
    void slowStoreKeepsTheGuideInTheNetwork();
    void damagedGuideKeepsThePrevious_data();
    void damagedGuideKeepsThePrevious();
    void playlistChannelsAnswerFromTheirGuide();
    void accountGuideIsStoredOnceADay();
    void guideIsStoredAsItArrives();
    void playerQuitsWhileAGuideArrives();
    void guideEncodedAnywayIsRead();
    void gridLookups_data();
    void gridLookups();
    void gridChannelKeysAndSpan();
    void titlesAreSearchedByWords_data();
    void titlesAreSearchedByWords();
    void searchFollowsTheStoredGuide();
};

// The playlist header's x-tvg-url and url-tvg attributes give guide addresses. url-tvg may hold
// several, separated by commas with blanks around them; a byte order mark and CRLF are allowed; a
// repeated address keeps its first place; only http and https count. The attribute must be a whole
// name on the #EXTM3U line, not on an entry.
void XmltvGuideTest::guideAddresses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("addresses");
    QTest::addRow("x-tvg-url") << QByteArray(
                                      "#EXTM3U x-tvg-url=\"http://h/a.xml.gz\"\n#EXTINF:-1,A\nhttp://h/1\n")
                               << QStringList{u"http://h/a.xml.gz"_s};
    QTest::addRow("url-tvg, two, with blanks")
        << QByteArray("\xEF\xBB\xBF#EXTM3U url-tvg=\"http://h/a.xml, https://h/b.xml\"\r\n")
        << QStringList{u"http://h/a.xml"_s, u"https://h/b.xml"_s};
    QTest::addRow("both, the same address once")
        << QByteArray("#EXTM3U x-tvg-url=\"http://h/a.xml\" url-tvg=\"http://h/a.xml,http://h/c.xml\"\n")
        << QStringList{u"http://h/a.xml"_s, u"http://h/c.xml"_s};
    QTest::addRow("not an address") << QByteArray("#EXTM3U x-tvg-url=\"file:///etc/passwd\"\n")
                                    << QStringList{};
    QTest::addRow("a longer attribute name")
        << QByteArray("#EXTM3U my-x-tvg-url=\"http://h/a.xml\"\n") << QStringList{};
    QTest::addRow("no header") << QByteArray("#EXTINF:-1 x-tvg-url=\"http://h/a.xml\",A\n") << QStringList{};
}

void XmltvGuideTest::guideAddresses()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, addresses);
    QCOMPARE(Xmltv::guideAddresses(text), addresses);
}

// A time is YYYYMMDDhhmm, with optional seconds and an optional signed four-digit offset, and UTC
// is local time minus the offset. So 18:00 at +0100 is base - 3600, and 18:00 at -0530 is base +
// 19800. 00:30 the next day at +0200 is 22:30 UTC, which is base + 16200.
void XmltvGuideTest::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: not a time
    const qint64 base = QDateTime(QDate(2026, 12, 16), QTime(18, 0), Qt::UTC).toSecsSinceEpoch();
    QTest::addRow("+0100") << u"20261216180000 +0100"_s << base - 3600;
    QTest::addRow("-0530") << u"20261216180000 -0530"_s << base + 5 * 3600 + 1800;
    QTest::addRow("no offset is UTC") << u"20261216180000"_s << base;
    QTest::addRow("no seconds") << u"202612161800 +0000"_s << base;
    QTest::addRow("over midnight") << u"20261217003000 +0200"_s << base + 4 * 3600 + 1800;
    QTest::addRow("bad month") << u"20261316180000 +0000"_s << qint64(-1);
    QTest::addRow("bad offset") << u"20261216180000 0100"_s << qint64(-1);
    QTest::addRow("empty") << QString() << qint64(-1);
}

void XmltvGuideTest::times()
{
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const std::optional<qint64> parsed = Xmltv::parseTime(text);
    QCOMPARE(parsed.value_or(-1), seconds);
}

void XmltvGuideTest::storeAndWindow_data()
{
    QTest::addColumn<bool>("gzipped");
    QTest::addColumn<int>("pieceSize");
    QTest::addRow("plain, whole") << false << (1 << 20);
    QTest::addRow("plain, 7-byte pieces") << false << 7;
    QTest::addRow("gzip, whole") << true << (1 << 20);
    QTest::addRow("gzip, 5-byte pieces") << true << 5;
}

// Runs for plain and gzip guides, whole and in pieces of 7 or 5 bytes, so the store's result must
// not depend on where the pieces break.
void XmltvGuideTest::storeAndWindow()
{
    QFETCH(bool, gzipped);
    QFETCH(int, pieceSize);
    QTemporaryDir dir;
    Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray xml = guide(now);
    QVERIFY2(store.replace(u"p1"_s, pieces(gzipped ? gzip(xml) : xml, pieceSize)),
             qPrintable(store.errorString()));
    // updatedAt is when the playlist's guide was stored, and 0 for a playlist with none.
    QVERIFY(store.updatedAt(u"p1"_s) >= now);
    QCOMPARE(store.updatedAt(u"p2"_s), 0);

    // By tvg-id: from the programme on air (the third, started 0 to 30 minutes ago), ten.
    const std::optional<ProgramGuide> byId = store.window(u"p1"_s, u"one.tv"_s, u"whatever"_s, now);
    QVERIFY(byId);
    // Starting at index 2 leaves indexes 2 to 11, exactly ten programmes.
    QCOMPARE(byId->programs.size(), 10);
    QVERIFY(byId->currentProgram);
    QCOMPARE(titleOf(*byId->currentProgram), u"Show 2"_s);
    QCOMPARE(titleOf(byId->programs.first()), u"Show 2"_s);
    QCOMPARE(titleOf(byId->programs.last()), u"Show 11"_s);
    QCOMPARE(byId->programs.first().stopTimestamp.toLongLong() -
                 byId->programs.first().startTimestamp.toLongLong(),
             1800);

    // A programme that starts this very second is on air.
    const qint64 boundary = byId->programs.at(1).startTimestamp.toLongLong();
    // The second programme in the window starts at now + 1800, so asking at that second makes Show
    // 3 current: a programme's start is inclusive.
    QCOMPARE(titleOf(*store.window(u"p1"_s, u"one.tv"_s, {}, boundary)->currentProgram), u"Show 3"_s);

    // By any display name, in any case, when the tvg-id is missing or unknown; entities read.
    const auto byName = store.window(u"p1"_s, u"unknown"_s, u"one"_s, now);
    QVERIFY(byName);
    QCOMPARE(titleOf(*byName->currentProgram), u"Show 2"_s);
    // The name match ignores case and compares decoded text, so TWO & CO finds the name written as
    // Two &amp; Co in the XML.
    const auto two = store.window(u"p1"_s, QString(), u"TWO & CO"_s, now);
    QVERIFY(two);
    QCOMPARE(titleOf(*two->currentProgram), u"Caf\u00e9 <live>"_s);
    // Another playlist's guide, an unknown channel, and a time after the guide: nothing.
    QVERIFY(!store.window(u"p2"_s, u"one.tv"_s, u"One"_s, now));
    QVERIFY(!store.window(u"p1"_s, u"three.tv"_s, u"Three"_s, now));
    // A day later every one.tv programme has ended, so no window comes back.
    QVERIFY(!store.window(u"p1"_s, u"one.tv"_s, {}, now + 24 * 3600));
    // Before the guide starts: programmes, none on air.
    const auto early = store.window(u"p1"_s, u"one.tv"_s, {}, now - 7200);
    // Two hours before now no programme has begun; the window still lists programmes, but none is
    // current.
    QVERIFY(early && !early->currentProgram);
}

// What the reader hands over from documents of many forms, and whether it takes them as whole.
void XmltvGuideTest::readerForms_data()
{
    // Each row says whether the document is accepted whole and what the callbacks collected, in
    // the form the column's comment gives. Every row runs whole, then in 3-byte and 1-byte pieces.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>(
        "read"); // channels "id=name|name;" then programmes "channel@start+length:title;"

    const QByteArray times = "start=\"20261216180000 +0000\" stop=\"20261216183000 +0000\"";
    const QByteArray programme = "<programme " + times + " channel=\"a\"><title>T</title></programme>";
    const QString t = u"1797444000"_s; // 2026-12-16 18:00 UTC
    // The byte order mark, declaration, DOCTYPE with an internal subset and comments are skipped.
    // Display names are trimmed, and self-closing elements such as icon are passed over.
    QTest::addRow("prolog, DOCTYPE with a subset, comments, empty elements")
        << QByteArray(
               "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv [ <!ENTITY x \"y\"> ]>\n"
               "<!-- made <by> hand --><tv><channel id=\"a\"><display-name>A</display-name>"
               "<icon src=\"http://h/a.png\"/><display-name lang='en'> A two </display-name></channel>" +
               programme + "</tv><!-- after -->\n")
        << true << u"a=A|A two;a@%1+1800:T;"_s.arg(t);
    // Character and predefined references are decoded in attributes and text, CDATA is kept as it
    // stands, and an unknown reference or a bare & is kept verbatim. A > inside a quoted attribute
    // does not end the tag, and only the first title is used.
    QTest::addRow("references, CDATA, quotes holding '>'")
        << QByteArray("<tv><channel id=\"a&amp;b\"><display-name>Caf&#233; &#x263A; &lt;&gt;&quot;&apos;"
                      "</display-name></channel><programme " +
                      times +
                      " channel='a&amp;b' note=\"x > y\"><title><![CDATA[<b>&amp;</b>]]> &unknown; &</title>"
                      "<title>second title</title></programme></tv>")
        << true << u"a&b=Caf\u00e9 \u263a <>\"';a&b@%1+1800:<b>&amp;</b> &unknown; &;"_s.arg(t);
    // The declared ISO-8859-1 encoding turns the single byte E9 into é.
    QTest::addRow("latin-1 declared")
        << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><tv><channel id=\"c\"><display-name>Caf\xe9"
                      "</display-name></channel></tv>")
        << true << u"c=Caf\u00e9;"_s;
    // Programmes with an unparsable start or no channel attribute are dropped without failing the
    // document.
    QTest::addRow("programmes without times or channel are left out")
        << QByteArray(
               "<tv><programme start=\"x\" stop=\"20261216183000\" channel=\"a\"><title>N</title></programme>"
               "<programme " +
               times + "><title>N</title></programme>" + programme + "</tv>")
        << true << u"a@%1+1800:T;"_s.arg(t);
    QTest::addRow("empty root") << QByteArray("<?xml version=\"1.0\"?><tv/>\n") << true << QString();
    // Rows with whole false must fail in feed or finish. Where read is not empty, what came before
    // the fault must still be delivered, as with the unclosed root whose programme is reported
    // although the document is not whole.
    QTest::addRow("end tags crossed")
        << QByteArray("<tv><programme " + times + " channel=\"a\"><title>T</programme></title></tv>") << false
        << QString();
    QTest::addRow("a second root") << QByteArray("<tv></tv><tv></tv>") << false << QString();
    QTest::addRow("root never closed") << QByteArray("<tv>" + programme) << false << u"a@%1+1800:T;"_s.arg(t);
    QTest::addRow("comment never closed") << QByteArray("<tv></tv><!-- open") << false << QString();
    // UTF-16 input and an encoding the reader does not know are refused.
    QTest::addRow("UTF-16") << QByteArray("\xFF\xFE<\0t\0v\0/\0>\0", 12) << false << QString();
    QTest::addRow("unknown encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"x-nothing\"?><tv/>") << false << QString();
    // A stream of two gzip members is read through both, giving a channel with no names.
    QTest::addRow("two gzip members")
        << gzip("<tv><channel id=\"a\">") + gzip("</channel></tv>") << true << u"a=;"_s;
}

void XmltvGuideTest::readerForms()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, whole);
    QFETCH(QString, read);
    // Whole, and in 3-byte and 1-byte pieces that cut every token somewhere.
    for (const qsizetype size : {xml.size(), qsizetype(3), qsizetype(1)}) {
        Xmltv::Reader reader;
        QString got;
        reader.onChannel = [&](const Xmltv::Channel &channel) {
            got += channel.id + u'=' + channel.names.join(u'|') + u';';
        };
        reader.onProgramme = [&](const Xmltv::Programme &programme) {
            got += programme.channel + u'@' + QString::number(programme.start) + u'+' +
                   QString::number(programme.stop - programme.start) + u':' + programme.title + u';';
        };
        // Feeding stops at the first refusal, and finish runs only when every feed succeeded,
        // because && short-circuits.
        bool fed = true;
        for (qsizetype at = 0; fed && at < xml.size(); at += size)
            fed = reader.feed(QByteArrayView(xml).sliced(at, std::min(size, xml.size() - at)));
        QCOMPARE(fed && reader.finish(), whole);
        // A broken document with an empty read column may have delivered anything before its
        // fault, so its output is checked only when it is whole or the row names what must come
        // out.
        if (whole || !read.isEmpty())
            QCOMPARE(got, read);
    }
}

void XmltvGuideTest::hostileGuidesAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("inflated"); // the reader's limits
    QTest::addColumn<qsizetype>("token");
    QTest::addColumn<QString>("error"); // empty: read whole
    // Each row sets the reader's limits on inflated size and token size, and gives either the
    // exact message expected or an empty string when the guide must be read whole.
    const qint64 mb = qint64(1) << 20;
    const QByteArray head =
        "<?xml version=\"1.0\"?>\n<tv><channel id=\"a\"><display-name>A</display-name></channel>\n";
    const QByteArray filler(3 * mb, 'x');
    // 64 MB of newlines compress to a tiny fraction of that, so the ratio check fires long before
    // the 2048 MB size limit could.
    QTest::addRow("inflates a thousand times")
        << gzip(head + QByteArray(64 * mb, '\n') + "</tv>") << 2048 * mb << 1 * mb
        << "the guide inflates to more than 50 times its compressed size, which is not read";
    QByteArray many = head;
    // Adds programmes until the text passes 6 MB, so a 4 MB inflated limit refuses it and an 8 MB
    // limit lets it through.
    for (int i = 0; many.size() < 6 * mb; ++i)
        many +=
            "<programme start=\"20261216180000 +0000\" stop=\"20261216183000 +0000\" channel=\"a\"><title>" +
            QByteArray::number(i * 7919) + "</title></programme>\n";
    QTest::addRow("inflates past the limit") << gzip(many + "</tv>") << 4 * mb << 1 * mb
                                             << "the guide inflates to more than 4 MB, which is not read";
    QTest::addRow("within the limits") << gzip(many + "</tv>") << 8 * mb << 1 * mb << QString();
    // An unclosed comment, CDATA section, tag or title is refused for its kind of token once it
    // passes the 1 MB token limit; the 3 MB filler is well past that limit.
    QTest::addRow("comment never closed")
        << head + "<!-- " + filler << 2048 * mb << 1 * mb
        << "the guide holds a comment longer than 1024 KB, which is not read";
    QTest::addRow("CDATA never closed")
        << head + "<programme><title><![CDATA[" + filler << 2048 * mb << 1 * mb
        << "the guide holds a CDATA section longer than 1024 KB, which is not read";
    QTest::addRow("tag never closed") << head + "<programme title=\"" + filler << 2048 * mb << 1 * mb
                                      << "the guide holds a tag longer than 1024 KB, which is not read";
    QTest::addRow("title never closed")
        << head +
               "<programme start=\"20261216180000 +0000\" stop=\"20261216183000 +0000\" "
               "channel=\"a\"><title>" +
               filler
        << 2048 * mb << 1 * mb << "the guide holds a title or name longer than 1024 KB, which is not read";
    // A comment that closes only after passing the limit is refused too, while a 4 MB token limit
    // lets the same 3 MB comment through.
    QTest::addRow("comment closed past the limit")
        << head + "<!-- " + filler + " -->" + "</tv>" << 2048 * mb << 1 * mb
        << "the guide holds a comment longer than 1024 KB, which is not read";
    QTest::addRow("long comment closed within the limit")
        << head + "<!-- " + filler + " -->" + "</tv>" << 2048 * mb << 4 * mb << QString();
    // Text before any root element is refused as not a guide.
    QTest::addRow("a list, not a guide") << QByteArray("[{\"num\":1}]") + filler << 2048 * mb << 1 * mb
                                         << "the guide holds text outside its root element";
}

// Guides that would take memory or time without end are refused as soon as that shows, not at
// their end; each byte is looked at a bounded number of times however the guide is cut.
void XmltvGuideTest::hostileGuidesAreRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, inflated);
    QFETCH(qsizetype, token);
    QFETCH(QString, error);
    Xmltv::ReaderLimits limits;
    limits.inflated = inflated;
    limits.token = token;
    Xmltv::Reader reader(limits);
    qsizetype fed = 0;
    bool ok = true;
    // Small pieces: a scan from the start of what waits at each one would take minutes.
    constexpr qsizetype piece = 512;
    // Fed in 512-byte pieces until the first refusal; fed then points one piece past where the
    // refusal happened.
    for (; ok && fed < data.size(); fed += piece)
        ok = reader.feed(QByteArrayView(data).sliced(fed, std::min(piece, data.size() - fed)));
    if (error.isEmpty()) {
        QVERIFY2(ok && reader.finish(), qPrintable(reader.errorString()));
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(reader.errorString(), error);
    // The refusal must come before the last piece, so the reader never buffers or inflates the
    // whole input.
    QVERIFY(fed < data.size()); // refused before its end
    // Given at once, the guide is refused for the same reason.
    Xmltv::Reader whole(limits);
    // Either feed or finish may refuse it; the message must be the same as in the piecewise run.
    QVERIFY(!(whole.feed(data) && whole.finish()));
    QCOMPARE(whole.errorString(), error);
}

// A guide is committed in batches, so the write-ahead log stays near its limit however long the
// guide is, while the previous guide is read meanwhile and stays until the new one is whole.
void XmltvGuideTest::guideLogStaysSmall()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"guide.sqlite"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray xml = "<tv>";
    // Sixty thousand one-minute programmes spread over fifty channels.
    for (int i = 0; i < 60000; ++i)
        xml += "<programme start=\"" + stamp(now + i * 60) + "\" stop=\"" + stamp(now + i * 60 + 60) +
               "\" channel=\"c" + QByteArray::number(i % 50) + "\"><title>Programme number " +
               QByteArray::number(i) + " of the long guide</title></programme>\n";
    xml += "</tv>";
    Xmltv::Store reading(path); // the interface's connection
    Xmltv::Store store(path);
    // Small write limits force many commits over this guide.
    store.setWriteLimits(2000, 256 << 10);
    // A first guide for p1, so there is a previous guide to read while the long one replaces it.
    QVERIFY(store.replace(u"p1"_s, pieces(guide(now), 4096)));
    qint64 largestLog = 0;
    int previousSeen = 0;
    int committed = 0; // the most programmes in the file while the guide is read
    const auto read = pieces(xml, 64 << 10);
    // The source runs each time the store asks for more. It samples the WAL file's size, whether
    // the reading connection still sees the old ten-programme window, and how many programmes the
    // file holds, then hands over the next 64 KB.
    QVERIFY2(store.replace(u"p1"_s,
                           [&] {
                               largestLog = std::max(largestLog, QFileInfo(path + u"-wal"_s).size());
                               const auto window = reading.window(u"p1"_s, u"one.tv"_s, {}, now);
                               previousSeen += window && window->programs.size() == 10;
                               committed = std::max(committed, storedProgrammes(path));
                               return read();
                           }),
             qPrintable(store.errorString()));
    largestLog = std::max(largestLog, QFileInfo(path + u"-wal"_s).size());
    QCOMPARE(storedProgrammes(path), 60000);
    QVERIFY(previousSeen > 0);
    // More than 40000 new rows plus the old guide's 13 were visible together, so batches were
    // committed while the old guide was still kept.
    QVERIFY(committed > 13 + 40000);
    // The log must stay under a quarter of the guide's size.
    QVERIFY2(largestLog < qint64(xml.size()) / 4,
             qPrintable(u"the log grew to %1 bytes for %2 of guide"_s.arg(largestLog).arg(xml.size())));
    // Once the replace is done, the last programme is found by words of its title.
    const auto hits = reading.search(u"p1"_s, u"number 59999"_s, now, 5);
    QCOMPARE(hits.size(), 1);
}

// Of two guides, the one that breaks off after some of its batches were committed leaves
// nothing behind, and the titles of the other are found.
void XmltvGuideTest::aGuideThatBreaksAmongOthers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"guide.sqlite"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray broken = "<tv>";
    for (int i = 0; i < 5000; ++i)
        broken += "<programme start=\"" + stamp(now + i * 60) + "\" stop=\"" + stamp(now + i * 60 + 60) +
                  "\" channel=\"one.tv\"><title>Broken " + QByteArray::number(i) + "</title></programme>\n";
    // An unfinished programme element with the root closed inside it breaks the document only at
    // its very end, after batches of the 5000 programmes have been written.
    broken += "<programme></tv>";
    Xmltv::Store store(path);
    store.setWriteLimits(1000, 256 << 10);
    // Both sources go under p1 in one replace. The broken one is dropped entirely, and the replace
    // still succeeds on the other.
    QVERIFY(
        store.replace(u"p1"_s, QList<Xmltv::Store::Source>{pieces(broken, 4096), pieces(guide(now), 4096)}));
    // Only the second guide's 13 programmes remain.
    QCOMPARE(storedProgrammes(path), 13);
    QCOMPARE(storedProgrammes(path, u"Broken%"_s), 0);
    // Searching from two hours before now finds the twelve Show titles; the two.tv title does not
    // contain the word.
    QCOMPARE(store.search(u"p1"_s, u"show"_s, now - 7200, 50).size(), 12);
    QCOMPARE(store.search(u"p1"_s, u"broken"_s, now - 7200, 50).size(), 0);
    const auto window = store.window(u"p1"_s, u"one.tv"_s, {}, now);
    QVERIFY(window);
    QCOMPARE(titleOf(*window->currentProgram), u"Show 2"_s);
}

void XmltvGuideTest::providerFaultsKeepThePrevious_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addRow("a gzip guide that inflates 1000 times") << u"bomb"_s;
    QTest::addRow("a guide with a comment never closed") << u"open-comment"_s;
    QTest::addRow("a body that never ends") << u"endless"_s;
    QTest::addRow("a body that stalls after its headers") << u"stall"_s;
}

// The provider's broken guides: each is given up, and the guide stored before stays.
void XmltvGuideTest::providerFaultsKeepThePrevious()
{
    QFETCH(QString, fault);
    ProviderProcess provider;
    // The provider runs as a separate process with a catalogue of five; replyStallSeconds of 1
    // keeps the stall fault short.
    QVERIFY2(provider.start({}, {"--catalogue-size", "5"}), qPrintable(provider.errorString()));
    TestRegistry registry(provider.serviceBaseUrl());
    registry.settings().replyStallSeconds = 1;
    ContentRepository &repository = registry.get<ContentRepository>();
    const QString path = repository.guidePath();
    const QStringList addresses{provider.baseUrl() + u"/guide.xml.gz"_s};
    // The first refresh stores a good guide to compare against.
    QCoro::waitFor(repository.refreshGuide(u"http://lists/a.m3u"_s, addresses, false));
    const int stored = storedProgrammes(path);
    QVERIFY(stored > 0);
    // Sets the named fault on the guide's path; the control reply must not be empty.
    QVERIFY(!provider.control(u"/control/fault?set="_s + fault + u":/guide.xml.gz"_s).isEmpty());
    QCoro::waitFor(repository.refreshGuide(u"http://lists/a.m3u"_s, addresses, false));
    // The count is unchanged, and no title from the faulty guide got in.
    QCOMPARE(storedProgrammes(path), stored);
    QCOMPARE(storedProgrammes(path, u"Never read"_s), 0);
}

// A guide the reader has given up on is downloaded no further.
void XmltvGuideTest::brokenGuideIsNotDownloadedOn()
{
    std::atomic<qint64> sent{0};
    LoopbackServer guides;
    guides.routes().Get("/epg.xml", [&](const httplib::Request &, httplib::Response &response) {
        // The body starts with a closed root followed by stray text, which the reader refuses. It
        // then streams 64 KB pieces up to 1 GB, and sent records the last offset the server
        // reached.
        response.set_chunked_content_provider("application/xml", [&](size_t offset, httplib::DataSink &sink) {
            static const std::string records(65536, 'x');
            if (offset > (size_t(1) << 30)) {
                sink.done();
                return true;
            }
            sent = qint64(offset);
            return offset == 0 ? sink.write("<tv></tv> not a guide", 21)
                               : sink.write(records.data(), records.size());
        });
    });
    guides.start();
    TestRegistry registry(guides.baseUrl());
    ContentRepository &repository = registry.get<ContentRepository>();
    QCoro::waitFor(
        repository.refreshGuide(u"http://lists/a.m3u"_s, {guides.baseUrl() + u"/epg.xml"_s}, false));
    // Less than 64 MB may go out before the client stops reading.
    QVERIFY2(sent < qint64(64) << 20, qPrintable(QString::number(sent.load())));
}

// While the store is behind (here: another connection holds the file's write lock until the
// store gives up waiting for it), the guide waits in the network, not in memory.
void XmltvGuideTest::slowStoreKeepsTheGuideInTheNetwork()
{
    std::atomic<qint64> sent{0};
    LoopbackServer guides;
    guides.routes().Get("/epg.xml", [&](const httplib::Request &, httplib::Response &response) {
        // After <tv>, the body is endless blank lines in 1 MB pieces up to 1 GB. The reader
        // accepts them, so only the store can hold the download up.
        response.set_chunked_content_provider("application/xml", [&](size_t offset, httplib::DataSink &sink) {
            static const std::string blanks(1 << 20, '\n');
            if (offset == 0)
                return sink.write("<tv>", 4);
            if (offset > (size_t(1) << 30)) {
                sink.done();
                return true;
            }
            sent = qint64(offset);
            return sink.write(blanks.data(), blanks.size());
        });
    });
    guides.start();
    TestRegistry registry(guides.baseUrl());
    ContentRepository &repository = registry.get<ContentRepository>();
    const QString path = repository.guidePath();
    {
        Xmltv::Store made(path); // the tables, so the lock can be taken
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"lock"_s);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery lock(db);
        // BEGIN IMMEDIATE takes the write lock and holds it through the whole refresh, until
        // ROLLBACK.
        QVERIFY(lock.exec(u"BEGIN IMMEDIATE"_s));
        QCoro::waitFor(
            repository.refreshGuide(u"http://lists/a.m3u"_s, {guides.baseUrl() + u"/epg.xml"_s}, false));
        QVERIFY(lock.exec(u"ROLLBACK"_s));
    }
    QSqlDatabase::removeDatabase(u"lock"_s);
    // The 64 MB bound shows the download was held back rather than buffered while the store
    // waited.
    QVERIFY2(sent < qint64(64) << 20, qPrintable(QString::number(sent.load())));
}

void XmltvGuideTest::damagedGuideKeepsThePrevious_data()
{
    QTest::addColumn<QByteArray>("damaged");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray newer = guide(now, "Newer");
    // Two thirds of a plain guide, half of a gzip stream, programmes closed with the wrong tag,
    // gzip magic bytes followed by garbage, and no bytes at all: each must fail.
    QTest::addRow("cut short") << newer.left(newer.size() * 2 / 3);
    QTest::addRow("gzip cut short") << gzip(newer).left(gzip(newer).size() / 2);
    QTest::addRow("broken XML") << QByteArray(newer).replace("</programme>", "</program>");
    QTest::addRow("not a guide at all") << QByteArray("\x1f\x8b garbage that is no gzip");
    QTest::addRow("empty") << QByteArray();
}

void XmltvGuideTest::damagedGuideKeepsThePrevious()
{
    QFETCH(QByteArray, damaged);
    QTemporaryDir dir;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
        QVERIFY(store.replace(u"p1"_s, pieces(guide(now), 4096)));
        // The replace must return false and leave a message.
        QVERIFY(!store.replace(u"p1"_s, pieces(damaged, 4096)));
        QVERIFY(!store.errorString().isEmpty());
    }
    // Reopened: the previous guide is whole.
    Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
    // A fresh Store on the same file still returns the old guide, so nothing of the failed replace
    // was committed.
    const auto window = store.window(u"p1"_s, u"one.tv"_s, {}, now);
    QVERIFY(window);
    QCOMPARE(window->programs.size(), 10);
    QCOMPARE(titleOf(*window->currentProgram), u"Show 2"_s);
}

// An M3U playlist that names a gzip guide: after the catalogue has loaded, the guide is fetched
// and stored, and its channels' programmes come from it, matched by tvg-id or by name.
void XmltvGuideTest::playlistChannelsAnswerFromTheirGuide()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    LoopbackServer guides;
    const QByteArray zipped = gzip(guide(now));
    std::atomic<int> guideRequests{0};
    guides.routes().Get("/epg.xml.gz", [&](const httplib::Request &, httplib::Response &response) {
        // Counts requests, so the second load can show that the guide was not fetched again.
        ++guideRequests;
        response.set_content(zipped.toStdString(), "application/gzip");
    });
    guides.start();
    FakeXtreamServer server;
    // The first entry has a tvg-id found in the guide. The second has only a name, which matches
    // two.tv's display name after entity decoding. The third matches nothing.
    server.setM3u("#EXTM3U x-tvg-url=\"" + guides.baseUrl().toUtf8() +
                  "/epg.xml.gz\"\n"
                  "#EXTINF:-1 tvg-id=\"one.tv\" tvg-name=\"Channel One\" group-title=\"News\",Channel One\n"
                  "http://127.0.0.1/live/u/p/1.ts\n"
                  "#EXTINF:-1 group-title=\"News\",Two & Co\nhttp://127.0.0.1/live/u/p/2.ts\n"
                  "#EXTINF:-1 group-title=\"News\",Three\nhttp://127.0.0.1/live/u/p/3.ts\n");
    server.start();
    TestRegistry registry(server.serviceBaseUrl());
    registry.openBoxes(u"p1"_s);
    ContentBloc &bloc = registry.get<ContentBloc>();
    ContentRepository &repository = registry.get<ContentRepository>();
    bloc.loadContents(server.baseUrl() + u"/get.php?username=u&password=p"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bloc.state().status == ContentProcessStatus::LOADED, 30000);
    const ChannelList channels = bloc.state().channels;
    QCOMPARE(channels.size(), 3);

    const auto programmesOf = [&](const ChannelPtr &channel) {
        return QCoro::waitFor(repository.getPrograms(channel));
    };
    // The guide arrives after the catalogue, so the first lookup is retried until it returns a
    // window.
    QTRY_VERIFY_WITH_TIMEOUT(programmesOf(channels.at(0)).has_value(), 30000);
    const std::optional<ProgramGuide> one = programmesOf(channels.at(0));
    QCOMPARE(one->programs.size(), 10);
    QCOMPARE(titleOf(*one->currentProgram), u"Show 2"_s);
    const std::optional<ProgramGuide> two = programmesOf(channels.at(1)); // by its name
    QVERIFY(two);
    QCOMPARE(titleOf(*two->currentProgram), u"Caf\u00e9 <live>"_s);
    // Three has no guide channel and so no programmes.
    QVERIFY(!programmesOf(channels.at(2)));
    QCOMPARE(guideRequests.load(), 1);

    // A second load from the fresh cache keeps the day-old guide without asking for it again.
    bloc.loadContents(server.baseUrl() + u"/get.php?username=u&password=p"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bloc.state().status == ContentProcessStatus::LOADED, 30000);
    QVERIFY(programmesOf(bloc.state().channels.at(0)).has_value());
    QCOMPARE(guideRequests.load(), 1);
}

// An Xtream Codes account: after the catalogue has loaded, the panel's whole guide is fetched
// and stored; a failed one is asked for again at the next load, a stored one not within a day.
void XmltvGuideTest::accountGuideIsStoredOnceADay()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    FakeXtreamServer server;
    // The login reply carries now as the server's time. The first guide request is answered with
    // status 503 and the body busy.
    server.setAction(QString(),
                     FakeXtreamServer::loginReply(
                         "null", now, QDateTime::fromSecsSinceEpoch(now).toString(u"yyyy-MM-dd HH:mm:ss"_s)));
    server.setGuide("busy", 503);
    server.start();
    TestRegistry registry(server.serviceBaseUrl());
    registry.openBoxes(u"p1"_s);
    QVERIFY(QCoro::waitFor(registry.get<PlaylistRepository>().checkIsXtreme(
        server.baseUrl() + u"/get.php?username=u&password=p&type=m3u_plus&output=ts"_s)));
    ContentBloc &bloc = registry.get<ContentBloc>();
    const QString path = registry.get<ContentRepository>().guidePath();
    const auto load = [&] {
        bloc.loadContents();
        QTRY_VERIFY_WITH_TIMEOUT(bloc.state().status == ContentProcessStatus::LOADED, 30000);
    };

    // The failed guide is requested at the first load. After the guide is set, the next load
    // requests it again and stores its 13 programmes.
    load();
    QTRY_COMPARE(server.count(u"#xmltv"_s), 1);
    server.setGuide(guide(now));
    load();
    QTRY_COMPARE(server.count(u"#xmltv"_s), 2);
    QTRY_COMPARE(storedProgrammes(path), 13);
    // Two more loads within the day make no further request and leave the store as it was.
    load();
    load();
    QCOMPARE(server.count(u"#xmltv"_s), 2);
    QCOMPARE(storedProgrammes(path), 13);
}

// A guide goes to the store as it arrives, in many pieces; one whose download breaks off keeps
// the guide stored before.
void XmltvGuideTest::guideIsStoredAsItArrives()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Some 3 MB: the small guide (twelve of its thirteen titles begin with the prefix) and 20000
    // programmes of another channel.
    const auto bigGuide = [now](const QByteArray &prefix) {
        // The filler goes before the closing </tv>, giving 12 + 20000 titles with the prefix and
        // 20013 programmes in all. The body is held in a shared std::string, so a provider keeps
        // the body it started with.
        QByteArray xml = guide(now, prefix);
        QByteArray filler;
        for (int i = 0; i < 20000; ++i)
            filler += "<programme start=\"" + stamp(now + i * 60) + "\" stop=\"" + stamp(now + i * 60 + 60) +
                      "\" channel=\"filler.tv\"><title>" + prefix + " filler " + QByteArray::number(i) +
                      "</title><desc>" + QByteArray(80, 'd') + "</desc></programme>\n";
        return std::make_shared<const std::string>(
            xml.insert(xml.lastIndexOf("</tv>"), filler).toStdString());
    };
    std::shared_ptr<const std::string> served = bigGuide("Old");
    std::atomic<bool> cut{false};
    LoopbackServer guides;
    guides.routes().Get("/epg.xml", [&](const httplib::Request &, httplib::Response &response) {
        // Copies the current body and cut flag when the request arrives, so changing them between
        // refreshes affects only later requests.
        const std::shared_ptr<const std::string> body = served;
        const bool cutShort = cut;
        response.set_chunked_content_provider(
            "application/xml", [body, cutShort](size_t offset, httplib::DataSink &sink) {
                // Returning false from the provider drops the connection halfway through the body.
                if (cutShort && offset >= body->size() / 2)
                    return false; // the connection drops
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                return sink.write(body->data() + offset, std::min<size_t>(65536, body->size() - offset));
            });
    });
    guides.start();
    TestRegistry registry(guides.baseUrl());
    ContentRepository &repository = registry.get<ContentRepository>();
    const QString path = repository.guidePath();
    const QStringList addresses{guides.baseUrl() + u"/epg.xml"_s};

    QCoro::waitFor(repository.refreshGuide(u"http://lists/a.m3u"_s, addresses, false));
    QCOMPARE(storedProgrammes(path, u"Old%"_s), 20012);
    served = bigGuide("New");
    cut = true;
    QCoro::waitFor(repository.refreshGuide(u"http://lists/a.m3u"_s, addresses, false));
    // The cut download leaves the old guide whole and stores none of the new titles.
    QCOMPARE(storedProgrammes(path, u"Old%"_s), 20012);
    QCOMPARE(storedProgrammes(path, u"New%"_s), 0);
    cut = false;
    QCoro::waitFor(repository.refreshGuide(u"http://lists/a.m3u"_s, addresses, false));
    // Uncut, the new guide replaces the old one: 20013 programmes, 20012 of them starting with
    // New.
    QCOMPARE(storedProgrammes(path), 20013);
    QCOMPARE(storedProgrammes(path, u"New%"_s), 20012);
}

// The player quits while a guide is half downloaded: its store's reader stops, nothing waits.
void XmltvGuideTest::playerQuitsWhileAGuideArrives()
{
    const QByteArray xml = guide(QDateTime::currentSecsSinceEpoch());
    std::atomic<bool> halfSent{false};
    std::atomic<bool> released{false};
    LoopbackServer guides;
    guides.routes().Get("/epg.xml", [&](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("application/xml", [&](size_t offset, httplib::DataSink &sink) {
            // Sends half the guide, then holds the server thread until released, so the download
            // stays open.
            if (offset == 0)
                return sink.write(xml.constData(), size_t(xml.size() / 2));
            halfSent = true;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return false;
        });
    });
    guides.start();
    // The guard releases the server thread on every exit, so the server can stop at the end.
    const auto release = qScopeGuard([&] { released = true; });
    auto registry = std::make_unique<TestRegistry>(guides.baseUrl());
    ContentRepository &repository = registry->get<ContentRepository>();
    const QString path = repository.guidePath();
    // The task is kept but never awaited; it stays pending while the second half of the guide is
    // held back.
    QCoro::Task<> refreshing =
        repository.refreshGuide(u"http://lists/a.m3u"_s, {guides.baseUrl() + u"/epg.xml"_s}, false);
    QTRY_VERIFY(halfSent.load());
    registry.reset();                     // returns: the reader was told the guide ends here
    QVERIFY(storedProgrammes(path) <= 0); // nothing stored (or the folder went with the registry)
}

// A server that compresses the guide although it was asked not to: the reader knows gzip by its
// first bytes.
void XmltvGuideTest::guideEncodedAnywayIsRead()
{
    const QByteArray zipped = gzip(guide(QDateTime::currentSecsSinceEpoch()));
    LoopbackServer guides;
    guides.routes().Get("/epg.xml", [&](const httplib::Request &, httplib::Response &response) {
        // The body is gzip and is labelled as such; either way the store must end up with all 13
        // programmes.
        response.set_header("Content-Encoding", "gzip");
        response.set_content(zipped.toStdString(), "application/xml");
    });
    guides.start();
    TestRegistry registry(guides.baseUrl());
    ContentRepository &repository = registry.get<ContentRepository>();
    QCoro::waitFor(
        repository.refreshGuide(u"http://lists/a.m3u"_s, {guides.baseUrl() + u"/epg.xml"_s}, false));
    QCOMPARE(storedProgrammes(repository.guidePath()), 13);
}

namespace {

// Programmes of "news.tv" two hours apart from `now` - 4 h, with these titles in order.
QByteArray titledGuide(qint64 now, const QList<QByteArray> &titles)
{
    // Each programme lasts one hour, and starts are two hours apart. With five titles the starts
    // run from now - 4 h to now + 4 h, and the one at index 2 is on air at now.
    QByteArray xml = "<tv><channel id=\"news.tv\"><display-name>News</display-name></channel>\n";
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const qint64 start = now - 4 * 3600 + i * 7200;
        xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + 3600) +
               "\" channel=\"news.tv\"><title>" + titles.at(i) + "</title></programme>\n";
    }
    return xml + "</tv>\n";
}

// The third title holds a numeric reference that the reader turns into an en dash, as the expected
// titles show.
const QList<QByteArray> searchTitles{
    "\xc3\x89" "dition sp\xc3\xa9" "ciale", // -4 h: Édition spéciale
    "Le journal de 20 heures",                 // -2 h
    "Match : Lyon &#8211; Paris",              // now
    "Lyonnaise des eaux",                      // +2 h
    "\xe6\x9d\xb1\xe4\xba\xac Express", // +4 h: 東京 Express
};

} // namespace

// With past true the search starts at 0, so every programme counts; otherwise only programmes not
// yet ended at now count. Words match whole, in any order, without regard to accents or case,
// except the last word, which may be a prefix.
void XmltvGuideTest::titlesAreSearchedByWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("past"); // from the start of the guide, else from now
    QTest::addColumn<QStringList>("titles");
    QTest::addRow("accents and case") << u"EDITION"_s << true << QStringList{u"Édition spéciale"_s};
    QTest::addRow("accents typed") << u"spéciale"_s << true << QStringList{u"Édition spéciale"_s};
    QTest::addRow("words in any order") << u"paris lyon"_s << true << QStringList{u"Match : Lyon – Paris"_s};
    QTest::addRow("last word begun") << u"lyon"_s << true
                                     << QStringList{u"Match : Lyon – Paris"_s, u"Lyonnaise des eaux"_s};
    QTest::addRow("only the last word begun") << u"lyo paris"_s << true << QStringList{};
    QTest::addRow("a word missing") << u"lyon marseille"_s << true << QStringList{};
    QTest::addRow("digits") << u"20"_s << true << QStringList{u"Le journal de 20 heures"_s};
    QTest::addRow("beyond Latin") << u"東京"_s << true << QStringList{u"東京 Express"_s};
    // The journal ran from now - 2 h to now - 1 h, so it has ended before now.
    QTest::addRow("ended before now left out") << u"journal"_s << false << QStringList{};
    QTest::addRow("on air and later") << u"ly"_s << false
                                      << QStringList{u"Match : Lyon – Paris"_s, u"Lyonnaise des eaux"_s};
    // The text never acts as query syntax.
    QTest::addRow("quotes") << u"\"match\" \""_s << true << QStringList{u"Match : Lyon – Paris"_s};
    QTest::addRow("operators") << u"lyon OR journal"_s << true << QStringList{};
    QTest::addRow("more operators") << u"lyon NEAR(x) NOT -eaux *"_s << true << QStringList{};
    QTest::addRow("column filter") << u"title:match"_s << true << QStringList{};
    QTest::addRow("only punctuation") << u"\" * : ( )"_s << true << QStringList{};
}

void XmltvGuideTest::titlesAreSearchedByWords()
{
    QFETCH(QString, text);
    QFETCH(bool, past);
    QFETCH(QStringList, titles);
    QTemporaryDir dir;
    Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Stored in 64-byte pieces.
    QVERIFY2(store.replace(u"p1"_s, pieces(titledGuide(now, searchTitles), 64)), qPrintable(store.errorString()));
    QStringList found;
    // A limit of 10 is above the five titles, so every match is returned.
    for (const Xmltv::FoundProgramme &programme : store.search(u"p1"_s, text, past ? 0 : now, 10)) {
        QCOMPARE(programme.channel, u"news.tv"_s);
        QCOMPARE(programme.stop - programme.start, 3600);
        found << programme.title;
    }
    QCOMPARE(found, titles);
}

void XmltvGuideTest::searchFollowsTheStoredGuide()
{
    // Another playlist's guide is not searched; a new guide replaces the old titles, and a
    // limit keeps the earliest.
    QTemporaryDir dir;
    Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(store.replace(u"p1"_s, pieces(titledGuide(now, searchTitles), 1 << 20)));
    QVERIFY(store.replace(u"p2"_s, pieces(titledGuide(now, {"Morning news", "Evening news"}), 1 << 20)));
    // p2's news titles are not found under p1.
    QCOMPARE(store.search(u"p1"_s, u"news"_s, 0, 10).size(), 0);
    QCOMPARE(store.search(u"p2"_s, u"news"_s, 0, 10).size(), 2);
    // With a limit of one, the earlier-starting title is the one kept.
    QCOMPARE(store.search(u"p2"_s, u"news"_s, 0, 1).value(0).title, u"Morning news"_s);
    // Replacing p1's guide removes its old titles from search and leaves p2 as it was.
    QVERIFY(store.replace(u"p1"_s, pieces(titledGuide(now, {"Late news"}), 1 << 20)));
    QCOMPARE(store.search(u"p1"_s, u"lyon"_s, 0, 10).size(), 0);
    QCOMPARE(store.search(u"p1"_s, u"news"_s, 0, 10).value(0).title, u"Late news"_s);
    QCOMPARE(store.search(u"p2"_s, u"news"_s, 0, 10).size(), 2);
}

// Creates a full application object and runs the slots of XmltvGuideTest in the order they are
// declared.
QTEST_MAIN(XmltvGuideTest)
// The grid's window lookups at their edges. Channel "a": A [0, 1h), B [1h, 2h), C [2h, next
// day 1h) across midnight, D [2h30, 3h) overlapping C; channel "b" has none.
void XmltvGuideTest::gridLookups_data()
{
    // Windows are half-open: a programme counts when it starts before the window's end and ends
    // after its start. So a programme ending at the window's start, or starting at its end, is
    // left out.
    QTest::addColumn<QString>("channel");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QStringList>("titles");
    constexpr qint64 h = 3600;
    QTest::addRow("a window inside one programme") << u"a"_s << 10 * 60LL << 20 * 60LL << QStringList{u"A"_s};
    QTest::addRow("started before the window") << u"a"_s << h + 60 << 2 * h << QStringList{u"B"_s};
    QTest::addRow("ends where the window starts") << u"a"_s << h << h + 60 << QStringList{u"B"_s};
    QTest::addRow("starts where the window ends") << u"a"_s << 0LL << h << QStringList{u"A"_s};
    // From 2 h to 26 h catches C, which crosses midnight, and D inside it, listed in order of
    // start.
    QTest::addRow("across midnight, overlapping") << u"a"_s << 2 * h << 26 * h << QStringList{u"C"_s, u"D"_s};
    QTest::addRow("after midnight, inside the crossing one")
        << u"a"_s << 24 * h << 24 * h + 60 << QStringList{u"C"_s};
    QTest::addRow("after everything") << u"a"_s << 30 * h << 40 * h << QStringList{};
    QTest::addRow("a channel with no programmes") << u"b"_s << 0LL << 40 * h << QStringList{};
}

void XmltvGuideTest::gridLookups()
{
    QFETCH(QString, channel);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QStringList, titles);
    constexpr qint64 day = 1'765'929'600; // a midnight, UTC
    constexpr qint64 h = 3600;
    QTemporaryDir dir;
    Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
    // GuideFixture builds a document from channel ids with names and from channel, start, stop and
    // title tuples, and stores it under playlist p.
    QVERIFY(GuideFixture::store(store, u"p"_s,
                                GuideFixture::document({{"a", "A"}, {"b", "B"}},
                                                       {{"a", day, day + h, "A"},
                                                        {"a", day + h, day + 2 * h, "B"},
                                                        {"a", day + 2 * h, day + 25 * h, "C"},
                                                        {"a", day + 2 * h + h / 2, day + 3 * h, "D"}})));
    // guideId maps a playlist to its guide's id, or 0 when it has none.
    const qint64 guide = store.guideId(u"p"_s);
    QVERIFY(guide != 0);
    QStringList found;
    // Lists the titles of the channel's programmes that overlap the window from day + from to day
    // + to.
    for (const Xmltv::Store::Block &block : store.blocks(guide, channel, day + from, day + to))
        found << block.title;
    QCOMPARE(found, titles);
}

// Channels are found by guide id, else by name; the neighbours and the span come along the key.
void XmltvGuideTest::gridChannelKeysAndSpan()
{
    constexpr qint64 day = 1'765'929'600;
    QTemporaryDir dir;
    Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
    QVERIFY(GuideFixture::store(
        store, u"p"_s,
        GuideFixture::document({{"one.tv", "One HD"}, {"empty.tv", "Empty"}, {"two.tv", "Two"}},
                               {{"one.tv", day, day + 1800, "First"},
                                {"one.tv", day + 1800, day + 3600, "Second"},
                                {"two.tv", day - 600, day + 7200, "Long"}})));
    const qint64 guide = store.guideId(u"p"_s);
    QCOMPARE(store.guideId(u"other"_s), 0);
    // A known tvg-id wins. Otherwise the name is matched trimmed and without regard to case, and a
    // guide id of 0 matches nothing.
    QCOMPARE(store.channelKey(guide, u"one.tv"_s, u"whatever"_s), u"one.tv"_s);
    QCOMPARE(store.channelKey(guide, u"unknown"_s, u" one hd "_s), u"one.tv"_s);
    QCOMPARE(store.channelKey(guide, {}, u"TWO"_s), u"two.tv"_s);
    // A guide channel with no programmes is no match.
    QCOMPARE(store.channelKey(guide, u"empty.tv"_s, u"Empty"_s), QString());
    QCOMPARE(store.channelKey(0, u"one.tv"_s, {}), QString());

    // blockAt finds the programme running at a moment, with start inclusive and stop exclusive. At
    // day + 3600, Second has just ended and nothing follows.
    QCOMPARE(store.blockAt(guide, u"one.tv"_s, day + 1800)->title, u"Second"_s);
    QVERIFY(!store.blockAt(guide, u"one.tv"_s, day + 3600));
    QVERIFY(!store.blockAt(guide, u"one.tv"_s, day - 1));
    // With true, neighbour gives the programme after the one running at that moment; with false,
    // the one before. Past either end the result is empty.
    QCOMPARE(store.neighbour(guide, u"one.tv"_s, day, true)->title, u"Second"_s);
    QCOMPARE(store.neighbour(guide, u"one.tv"_s, day + 1800, false)->title, u"First"_s);
    QVERIFY(!store.neighbour(guide, u"one.tv"_s, day, false));
    QVERIFY(!store.neighbour(guide, u"one.tv"_s, day + 1800, true));
    // span runs from the earliest start to the latest stop over all channels, here two.tv's day -
    // 600 to day + 7200.
    const auto span = store.span(guide);
    QVERIFY(span);
    QCOMPARE(span->first, day - 600);
    QCOMPARE(span->second, day + 7200);
    QVERIFY(!store.span(0));
}

#include "tst_xmltv_guide.moc"
