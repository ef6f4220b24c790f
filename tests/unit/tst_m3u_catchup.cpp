// Catch-up of M3U channels: the archive address of each mode (HLS and TS live addresses, a
// programme over midnight, the time zone of each placeholder), the attributes read from the
// entry and the header, and the archive marks of a channel's stored programmes.
#include "repositories/content/m3u_catchup.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/xmltv_guide.h"
#include "shared/utils/stream_address.h"
#include "support/provider_process.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace Qt::StringLiterals;
using M3uCatchUp::Mode;

// Checks M3uCatchUp against fixed moments and against a provider process that initTestCase starts
// once. Each address row pairs an Info with a live address and the expected archive address, and
// also checks canPlay and, for network live addresses, canPlayAny against whether that address is
// empty. The attribute rows parse a two-channel playlist and read the first entry's Info and
// archive flag. The second entry is read against the header alone. The last two tests fill an
// Xmltv::Store from generated XMLTV and fetch the provider's list, guide and recordings over HTTP,
// while Q_DECLARE_METATYPE lets Info serve as a QTest column; initTestCase must run first because
// it fixes the zone that every local-time expectation assumes.
Q_DECLARE_METATYPE(M3uCatchUp::Info)

namespace {

// 23:30 UTC on 16 December 2026, an hour long: the programme ends on the next day. The test
// runs at UTC+05:30, where it starts at 05:00 on the 17th.
const qint64 start = QDateTime(QDate(2026, 12, 16), QTime(23, 30), Qt::UTC).toSecsSinceEpoch();
// One hour long, so {duration} gives 3600 and the Xtream address carries 60 minutes.
const qint64 stop = start + 3600;
// Two hours after the start, so {offset} (now minus start) gives 7200 and {offset:60} gives 120.
const qint64 now = start + 7200;

// Decimal epoch seconds, the form the expected addresses spell out.
QString text(qint64 value)
{
    return QString::number(value);
}

// Builds an Info with only the mode and source set; every other field keeps its
// default-constructed value.
M3uCatchUp::Info info(Mode mode, const QString &source = {})
{
    M3uCatchUp::Info made;
    made.mode = mode;
    made.source = source;
    return made;
}

// "yyyyMMddHHmmss +0000" of a moment.
QByteArray stamp(qint64 seconds)
{
    // Formatted in UTC so that the "+0000" suffix is true whatever zone initTestCase has set.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyyMMddHHmmss"_s).toLatin1() +
           " +0000";
}

} // namespace

// Qt Test runs these slots in the order they are declared, and each *_data slot supplies the rows
// of the slot with the same name.
class M3uCatchUpTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void address_data();
    void address();
    void xtreamStartInTheServersClock_data();
    void xtreamStartInTheServersClock();
    void attributes_data();
    void attributes();
    void storedProgrammesCarryTheirArchive();
    void providerGuideAndEveryMode_data();
    void providerGuideAndEveryMode();

private:
    // Started in initTestCase and used by providerGuideAndEveryMode; its port and baseUrl address
    // every request.
    ProviderProcess m_provider;
};

void M3uCatchUpTest::initTestCase()
{
    // A zone of its own east of UTC with a half hour: local and UTC dates differ.
    qputenv("TZ", "QEV-05:30");
    // Makes the C runtime reread TZ, so later local-time conversions use the new zone and not the
    // one the process started with.
    tzset();
    // Guards the premise of the Xtream rows: 23:30 UTC plus 5:30 is 05:00 local time on the next
    // day.
    QCOMPARE(QDateTime::fromSecsSinceEpoch(start).toLocalTime().time(), QTime(5, 0));
    // Fifteen channels: the five archived ones carry the five modes. The provider runs in the
    // same zone, which the Xtream start is read in.
    QVERIFY2(m_provider.start({}, {"--catalogue-size", "15"}), qPrintable(m_provider.errorString()));
}

void M3uCatchUpTest::address_data()
{
    QTest::addColumn<M3uCatchUp::Info>("catchUp");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("expected"); // empty: no archive address

    // The three moments as text, for the rows that expect raw epoch seconds.
    const QString s = text(start), e = text(stop), n = text(now);
    // {utc} and {utcend} are the start and stop, and {lutc} is now. With the test moments,
    // {duration} gives 3600 and {offset} gives 7200.
    QTest::addRow("default: epoch seconds")
        << info(Mode::standard, u"http://h/a/{utc}-{utcend}.ts?d={duration}&o={offset}&now={lutc}"_s)
        << u"http://h/live/1.ts"_s << u"http://h/a/%1-%2.ts?d=3600&o=7200&now=%3"_s.arg(s, e, n);
    QTest::addRow("default: dollar forms")
        << info(Mode::standard, u"http://h/a.m3u8?s=${start}&e=${end}&t=${timestamp}&d=${duration}"_s)
        << u"http://h/live/1.m3u8"_s << u"http://h/a.m3u8?s=%1&e=%2&t=%3&d=3600"_s.arg(s, e, n);
    // The live address is empty here; the default mode builds the archive address from the source
    // alone.
    QTest::addRow("default: {start} {end} {now}") << info(Mode::standard, u"http://h/{start}/{end}/{now}"_s)
                                                  << QString() << u"http://h/%1/%2/%3"_s.arg(s, e, n);
    // The date pieces take the UTC date and time, 23:30 on the 16th, and not the local 05:00 on
    // the 17th.
    QTest::addRow("default: date pieces in UTC over midnight")
        << info(Mode::standard, u"http://h/{Y}/{m}/{d}/{H}-{M}-{S}.ts"_s) << QString()
        << u"http://h/2026/12/16/23-30-00.ts"_s;
    // The number after a colon divides: 3600/60 is 60 and 7200/60 is 120. Letters after a colon
    // format the date instead: the UTC start gives 2026-12-16, and the end at 00:30 UTC on the
    // 17th gives 20261217003000.
    QTest::addRow("default: divisors and formats")
        << info(Mode::standard,
                u"http://h/x?min={duration:60}&back={offset:60}&on={utc:Y-m-d}&to=${end:YmdHMS}"_s)
        << QString() << u"http://h/x?min=60&back=120&on=2026-12-16&to=20261217003000"_s;
    // An unknown name and a trailing unclosed brace are copied as they are, while {utc} around
    // them is still replaced.
    QTest::addRow("default: unknown placeholders stay")
        << info(Mode::standard, u"http://h/{foo}/{utc}/{"_s) << QString() << u"http://h/{foo}/%1/{"_s.arg(s);
    QTest::addRow("default without a source") << info(Mode::standard) << u"http://h/live/1.ts"_s << QString();
    // The address made is played as it is: only network streams come out.
    QTest::addRow("default: local file")
        << info(Mode::standard, u"file:///etc/passwd?t={utc}"_s) << u"http://h/live/1.ts"_s << QString();
    // The edl, lavfi and fd rows expect no address, even where "http" appears inside the text.
    QTest::addRow("default: edl list naming http")
        << info(Mode::standard, u"edl://%20%http://h/{utc},title=http:"_s) << u"http://h/live/1.ts"_s
        << QString();
    QTest::addRow("default: lavfi generator")
        << info(Mode::standard, u"av://lavfi:sine=f=440?{utc}"_s) << u"http://h/live/1.ts"_s << QString();
    QTest::addRow("default: file descriptor")
        << info(Mode::standard, u"fd://0?{utc}"_s) << u"http://h/live/1.ts"_s << QString();
    // The scheme position holds a placeholder, and the row expects no address.
    QTest::addRow("default: scheme made by a date format")
        << info(Mode::standard, u"{utc:file}:///etc/passwd"_s) << u"http://h/live/1.ts"_s << QString();
    // A single leading blank is enough to give no address: the scheme has to start the source.
    QTest::addRow("default: blank before the scheme")
        << info(Mode::standard, u" http://h/{utc}"_s) << u"http://h/live/1.ts"_s << QString();
    // rtsp counts as a network stream, so its address is produced.
    QTest::addRow("default: rtsp") << info(Mode::standard, u"rtsp://h/a?t={utc}"_s) << u"http://h/live/1.ts"_s
                                   << u"rtsp://h/a?t=%1"_s.arg(s);
    // The upper-case scheme is accepted, and the "|" header suffix is carried through unchanged.
    QTest::addRow("default: upper-case scheme, header suffix")
        << info(Mode::standard, u"HTTPS://h/{utc}|User-Agent=Box"_s) << u"http://h/live/1.ts"_s
        << u"HTTPS://h/%1|User-Agent=Box"_s.arg(s);

    // The source is glued onto the live address, and its leading "?" becomes "&" because the live
    // address already has a query.
    QTest::addRow("append: query to an address with one")
        << info(Mode::append, u"?utc={utc}&lutc={lutc}"_s) << u"http://h/ch/index.m3u8?token=x"_s
        << u"http://h/ch/index.m3u8?token=x&utc=%1&lutc=%2"_s.arg(s, n);
    // A path source goes straight after the file name, here after "1.ts".
    QTest::addRow("append: path and query, TS")
        << info(Mode::append, u"/archive/{utc}?d={duration}"_s) << u"http://h/ch/1.ts"_s
        << u"http://h/ch/1.ts/archive/%1?d=3600"_s.arg(s);
    QTest::addRow("append without a source") << info(Mode::append) << u"http://h/ch/1.ts"_s << QString();
    // A CR LF inside the source gives no address at all.
    QTest::addRow("append: line break in the source")
        << info(Mode::append, u"?utc={utc}\r\nX-Evil: 1"_s) << u"http://h/ch/1.ts"_s << QString();
    // Append needs a network live address; a local file gives nothing.
    QTest::addRow("append to a local file")
        << info(Mode::append, u"?utc={utc}"_s) << u"file:///ch/1.ts"_s << QString();

    // Shift ignores any source (see the next row) and adds utc and lutc to the live address, using
    // "?" or "&" as the query needs.
    QTest::addRow("shift: TS") << info(Mode::shift) << u"http://h/live/u/p/1.ts"_s
                               << u"http://h/live/u/p/1.ts?utc=%1&lutc=%2"_s.arg(s, n);
    QTest::addRow("shift: HLS with a query")
        << info(Mode::shift, u"ignored"_s) << u"http://h/live/u/p/1.m3u8?k=v"_s
        << u"http://h/live/u/p/1.m3u8?k=v&utc=%1&lutc=%2"_s.arg(s, n);
    // The added query goes before the "|" suffix, so the suffix stays last.
    QTest::addRow("shift: header suffix kept last")
        << info(Mode::shift) << u"http://h/live/1.ts|User-Agent=Box&Referer=http://r/"_s
        << u"http://h/live/1.ts?utc=%1&lutc=%2|User-Agent=Box&Referer=http://r/"_s.arg(s, n);

    // An HLS file name gains "-start-duration" before ".m3u8", and the query is kept.
    QTest::addRow("flussonic: HLS index")
        << info(Mode::flussonic) << u"http://h:8080/news/index.m3u8?token=t"_s
        << u"http://h:8080/news/index-%1-3600.m3u8?token=t"_s.arg(s);
    QTest::addRow("flussonic: HLS other file") << info(Mode::flussonic) << u"https://h/a/b/video.m3u8"_s
                                               << u"https://h/a/b/video-%1-3600.m3u8"_s.arg(s);
    // An mpegts or .ts stream file is replaced by "archive-start-duration.ts" in the same stream
    // directory.
    QTest::addRow("flussonic: TS mpegts") << info(Mode::flussonic) << u"http://h/news/mpegts?token=t"_s
                                          << u"http://h/news/archive-%1-3600.ts?token=t"_s.arg(s);
    QTest::addRow("flussonic: TS file") << info(Mode::flussonic) << u"http://h/news/live.ts"_s
                                        << u"http://h/news/archive-%1-3600.ts"_s.arg(s);
    // Flussonic needs both a stream directory and a stream file: a file at the root gives nothing,
    // and so does a path without a file.
    QTest::addRow("flussonic: no stream name")
        << info(Mode::flussonic) << u"http://h/index.m3u8"_s << QString();
    QTest::addRow("flussonic: no stream file")
        << info(Mode::flussonic) << u"http://h/news/live"_s << QString();

    // The Xtream start is the server's (local) time: 05:00 on the 17th here.
    QTest::addRow("xc: TS under /live/") << info(Mode::xtream) << u"http://h:80/live/u/p/42.ts"_s
                                         << u"http://h:80/timeshift/u/p/60/2026-12-17:05-00/42.ts"_s;
    // The short form without /live/ also works, and its query is kept.
    QTest::addRow("xc: HLS, short form") << info(Mode::xtream) << u"http://h/u/p/42.m3u8?x=1"_s
                                         << u"http://h/timeshift/u/p/60/2026-12-17:05-00/42.m3u8?x=1"_s;
    // Without an extension the timeshift address ends in ".ts".
    QTest::addRow("xc: no extension") << info(Mode::xtream) << u"http://h/u/p/42"_s
                                      << u"http://h/timeshift/u/p/60/2026-12-17:05-00/42.ts"_s;
    QTest::addRow("xc: not an Xtream address")
        << info(Mode::xtream) << u"http://h/news/index.m3u8"_s << QString();
    // With the none mode no address is made, even when a source is given.
    QTest::addRow("none") << info(Mode::none, u"http://h/{utc}"_s) << u"http://h/live/1.ts"_s << QString();
}

void M3uCatchUpTest::address()
{
    QFETCH(M3uCatchUp::Info, catchUp);
    QFETCH(QString, live);
    QFETCH(QString, expected);
    QCOMPARE(M3uCatchUp::address(catchUp, live, start, stop, now), expected);
    // canPlay must agree with whether address() produced anything.
    QCOMPARE(M3uCatchUp::canPlay(catchUp, live), !expected.isEmpty());
    // The answer for every network address, where the mode gives one, agrees.
    if (const std::optional<bool> any = M3uCatchUp::canPlayAny(catchUp);
        any && StreamAddress::isNetworkStream(live))
        QCOMPARE(*any, !expected.isEmpty());
}

void M3uCatchUpTest::xtreamStartInTheServersClock_data()
{
    // In seconds; the rows below show it is subtracted from the local time to get the server's
    // time.
    QTest::addColumn<qint64>("serverTimeOffset");
    QTest::addColumn<QString>("expected");
    // The computer is at UTC+05:30.
    QTest::addRow("server clock unknown: local")
        << qint64(0) << u"http://h/timeshift/u/p/60/2026-12-17:05-00/42.ts"_s;
    // 19800 s is 5:30, and 05:00 local minus 5:30 gives 23:30 on the 16th.
    QTest::addRow("server on UTC") << qint64(19800) << u"http://h/timeshift/u/p/60/2026-12-16:23-30/42.ts"_s;
    // 16200 s is 4:30, and 05:00 local minus 4:30 gives 00:30 on the 17th, which is the start at
    // UTC+1.
    QTest::addRow("server on UTC+1") << qint64(16200)
                                     << u"http://h/timeshift/u/p/60/2026-12-17:00-30/42.ts"_s;
}

void M3uCatchUpTest::xtreamStartInTheServersClock()
{
    QFETCH(qint64, serverTimeOffset);
    QFETCH(QString, expected);
    QCOMPARE(M3uCatchUp::address(info(Mode::xtream), u"http://h/live/u/p/42.ts"_s, start, stop, now,
                                 serverTimeOffset),
             expected);
}

void M3uCatchUpTest::attributes_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("attributes"); // of the one channel's #EXTINF line
    QTest::addColumn<QString>("address");
    // Holds the Mode as an int, and attributes() compares it the same way.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("archived");

    const QString ts = u"http://h/live/u/p/7.ts"_s;
    // The row name is passed through "%s", so it is never read as a format string.
    const auto row = [](const char *name) -> QTestData & { return QTest::addRow("%s", name); };
    // With nothing set, days still reads 7, the value every row expects unless a valid count is
    // given.
    row("none") << QByteArray() << QByteArray() << ts << int(Mode::none) << QString() << 7 << false;
    row("entry mode, default days") << QByteArray() << QByteArray("catchup=\"shift\"") << ts
                                    << int(Mode::shift) << QString() << 7 << true;
    // The mode name matches regardless of case, and the entry's own days count is used.
    row("entry mode and days, any case")
        << QByteArray() << QByteArray("catchup=\"Flussonic\" catchup-days=\"3\"") << u"http://h/ch/mpegts"_s
        << int(Mode::flussonic) << QString() << 3 << true;
    row("a source alone is the default mode")
        << QByteArray() << QByteArray("catchup-source=\"http://h/{utc}.ts\"") << ts << int(Mode::standard)
        << u"http://h/{utc}.ts"_s << 7 << true;
    // Mode and days are read, but without a source no archive address can be made, so the channel
    // is not archived.
    row("default mode without a source") << QByteArray() << QByteArray("catchup=\"default\"") << ts
                                         << int(Mode::standard) << QString() << 7 << false;
    // The xc mode is kept, but the channel is archived only when its address has the Xtream form.
    row("xc on an address of another form")
        << QByteArray() << QByteArray("catchup=\"xc\"") << u"http://h/ch/index.m3u8"_s << int(Mode::xtream)
        << QString() << 7 << false;
    row("unknown mode") << QByteArray() << QByteArray("catchup=\"vod\"") << ts << int(Mode::none) << QString()
                        << 7 << false;
    // The header's days fill in under the entry's mode. Each header string starts with a blank
    // because it is appended right after "#EXTM3U".
    row("header days under an entry mode")
        << QByteArray(" catchup-days=\"2\"") << QByteArray("catchup=\"fs\"") << u"http://h/ch/index.m3u8"_s
        << int(Mode::flussonic) << QString() << 2 << true;
    // Days in the header without a mode leave the entries with no catch-up.
    row("header days alone: no catch-up")
        << QByteArray(" catchup-days=2") << QByteArray() << ts << int(Mode::none) << QString() << 2 << false;
    row("header mode for every entry")
        << QByteArray(" catchup=\"append\" catchup-source=\"?utc={utc}\" catchup-days=\"4\"") << QByteArray()
        << ts << int(Mode::append) << u"?utc={utc}"_s << 4 << true;
    // The entry's mode and days win, while the source still comes from the header. Unquoted header
    // values are read too.
    row("entry over the header") << QByteArray(" catchup=append catchup-source=\"?utc={utc}\" catchup-days=4")
                                 << QByteArray("catchup=\"xc\" catchup-days=\"1\"") << ts << int(Mode::xtream)
                                 << u"?utc={utc}"_s << 1 << true;
    row("entry source over the header's")
        << QByteArray(" catchup=\"default\" catchup-source=\"http://a/{utc}\"")
        << QByteArray("catchup-source=\"http://b/{utc}\"") << ts << int(Mode::standard) << u"http://b/{utc}"_s
        << 7 << true;
    // A negative count falls back to the default 7.
    row("bad days") << QByteArray() << QByteArray("catchup=\"shift\" catchup-days=\"-1\"") << ts
                    << int(Mode::shift) << QString() << 7 << true;
    // A source is played whole: one that is no network stream gives no archive.
    row("a local file as the source")
        << QByteArray() << QByteArray("catchup-source=\"file:///etc/passwd?t={utc}\"") << ts
        << int(Mode::standard) << u"file:///etc/passwd?t={utc}"_s << 7 << false;
    row("an edl source naming http")
        << QByteArray()
        << QByteArray("catchup=\"default\" catchup-source=\"edl://%20%http://h/{utc},title=http:\"") << ts
        << int(Mode::standard) << u"edl://%20%http://h/{utc},title=http:"_s << 7 << false;
    row("an rtsp source") << QByteArray() << QByteArray("catchup-source=\"rtsp://h/a?t={utc}\"") << ts
                          << int(Mode::standard) << u"rtsp://h/a?t={utc}"_s << 7 << true;
}

void M3uCatchUpTest::attributes()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, attributes);
    QFETCH(QString, address);
    QFETCH(int, mode);
    QFETCH(QString, source);
    QFETCH(int, days);
    QFETCH(bool, archived);
    // The second channel carries no catch-up attributes, so it shows what the header gives on its
    // own.
    const QByteArray text =
        "#EXTM3U" + header + "\n#EXTINF:-1 tvg-id=\"seven\" " + attributes + " group-title=\"News\",Seven\n" +
        address.toUtf8() +
        "\n#EXTINF:-1 tvg-id=\"eight\" group-title=\"News\",Eight\nhttp://h/live/u/p/8.ts\n";
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(out.channels.size(), 2);
    const ChannelPtr &channel = out.channels.first();
    // of() reads the catch-up Info back from the parsed entry.
    const M3uCatchUp::Info info = M3uCatchUp::of(*channel->entry());
    QCOMPARE(int(info.mode), mode);
    QCOMPARE(info.source, source);
    QCOMPARE(info.days, days);
    QCOMPARE(channel->tvArchived, archived);
    // The other entry follows the header alone.
    QCOMPARE(out.channels.at(1)->tvArchived, M3uCatchUp::headerDefaults(text).isSet());
}

// With the archive days asked for, the programmes that ended within them come first, marked;
// the one on air and the ones to come are not.
void M3uCatchUpTest::storedProgrammesCarryTheirArchive()
{
    const qint64 hour = 3600;
    // Rounded down to the hour, plus 600 s, so the current programme began ten minutes before at.
    const qint64 at = QDateTime::currentSecsSinceEpoch() / hour * hour + 600; // ten minutes into an hour
    QByteArray xml =
        "<?xml version=\"1.0\"?>\n<tv><channel id=\"c\"><display-name>C</display-name></channel>\n";
    // Hourly from three days back to a day ahead.
    for (qint64 from = at - 600 - 72 * hour; from < at + 24 * hour; from += hour) {
        xml += "<programme start=\"" + stamp(from) + "\" stop=\"" + stamp(from + hour) +
               "\" channel=\"c\"><title>P</title></programme>\n";
    }
    xml += "</tv>\n";
    QTemporaryDir dir;
    Xmltv::Store store(dir.filePath(u"guide.sqlite"_s));
    // The generator gives the whole XML on its first call and an empty piece after that, which
    // ends the input.
    QVERIFY(store.replace(u"p"_s, [sent = false, xml]() mutable {
        const QByteArray piece = sent ? QByteArray() : xml;
        sent = true;
        return piece;
    }));

    // Without an archive start, ten programmes come back and none is marked.
    const auto plain = store.window(u"p"_s, u"c"_s, {}, at);
    QVERIFY(plain);
    QCOMPARE(plain->programs.size(), 10);
    QVERIFY(std::none_of(plain->programs.cbegin(), plain->programs.cend(),
                         [](const ProgramModel &program) { return program.hasArchive; }));

    // Two days back: 47 ended programmes start within them (the 48th began ten minutes early).
    const auto archived = store.window(u"p"_s, u"c"_s, {}, at, at - 48 * hour);
    QVERIFY(archived);
    // The 47 archived programmes come first, then the same ten as without the archive.
    QCOMPARE(archived->programs.size(), 47 + 10);
    for (int i = 0; i < archived->programs.size(); ++i) {
        const ProgramModel &program = archived->programs.at(i);
        QCOMPARE(program.hasArchive, i < 47);
        // Exactly the marked ones have ended by at.
        QCOMPARE(program.stopTimestamp.toLongLong() <= at, i < 47);
    }
    QVERIFY(archived->programs.first().startTimestamp.toLongLong() >= at - 48 * hour);
    QVERIFY(archived->currentProgram);
    // The current programme is the one starting 600 s before at, and it is not marked even when an
    // archive is asked for.
    QCOMPARE(archived->currentProgram->startTimestamp.toLongLong(), at - 600);
    QVERIFY(!archived->currentProgram->hasArchive);
}

void M3uCatchUpTest::providerGuideAndEveryMode_data()
{
    QTest::addColumn<QString>("list");
    QTest::addRow("TS") << u"/get.php?username=demo&password=demo&type=m3u_plus&output=ts"_s;
    QTest::addRow("HLS") << u"/get.php?username=demo&password=demo&type=m3u_plus&output=m3u8"_s;
}

// The provider's lists name its guide and give its archived channels every catch-up mode; the
// archive address made from each entry reaches the recording and is recorded by the provider.
void M3uCatchUpTest::providerGuideAndEveryMode()
{
    QFETCH(QString, list);
    // A 60 s read timeout gives the provider time to produce recordings.
    httplib::Client client("127.0.0.1", m_provider.port());
    client.set_read_timeout(60, 0);
    const auto get = [&](const QString &target) { return client.Get(target.toStdString()); };
    const auto reply = get(list);
    QVERIFY(reply && reply->status == 200);
    const QByteArray text = QByteArray::fromStdString(reply->body);

    // The guide, named in the header, also at the Xtream path: gzip, one channel per entry.
    QCOMPARE(Xmltv::guideAddresses(text), QStringList{m_provider.baseUrl() + u"/guide.xml.gz"_s});
    for (const QString &path : {u"/guide.xml.gz"_s, u"/xmltv.php?username=demo&password=demo"_s}) {
        const auto guide = get(path);
        QVERIFY(guide && guide->status == 200);
        // rfind with position 0 checks that the body starts with the gzip magic bytes.
        QVERIFY(guide->body.rfind("\x1f\x8b", 0) == 0);
        Xmltv::Reader reader;
        QStringList channels;
        int programmes = 0;
        reader.onChannel = [&](const Xmltv::Channel &channel) { channels << channel.id; };
        reader.onProgramme = [&](const Xmltv::Programme &programme) {
            // Counts only ch1.qev's programmes; the bool adds 0 or 1.
            programmes += programme.channel == "ch1.qev"_L1;
        };
        // The whole body is fed in one piece, and finish() reports any parse error.
        QVERIFY(reader.feed(QByteArrayView(guide->body.data(), qsizetype(guide->body.size()))));
        QVERIFY2(reader.finish(), qPrintable(reader.errorString()));
        QCOMPARE(channels.size(), 15);
        QCOMPARE(channels.first(), u"ch1.qev"_s);
        QVERIFY(programmes > 24 * 5 / 2); // five days of programmes up to two hours long
    }
    // The Xtream guide path refuses a wrong password with 401.
    QCOMPARE(get(u"/xmltv.php?username=demo&password=wrong"_s)->status, 401);

    const M3uCatalogue catalogue = parseM3uText(text, {});
    // The fifteen channels, then the two entries of the header-guarded stream (no catch-up).
    QCOMPARE(catalogue.channels.size(), 15 + 2);
    // Rounded to the minute, so the programme an hour ago ended a whole minute before now.
    const qint64 at = QDateTime::currentSecsSinceEpoch() / 60 * 60;
    QSet<int> modes;
    QStringList asked;
    for (const ChannelPtr &channel : catalogue.channels) {
        const M3uCatchUp::Info catchUp = M3uCatchUp::of(*channel->entry());
        // The guarded stream's entries are checked and then skipped, because they carry no
        // catch-up.
        if (channel->m3uUrl().contains(u"/guarded/")) {
            QVERIFY(!channel->tvArchived && !catchUp.isSet());
            continue;
        }
        const bool archived = (channel->id().toInt() % 3) == 0; // entry indexes 0, 3, ...: ids 1, 4, ...
        QCOMPARE(channel->tvArchived, archived);
        QCOMPARE(catchUp.isSet(), archived);
        if (!archived)
            continue;
        modes << int(catchUp.mode);
        QCOMPARE(catchUp.days, catchUp.mode == Mode::append ? 2 : 3); // the header's, or the entry's own
        // A programme from two hours ago to one hour ago, which has already ended.
        const QString address = M3uCatchUp::address(catchUp, channel->m3uUrl(), at - 7200, at - 3600, at);
        QVERIFY(address.startsWith(m_provider.baseUrl() + u'/'));
        // The path relative to the base URL, which is what the client requests.
        const QString target = address.mid(m_provider.baseUrl().size());
        const auto recording = get(target);
        QVERIFY2(recording && recording->status == 200, qPrintable(address));
        asked << target;
        std::string media = recording->body;
        // For HLS the second-to-last non-empty line is fetched; the check above ensures the
        // playlist contains the end-list tag.
        if (recording->get_header_value("Content-Type") == "application/vnd.apple.mpegurl") {
            const QStringList lines = QString::fromStdString(media).split(u'\n', Qt::SkipEmptyParts);
            QVERIFY(lines.contains(u"#EXT-X-ENDLIST"_s));
            const auto segment = get(lines.at(lines.size() - 2));
            QVERIFY(segment && segment->status == 200);
            media = segment->body;
        }
        // The media must be longer than one 188-byte packet and start with the 0x47 sync byte.
        QVERIFY(media.size() > 188 && media.front() == 0x47); // MPEG-TS
        // A programme still to come has no recording.
        const QString future = M3uCatchUp::address(catchUp, channel->m3uUrl(), at + 3600, at + 7200, at);
        QCOMPARE(get(future.mid(m_provider.baseUrl().size()))->status, 404);
    }
    // Across all channels every one of the five modes must have appeared.
    QCOMPARE(modes, (QSet<int>{int(Mode::standard), int(Mode::append), int(Mode::shift), int(Mode::flussonic),
                               int(Mode::xtream)}));
    // Each archive path requested above must show up in the provider's log of play requests.
    const QStringList recorded = m_provider.playRequests();
    for (const QString &target : std::as_const(asked))
        QVERIFY2(recorded.contains(target), qPrintable(target));
}

// QTEST_MAIN supplies main(), and the moc include provides the meta-object code for this class in
// the .cpp.
QTEST_MAIN(M3uCatchUpTest)
#include "tst_m3u_catchup.moc"
