/*
 * Checks how playlist text becomes a catalogue: parseM3uText sorts each #EXTINF entry into
 * channels, movies, series with seasons and episodes, categories and skipped entries, and each
 * test builds text from small helpers, parses it and reads the records back. Records are keyed by
 * their entry index, and series by an id taken from the name. The history lists use those same
 * keys to mark records liked or watched. Further tests compare a parse split over several threads
 * and the async parse with a single pass, the AVX2 entry scanner with the baseline scanner, and
 * parseM3U's download-and-cache path against a loopback HTTP server. Data-driven slots pair an
 * _data method that fills QTest columns with a slot of the same name that fetches them.
 */
#include "repositories/content/catalogue_cache.h"
#include "repositories/content/m3u_catchup.h"
#include "repositories/content/m3u_headers.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/m3u_scan.h"
#include "repositories/content/xmltv_guide.h"
#include "repositories/storage/storage_repository.h"
#include "shared/net/http_client.h"
#include "support/guarded_bytes.h"
#include "support/loopback_server.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

QByteArray entry(const QByteArray &attributes, const QByteArray &address, const QByteArray &title = "T")
{
    return "#EXTINF:-1 " + attributes + "," + title + "\n" + address + "\n";
}

QByteArray named(const QByteArray &name, const QByteArray &group, const QByteArray &address)
{
    return entry("tvg-name=\"" + name + "\" tvg-logo=\"http://img/" + name + ".png\" group-title=\"" + group +
                     "\"",
                 address, name);
}

// Category lists hold values, so the id is read as a field. The template below serves record lists
// that hold pointers.
QStringList ids(const CategoryList &categories)
{
    QStringList out;
    for (const CategoryModel &category : categories)
        out << category.id;
    return out;
}

// For lists whose elements are dereferenced with ->, such as channel, movie, series and episode
// lists. For a CategoryList, overload resolution picks the non-template version above.
template <typename List> QStringList ids(const List &records)
{
    QStringList out;
    for (const auto &record : records)
        out << record->id();
    return out;
}

// The order of the returned titles follows the list, so comparisons check order as well as
// content.
template <typename List> QStringList titles(const List &records)
{
    QStringList out;
    for (const auto &record : records)
        out << record->title();
    return out;
}

// Minimal first line of a playlist. Most tests prepend it, and namesAndAttributes adds it to data
// rows that lack it.
const QByteArray header = "#EXTM3U\n";

} // namespace

// Each private slot is one test function that QTest runs in declaration order. A slot ending in
// _data fills the rows for the slot of the same name without the suffix.
class M3uParserTest : public QObject
{
    Q_OBJECT

private slots:
    void classifiesEntries_data();
    void classifiesEntries();
    void entryEdgeCases_data();
    void entryEdgeCases();
    void namesAndAttributes_data();
    void namesAndAttributes();
    void streamHeaders_data();
    void streamHeaders();
    void entryReadsItsOwnLine_data();
    void entryReadsItsOwnLine();
    void readersStayInsideTheText_data();
    void readersStayInsideTheText();
    void optionLinesKeepEntryIndexes();
    void headerSuffixAcrossScanWindows();
    void withoutTvgAttributes();
    void entryIndexesCountEntries();
    void durationZeroStartsNoEntry();
    void seriesAndSeasons();
    void interleavedSeriesRepeat();
    void seasonTen();
    void seriesIds_data();
    void seriesIds();
    void episodeWithoutSeasonCodeIsSkipped();
    void oneMovieOnly();
    void pseudoCategories();
    void historyMarks();
    void recordsOutliveTheirText();
    void asyncParseGivesTheSameLists();
    void partsGiveTheSameLists_data();
    void partsGiveTheSameLists();
    void partsKeepSeriesApartByTheirBytes();
    void valuesAcrossScanWindows();
    void scannersAgree();
    void downloadsAndCaches();
    void failedDownloadGivesNoCatalogue();
};

// Rows pair an address with the kind the parser must give it. "/movie/", "/vod/", "=movie" and
// "==movie==" make a movie and "/series/" makes an episode, with a movie or vod marker winning
// over series. Only addresses that open with a network scheme (in any case) are kept at all.
void M3uParserTest::classifiesEntries_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("kind");
    QTest::addRow("movie path") << QByteArray("http://h/movie/u/p/1.mp4") << "movie";
    QTest::addRow("vod") << QByteArray("http://h/vod/1.mp4") << "movie";
    QTest::addRow("=movie") << QByteArray("http://h/get.php?type=movie&id=1") << "movie";
    QTest::addRow("==movie==") << QByteArray("http://h/x==movie==1") << "movie";
    // Both markers are present, and the movie marker decides.
    QTest::addRow("movie marker beats series") << QByteArray("http://h/series/movie/1") << "movie";
    QTest::addRow("series path") << QByteArray("http://h/series/u/p/2.mkv") << "episode";
    QTest::addRow("vod beats series") << QByteArray("http://h/series/vod/2.mkv") << "movie";
    QTest::addRow("plain stream") << QByteArray("http://h/u/p/3") << "channel";
    QTest::addRow("https stream") << QByteArray("https://h/u/p/3.ts") << "channel";
    QTest::addRow("https movie") << QByteArray("https://h/movie/u/p/3.mp4") << "movie";
    QTest::addRow("rtmp") << QByteArray("rtmp://h/live/3") << "channel";
    QTest::addRow("udp multicast") << QByteArray("udp://@239.0.0.1:1234") << "channel";
    // The scheme is matched whatever its case.
    QTest::addRow("upper-case scheme") << QByteArray("HTTP://h/u/p/3") << "channel";
    // A scheme counts only at the very first byte of the address, so text before it makes the
    // entry skipped.
    QTest::addRow("https not at start") << QByteArray("see https://h/3") << "skipped";
    // Only network streams become entries: libmpv would open the others from the disk.
    QTest::addRow("http inside the text") << QByteArray("proxy http://h/3") << "skipped";
    // The rows from here on use schemes other than the network ones, each with "http" somewhere
    // later in the address, and all of them must be skipped.
    QTest::addRow("edl list naming http") << QByteArray("edl://%10%/etc/passwd,title=http:") << "skipped";
    QTest::addRow("local file") << QByteArray("file:///etc/passwd") << "skipped";
    QTest::addRow("local file, http in the query") << QByteArray("file:///etc/passwd?http://h/") << "skipped";
    QTest::addRow("lavfi generator") << QByteArray("av://lavfi:sine=f=440#http:") << "skipped";
    QTest::addRow("file descriptor") << QByteArray("fd://0?http:") << "skipped";
    QTest::addRow("memory") << QByteArray("memory://http://h/") << "skipped";
    // The address is not trimmed, so one leading blank already moves the scheme off the first
    // byte.
    QTest::addRow("leading blank") << QByteArray(" http://h/3") << "skipped";
    QTest::addRow("plain path") << QByteArray("/home/u/http:/x.ts") << "skipped";
    // "vod" counts only as a word of its own in the path or query.
    QTest::addRow("vod host") << QByteArray("http://vod.example.tv/live/u/p/3.ts") << "channel";
    // A host named vod, even with a port after it, does not count as the marker.
    QTest::addRow("vod host with port") << QByteArray("https://vod:8080/u/p/3") << "channel";
    // "vod" glued to letters or digits on either side is not the marker, as in this row and the
    // three after it.
    QTest::addRow("vod inside a path word") << QByteArray("http://h/starvod/3.ts") << "channel";
    QTest::addRow("vod before a digit") << QByteArray("http://h/vod1/3.ts") << "channel";
    QTest::addRow("vod after a digit") << QByteArray("http://h/2vod/3.ts") << "channel";
    QTest::addRow("vodka") << QByteArray("http://h/live/vodka.ts") << "channel";
    QTest::addRow("vod host, vod path") << QByteArray("http://vod.h/vod/3.mp4") << "movie";
    // Bounded by "=" and "&" in the query, or by ".", "_", "/" or the end of the line, "vod"
    // counts, as the rows down to the end show.
    QTest::addRow("vod in the query") << QByteArray("http://h/get.php?type=vod&id=3") << "movie";
    QTest::addRow("vod before a dot") << QByteArray("http://h/x/vod.m3u8") << "movie";
    QTest::addRow("vod before an underscore") << QByteArray("http://h/vod_3.mp4") << "movie";
    QTest::addRow("vod ends the line") << QByteArray("http://h/play/vod") << "movie";
}

// The name carries a season code, so a row classified as an episode still gets a season and is not
// skipped for lacking one. Every row therefore lands in exactly one list, and entryCount is 1 even
// for skipped rows.
void M3uParserTest::classifiesEntries()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, kind);
    const M3uCatalogue out = parseM3uText(header + named("Show S01 E01", "G", address), {});
    QVERIFY(out.loaded);
    QCOMPARE(out.entryCount, 1);
    const int movies = out.movies.size();
    const int series = out.series.size();
    const int channels = out.channels.size();
    QCOMPARE(movies, kind == "movie"_L1 ? 1 : 0);
    QCOMPARE(series, kind == "episode"_L1 ? 1 : 0);
    QCOMPARE(channels, kind == "channel"_L1 ? 1 : 0);
    QCOMPARE(out.skipped.size(), kind == "skipped"_L1 ? 1 : 0);
    // Episodes live inside series records, so only channels and movies have their stored url
    // checked. It must equal the address byte for byte, keeping case and query.
    if (kind == "channel"_L1 || kind == "movie"_L1) {
        const QString url =
            kind == "movie"_L1 ? out.movies.first()->m3uUrl() : out.channels.first()->m3uUrl();
        QCOMPARE(url, QString::fromUtf8(address));
    }
}

// Each row gives the text, the expected channel count, and the index and reason of every skipped
// entry, in order.
void M3uParserTest::entryEdgeCases_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("skippedIndexes");
    QTest::addColumn<QList<int>>("skippedReasons");

    // Converts the enum values to ints so that the column can be a QList<int> and compare directly
    // with the ints collected in the test.
    const auto reasons = [](std::initializer_list<M3uSkipReason> list) {
        QList<int> out;
        for (M3uSkipReason reason : list)
            out << int(reason);
        return out;
    };
    // Option lines stand between the #EXTINF line and its address; without an address after
    // them the address line is empty. Other tag lines are read as the address line.
    QTest::addRow("option line before the address")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:http-user-agent=x\nhttp://h/1\n"
        << 1 << QList<int>{} << QList<int>{};
    // Two option lines and then the next #EXTINF leave A with an empty address, so A is skipped at
    // index 0 while B, at index 1, still becomes a channel.
    QTest::addRow("option lines and no address")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:http-user-agent=x\n#EXTHTTP:{}\n" +
               named("B", "G", "http://h/2")
        << 1 << QList<int>{0} << reasons({M3uSkipReason::emptyAddress});
    // The text ends inside an option line, so the entry has no address line at all and is counted
    // as an empty address.
    QTest::addRow("option line ends the text")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\n#KODIPROP:inputstream.adaptive.stream_headers=a=b" << 0
        << QList<int>{0} << reasons({M3uSkipReason::emptyAddress});
    // An option line without a line feed is ended by the next #EXTINF mark, and B is still read.
    QTest::addRow("option line cut by an entry")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:x" + named("B", "G", "http://h/2") << 1
        << QList<int>{0} << reasons({M3uSkipReason::emptyAddress});
    // #EXTGRP is not an option line, so it is taken as the address and fails the scheme check. The
    // real address on the line after it is not used.
    QTest::addRow("other tag line instead of address")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\n#EXTGRP:News\nhttp://h/1\n"
        << 0 << QList<int>{0} << reasons({M3uSkipReason::notHttp});
    QTest::addRow("other tag line after option lines")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:http-user-agent=x\n#EXTGRP:News\nhttp://h/1\n"
        << 0 << QList<int>{0} << reasons({M3uSkipReason::notHttp});
    // Option lines are recognised only in upper case, so the lower-case line becomes the address
    // and is rejected.
    QTest::addRow("lower-case option line instead of address")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\n#extvlcopt:http-user-agent=x\nhttp://h/1\n"
        << 0 << QList<int>{0} << reasons({M3uSkipReason::notHttp});
    // A header suffix does not rescue a local file: the part before the "|" is what the scheme
    // check sees.
    QTest::addRow("header suffix on a local file")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\nfile:///etc/passwd|Referer=http://r/\n"
        << 0 << QList<int>{0} << reasons({M3uSkipReason::notHttp});
    // A suffix after an rtmp address is accepted, and the channel is kept.
    QTest::addRow("header suffix on an rtmp address")
        << header + "#EXTINF:-1 tvg-name=\"A\",A\nrtmp://h/1|Referer=http://r/\n"
        << 1 << QList<int>{} << QList<int>{};
    // A blank line right after #EXTINF is the address line, so the entry is skipped and the http
    // line below it is not picked up.
    QTest::addRow("empty address line") << header + "#EXTINF:-1 tvg-name=\"A\",A\n\nhttp://h/1\n"
                                        << 0 << QList<int>{0} << reasons({M3uSkipReason::emptyAddress});
    // An #EXTINF line with no line feed after it has no address line and is skipped as a single
    // line.
    QTest::addRow("no line break at the end") << header + "#EXTINF:-1 tvg-name=\"A\",A" << 0 << QList<int>{0}
                                              << reasons({M3uSkipReason::singleLine});
    // With CRLF endings, a line holding only "\r" still counts as an empty address.
    QTest::addRow("crlf blank address") << header + "#EXTINF:-1 tvg-name=\"A\",A\r\n\r\nhttp://h/1\r\n"
                                        << 0 << QList<int>{0} << reasons({M3uSkipReason::emptyAddress});
    // B has neither a title nor a line feed and runs straight into C's mark. B is skipped at index
    // 1, while A and C, at indexes 0 and 2, stay channels.
    QTest::addRow("one bad among good") << header + named("A", "G", "http://h/1") +
                                               "#EXTINF:-1 tvg-name=\"B\"" + named("C", "G", "http://h/3")
                                        << 2 << QList<int>{1} << reasons({M3uSkipReason::singleLine});
    // A header line with attributes and no entries gives no channels and no skips.
    QTest::addRow("header only") << QByteArray("#EXTM3U tvg-shift=\"0\"\n") << 0 << QList<int>{}
                                 << QList<int>{};
}

// Collects the skip list into parallel index and reason lists so that both the values and their
// order are compared.
void M3uParserTest::entryEdgeCases()
{
    QFETCH(QByteArray, text);
    QFETCH(int, channels);
    QFETCH(QList<int>, skippedIndexes);
    QFETCH(QList<int>, skippedReasons);
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(out.channels.size(), channels);
    QList<int> indexes;
    QList<int> reasons;
    for (const M3uSkip &skip : out.skipped) {
        indexes << skip.index;
        reasons << int(skip.reason);
    }
    QCOMPARE(indexes, skippedIndexes);
    QCOMPARE(reasons, skippedReasons);
}

// The title comes from tvg-name, otherwise from the trimmed text after the first comma outside
// quotes, and is "Unknown" when both are missing. The category is group-title up to its first
// comma, or "Uncategorized" when it is absent or empty. The icon comes from tvg-logo.
void M3uParserTest::namesAndAttributes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("url");

    // The group "News,World" is cut at its comma, giving the category "News".
    QTest::addRow("all attributes") << named("A", "News,World", "http://h/1") << "A"
                                    << "http://img/A.png"
                                    << "News"
                                    << "http://h/1";
    QTest::addRow("crlf")
        << QByteArray("#EXTINF:-1 tvg-name=\"A\" tvg-logo=\"L\" group-title=\"G\",A\r\nhttp://h/1\r\n") << "A"
        << "L"
        << "G"
        << "http://h/1";
    // There is no comma after the attributes and so no title; the name comes from tvg-name alone
    // and the missing logo gives an empty icon.
    QTest::addRow("crlf, group last")
        << QByteArray("#EXTINF:-1 tvg-name=\"A\" group-title=\"G\"\r\nhttp://h/1\r\n") << "A"
        << ""
        << "G"
        << "http://h/1";
    // Blanks around the title are trimmed: " Title One " becomes "Title One".
    QTest::addRow("no tvg-name: title")
        << QByteArray("#EXTINF:-1 tvg-logo=\"L\" group-title=\"G\", Title One \n"
                      "http://h/1\n")
        << "Title One"
        << "L"
        << "G"
        << "http://h/1";
    // An empty tvg-name falls back to the title. The comma inside the quoted group value does not
    // start the title, and the title keeps its own comma.
    QTest::addRow("empty tvg-name: title")
        << QByteArray("#EXTINF:-1 tvg-name=\"\" group-title=\"A, B\",Last, Word\nhttp://h/1\n")
        << "Last, Word"
        << ""
        << "A"
        << "http://h/1";
    QTest::addRow("title holding commas")
        << QByteArray("#EXTINF:-1 tvg-logo=\"L\" group-title=\"News\",News, Weather, Traffic\nhttp://h/1\n")
        << "News, Weather, Traffic"
        << "L"
        << "News"
        << "http://h/1";
    // The only comma is inside quotes, so there is no title and the name becomes "Unknown", while
    // the group is still cut at that comma.
    QTest::addRow("comma inside quoted value")
        << QByteArray("#EXTINF:-1 tvg-id=\"x\" group-title=\"News, World\"\nhttp://h/1\n") << "Unknown"
        << ""
        << "News"
        << "http://h/1";
    // A comma followed by nothing and an absent tvg-name give "Unknown".
    QTest::addRow("no name at all") << QByteArray("#EXTINF:-1 tvg-logo=\"\" group-title=\"G\",\nhttp://h/1\n")
                                    << "Unknown"
                                    << ""
                                    << "G"
                                    << "http://h/1";
    QTest::addRow("crlf title") << QByteArray("#EXTINF:-1 tvg-logo=\"L\",Crlf Title\r\nhttp://h/1\r\n")
                                << "Crlf Title"
                                << "L"
                                << "Uncategorized"
                                << "http://h/1";
    QTest::addRow("empty group") << QByteArray("#EXTINF:-1 tvg-name=\"A\" group-title=\"\",A\nhttp://h/1\n")
                                 << "A"
                                 << ""
                                 << "Uncategorized"
                                 << "http://h/1";
    // The quote left open stops the rest of the line from giving a name, title or group.
    QTest::addRow("unclosed attribute") << QByteArray("#EXTINF:-1 tvg-name=\"A,B\nhttp://h/1\n") << "Unknown"
                                        << ""
                                        << "Uncategorized"
                                        << "http://h/1";
    // Attribute values are decoded as UTF-8.
    QTest::addRow("non-ascii") << QByteArray("#EXTINF:-1 tvg-name=\"Télé 1 — ☂\" group-title=\"Français\",x\n"
                                             "http://h/1\n")
                               << u"Télé 1 — ☂"_s << "" << u"Français"_s << "http://h/1";
    // Multi-byte characters must come out whole even after a long run of ASCII bytes, in both the
    // name and the logo.
    QTest::addRow("non-ascii after a long ascii run")
        << QByteArray(
               "#EXTINF:-1 tvg-name=\"A long ascii channel name — ☂\" tvg-logo=\"http://img/é.png\",x\n"
               "http://h/1\n")
        << u"A long ascii channel name — ☂"_s << u"http://img/é.png"_s << "Uncategorized"
        << "http://h/1";
    // Lines after the address and before the next #EXTINF are ignored.
    QTest::addRow("extra lines ignored")
        << QByteArray("#EXTINF:-1 tvg-name=\"A\",A\nhttp://h/1\n#EXTGRP:x\nmore\n") << "A"
        << ""
        << "Uncategorized"
        << "http://h/1";
}

// Each row yields one channel with id "0" (its entry index) and extension "ts". The category list
// puts the "recent" and "favorites" pseudo categories before the groups.
void M3uParserTest::namesAndAttributes()
{
    QFETCH(QByteArray, text);
    const M3uCatalogue out = parseM3uText(header + text, {});
    QCOMPARE(out.channels.size(), 1);
    const ChannelModel &channel = *out.channels.first();
    QTEST(channel.title(), "title");
    QTEST(channel.icon(), "icon");
    QTEST(channel.categoryId(), "category");
    QTEST(channel.m3uUrl(), "url");
    QCOMPARE(channel.id(), u"0"_s);
    QCOMPARE(channel.extension(), u"ts"_s);
    QFETCH(QString, category);
    QCOMPARE(ids(out.channelCategories), (QStringList{u"recent"_s, u"favorites"_s, category}));
}

// The otherHeaders column joins every header other than User-Agent and Referer as "Name: value"
// lines, in the order the entry yields them.
void M3uParserTest::streamHeaders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("userAgent");
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<QString>("otherHeaders"); // "Name: value" lines

    const QByteArray line = "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\",A\n";
    QTest::addRow("no headers") << line + "http://h/1\n"
                                << "http://h/1"
                                << ""
                                << ""
                                << "";
    // #EXTVLCOPT values are kept whole, including blanks, parentheses and query strings.
    QTest::addRow("vlc options")
        << line +
               "#EXTVLCOPT:http-user-agent=Agent/1.0 (X11; Linux)\n#EXTVLCOPT:http-referrer=http://r/p?a=1\n"
               "http://h/1\n"
        << "http://h/1"
        << "Agent/1.0 (X11; Linux)"
        << "http://r/p?a=1"
        << "";
    // Unknown options such as network-caching are ignored, and the CR of each line is dropped.
    QTest::addRow("vlc options, crlf")
        << QByteArray(
               "#EXTINF:-1 tvg-name=\"A\",A\r\n#EXTVLCOPT:http-user-agent=Agent/1\r\n"
               "#EXTVLCOPT:network-caching=1000\r\n#EXTVLCOPT:http-referrer=http://r/\r\nhttp://h/1\r\n")
        << "http://h/1"
        << "Agent/1"
        << "http://r/"
        << "";
    // An #EXTHTTP JSON object: keys other than user agent and referrer become other headers, and
    // commas inside values are kept.
    QTest::addRow("http json")
        << line +
               "#EXTHTTP:{\"User-Agent\":\"Agent/2\",\"Referer\":\"http://r/2\",\"Origin\":\"http://o, x\"}\n"
               "http://h/2.m3u8\n"
        << "http://h/2.m3u8"
        << "Agent/2"
        << "http://r/2"
        << "Origin: http://o, x";
    // Lower-case keys and the "referrer" spelling are accepted, while a non-string value such as 3
    // gives no header.
    QTest::addRow("http json, other spelling")
        << line + "#EXTHTTP:{\"user-agent\":\"Agent/2\",\"referrer\":\"http://r/2\",\"x-n\":3}\nhttp://h/2\n"
        << "http://h/2"
        << "Agent/2"
        << "http://r/2"
        << "";
    // Only stream_headers is read from #KODIPROP. Its "&"-separated pairs are percent-decoded, so
    // "Agent%2F3%20(X11)" becomes "Agent/3 (X11)".
    QTest::addRow("kodi property") << line + "#KODIPROP:inputstream.adaptive.manifest_type=hls\n"
                                             "#KODIPROP:inputstream.adaptive.stream_headers=User-Agent=Agent%"
                                             "2F3%20(X11)&Referer=http%3A%2F%2Fr%2F3\n"
                                             "http://h/3\n"
                                   << "http://h/3"
                                   << "Agent/3 (X11)"
                                   << "http://r/3"
                                   << "";
    // http-user-agent and http-referrer may also be attributes on the #EXTINF line itself.
    QTest::addRow("entry attributes")
        << QByteArray("#EXTINF:-1 tvg-name=\"A\" http-user-agent=\"Agent/4\" http-referrer=\"http://r/4\",A\n"
                      "http://h/4\n")
        << "http://h/4"
        << "Agent/4"
        << "http://r/4"
        << "";
    // The suffix after "|" is cut from the played address and percent-decoded, so "a%2Cb" becomes
    // "a,b" under X-Key.
    QTest::addRow("address suffix")
        << line + "http://h/5.ts|User-Agent=Agent%2F5%20x&Referer=http://r/5&X-Key=a%2Cb\n"
        << "http://h/5.ts"
        << "Agent/5 x"
        << "http://r/5"
        << "X-Key: a,b";
    // Suffix names match in any case, and the CR is not part of the value.
    QTest::addRow("address suffix, crlf") << line + "https://h/5|user-agent=Agent/5\r\n"
                                          << "https://h/5"
                                          << "Agent/5"
                                          << ""
                                          << "";
    // A suffix ends where the next #EXTINF mark begins on the same line.
    QTest::addRow("address suffix before the next entry")
        << line + "http://h/5|Referer=http://r/5#EXTINF:-1 tvg-name=\"B\",B\nhttp://h/6\n"
        << "http://h/5"
        << ""
        << "http://r/5"
        << "";
    // "vod" and "movie" inside the suffix do not make the entry a movie.
    QTest::addRow("suffix markers do not classify")
        << line + "http://h/live/5.ts|Referer=http://r/vod/movie/\n"
        << "http://h/live/5.ts"
        << ""
        << "http://r/vod/movie/"
        << "";
    // Text after a pipe that is not a list of Name=value pairs stays part of the address.
    QTest::addRow("a pipe inside the address") << line + "http://h/get?ids=1|2|3\n"
                                               << "http://h/get?ids=1|2|3"
                                               << ""
                                               << ""
                                               << "";
    // Sources are applied in order (entry attributes, then option lines, then the address suffix),
    // and each field takes its last value. Here the user agent comes from the suffix and the
    // referrer from #EXTHTTP.
    QTest::addRow("later forms win")
        << QByteArray("#EXTINF:-1 tvg-name=\"A\" http-user-agent=\"Agent/a\" http-referrer=\"http://r/a\",A\n"
                      "#EXTVLCOPT:http-user-agent=Agent/b\n#EXTHTTP:{\"Referer\":\"http://r/c\"}\n"
                      "http://h/6|User-Agent=Agent/d\n")
        << "http://h/6"
        << "Agent/d"
        << "http://r/c"
        << "";
    // A CR or LF in a value, raw or percent-encoded, and a header name containing a blank each
    // drop that header, so the row expects no headers at all.
    QTest::addRow("line breaks never make headers")
        << line + "#EXTHTTP:{\"User-Agent\":\"a\\r\\nX-Evil: 1\",\"Bad Name\":\"x\"}\n"
                  "http://h/7|Referer=http://r/%0D%0AX-Evil:%201\n"
        << "http://h/7"
        << ""
        << ""
        << "";
}

// The forms of request headers an entry may carry, read from the entry when asked; the
// address that is played is the one without its header suffix.
void M3uParserTest::streamHeaders()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, url);
    const M3uCatalogue out = parseM3uText(header + text, {});
    // Every row must parse without a skip; the header forms must not change whether an entry is
    // accepted.
    QVERIFY(out.skipped.isEmpty());
    QVERIFY(!out.channels.isEmpty());
    const ChannelModel &channel = *out.channels.first();
    QCOMPARE(channel.m3uUrl(), url);
    QCOMPARE(channel.title(), u"A"_s);
    // The headers are read from the entry only when asked for, not stored on the channel.
    const StreamHeaders headers = channel.entry()->streamHeaders();
    QTEST(headers.userAgent(), "userAgent");
    QTEST(headers.referrer(), "referrer");
    QStringList others;
    // Each header is a name and value pair, and only those besides the two checked above are
    // collected.
    for (const auto &[name, value] : headers.headers()) {
        if (name != "User-Agent"_L1 && name != "Referer"_L1)
            others << name + ": "_L1 + value;
    }
    QTEST(others.join(u'\n'), "otherHeaders");
}

// An entry's attributes and catch-up come from its own #EXTINF line: not from the header when
// the line has no title, nor from another entry's mark earlier on the same line.
void M3uParserTest::entryReadsItsOwnLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("tvgId");
    QTest::addColumn<int>("catchUpMode");
    QTest::addColumn<bool>("archived");

    // With a title, the entry's own tvg-id and catchup mode are read, and shift mode makes the
    // channel archived.
    QTest::addRow("titled") << QByteArray(
                                   "#EXTM3U\n#EXTINF:-1 tvg-id=\"own\" catchup=\"shift\",A\nhttp://h/1.ts\n")
                            << "own" << int(M3uCatchUp::Mode::shift) << true;
    // The header carries its own tvg-id and catchup, but the untitled entry still reads its own
    // append mode.
    QTest::addRow("no title: not the header's line")
        << QByteArray(
               "#EXTM3U tvg-id=\"header\" catchup=\"shift\"\n"
               "#EXTINF:-1 tvg-id=\"own\" catchup=\"append\" catchup-source=\"?t={utc}\" group-title=\"G\"\n"
               "http://h/1.ts\n")
        << "own" << int(M3uCatchUp::Mode::append) << true;
    // An entry with no catchup of its own takes shift from the header's defaults and is archived.
    QTest::addRow("no title, no catch-up of its own: the header's")
        << QByteArray(
               "#EXTM3U catchup=\"shift\"\n#EXTINF:-1 tvg-id=\"own\" group-title=\"G\"\nhttp://h/1.ts\n")
        << "own" << int(M3uCatchUp::Mode::shift) << true;
    // The second mark on the line starts the entry that gets the address, and the first entry's
    // tvg-id and catchup must not leak into it. It ends with no tvg-id, no catch-up and no
    // archive.
    QTest::addRow("another entry's mark before it on the line")
        << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"first\" catchup=\"shift\",A #EXTINF:-1 tvg-name=\"B\",B\n"
                      "http://h/2.ts\n")
        << "" << int(M3uCatchUp::Mode::none) << false;
    // The catchup text inside an option line's value is not read as an attribute of the entry.
    QTest::addRow("option lines between the entry and its address")
        << QByteArray(
               "#EXTM3U\n#EXTINF:-1 tvg-id=\"own\" catchup=\"shift\"\n#EXTVLCOPT:http-referrer=http://r\n"
               "#EXTVLCOPT:http-user-agent=catchup=\"xc\"\nhttp://h/1.ts\n")
        << "own" << int(M3uCatchUp::Mode::shift) << true;
}

void M3uParserTest::entryReadsItsOwnLine()
{
    QFETCH(QByteArray, text);
    // The last argument is the part count; 1 asks for a single pass.
    const M3uCatalogue out = parseM3uText(text, {}, {}, 1);
    QCOMPARE(out.channels.size(), 1);
    const ChannelModel &channel = *out.channels.first();
    const M3uEntry &entry = *channel.entry();
    // The line an entry reports begins at its own mark, not at the header or at an earlier mark.
    QVERIFY(entry.line().startsWith("#EXTINF:-1 "));
    QTEST(entry.attribute("tvg-id"), "tvgId");
    QTEST(int(M3uCatchUp::of(entry).mode), "catchUpMode");
    QTEST(channel.tvArchived, "archived");
}

// Every reader of a playlist's text (the parse, the header's catch-up defaults and guide
// addresses, an entry's attributes, catch-up and request headers) keeps to the text's range.
// The text ends where an unreadable page begins, with no NUL after it: a reader that goes one
// byte too far, or looks for a NUL to stop at, crashes the test. The guarded text must read as
// an ordinary copy of it does.
void M3uParserTest::readersStayInsideTheText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("catchUpMode");

    // Expected header catch-up modes, kept as ints to match the column.
    const int none = int(M3uCatchUp::Mode::none);
    const int shift = int(M3uCatchUp::Mode::shift);
    // Inputs the fuzzer found reading past the end (the header's catch-up defaults looked for
    // the header's line feed up to a NUL).
    QTest::addRow("found: header alone, quoted value left open")
        << QByteArray("#EXTM3U x-tvg-url=\"h\x02#t") << 0 << none;
    QTest::addRow("found: header alone, value of two bytes")
        << QByteArray("#EXTM3U x-tvg-url=\"\x04#") << 0 << none;
    QTest::addRow("found: two headers on one line")
        << QByteArray("#EXTM3U x-tvg\x03#EXTM3U x-tvg-url=\"h-u") << 0 << none;
    QTest::addRow("found: header with an entry word")
        << QByteArray("#EXTM3U x-tvg-url=\"http:/EXTINF:XEM#\x02") << 0 << none;
    // The header has no line feed, so its defaults are read up to the end of the text and give
    // shift.
    QTest::addRow("header alone, catch-up to the end")
        << QByteArray("#EXTM3U catchup=\"shift\" x-tvg-url=http://g/e.xml catchup-days=3") << 0 << shift;
    // A byte order mark, a CRLF and a blank before the header are passed over, and an unclosed
    // catchup-source still gives standard mode.
    QTest::addRow("header after a byte order mark and blanks, open value")
        << QByteArray("\xEF\xBB\xBF\r\n #EXTM3U catchup-source=\"?a={utc}") << 0
        << int(M3uCatchUp::Mode::standard);
    // The final address ends the text with no line feed, and the entry is still a channel.
    QTest::addRow("entry at the end with no line feed")
        << QByteArray(
               "#EXTM3U catchup=\"shift\"\n#EXTINF:-1 tvg-id=\"a\" catchup-days=\"2\",A\nhttp://h/1.ts")
        << 1 << shift;
    // The header suffix runs to the end of the text and is read from there.
    QTest::addRow("entry name to the end, header suffix")
        << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\" catchup=\"xc\" http-user-agent=\"U\",A\n"
                      "http://h/live/u/p/1.ts|Referer=http://r")
        << 1 << none;
    // An attribute left open at the very end belongs to an entry without an address, so only the
    // first channel results.
    QTest::addRow("attribute left open at the end")
        << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-name=\"A\",A\nhttp://h/1.ts\n#EXTINF:-1 tvg-id=\"b") << 1
        << none;
}

void M3uParserTest::readersStayInsideTheText()
{
    QFETCH(QByteArray, text);
    // GuardedBytes places the text so that its last byte sits just before the unreadable page.
    const GuardedBytes guarded(text);
    // An ordinary QByteArray copy of the same bytes gives the reference reading.
    const QByteArray copy(guarded.view().data(), guarded.size());

    // Everything an entry reads from the text, one line per record.
    const auto read = [](const QByteArray &playlist) {
        const M3uCatalogue out = parseM3uText(playlist, {}, {}, 1);
        QStringList lines = Xmltv::guideAddresses(playlist);
        const M3uCatchUp::Info defaults = M3uCatchUp::headerDefaults(playlist);
        lines << QString::number(int(defaults.mode)) + u' ' + defaults.source + u' ' +
                     QString::number(defaults.days);
        for (const ChannelPtr &channel : out.channels) {
            const M3uEntry &entry = *channel->entry();
            const M3uCatchUp::Info info = M3uCatchUp::of(entry);
            lines << QStringList{channel->title(),
                                 entry.attribute("tvg-id"),
                                 QString::fromUtf8(entry.line()),
                                 QString::number(int(info.mode)),
                                 QString::number(info.days),
                                 M3uCatchUp::archived(entry, defaults) ? u"archived"_s : u"live"_s,
                                 entry.streamHeaders().userAgent(),
                                 entry.streamHeaders().referrer()}
                         .join(u'|');
        }
        // The channel count is returned alongside the lines so that the row can check it.
        return std::pair{out.channels.size(), lines};
    };
    // The guarded text is read first; reading past its end would crash the test here.
    const auto [channels, guardedLines] = read(guarded.bytes());
    QTEST(int(channels), "channels");
    // The header defaults are also read from the view, a second way of passing the same bytes.
    QTEST(int(M3uCatchUp::headerDefaults(guarded.view()).mode), "catchUpMode");
    QCOMPARE(guardedLines, read(copy).second);
}

// Entry indexes count #EXTINF lines whatever follows them, so stored marks keep pointing at
// the same entries: an entry with option lines takes its index, and one without an address
// after them is skipped without moving the ones after it.
void M3uParserTest::optionLinesKeepEntryIndexes()
{
    // Entries are indexed as follows: A at 0, B at 1 with an option line, C at 2 skipped for an
    // empty address, D at 3, E at 4 skipped because #EXTGRP is taken as its address, the movie F
    // at 5, and G at 6.
    const QByteArray text =
        header + named("A", "G", "http://h/1") +
        "#EXTINF:-1 tvg-name=\"B\" group-title=\"G\",B\n#EXTVLCOPT:http-user-agent=Agent/b\nhttp://h/2\n" +
        "#EXTINF:-1 tvg-name=\"C\",C\n#EXTVLCOPT:http-user-agent=Agent/c\n" + named("D", "G", "http://h/4") +
        "#EXTINF:-1 tvg-name=\"E\",E\n#EXTGRP:News\nhttp://h/5\n" +
        "#EXTINF:-1 tvg-name=\"F\",F\n#KODIPROP:inputstream.adaptive.stream_headers=User-Agent=Agent%2Ff\n"
        "http://h/movie/6.mp4\n" +
        named("G", "G", "http://h/7");
    // The history marks use entry indexes: "3" is channel D and "5" is movie F.
    M3uHistory history;
    history.favoriteChannels = {u"3"_s};
    history.watchedMovies = {u"5"_s};
    // Run once as a single pass and once cut into three parts, with the same expectations for
    // both.
    for (int parts : {1, 3}) {
        const M3uCatalogue out = parseM3uText(text, history, {}, parts);
        QCOMPARE(out.entryCount, 7);
        QCOMPARE(ids(out.channels), (QStringList{"0", "1", "3", "6"}));
        QCOMPARE(titles(out.channels), (QStringList{"A", "B", "D", "G"}));
        QCOMPARE(ids(out.movies), QStringList{"5"});
        QList<int> skipped;
        for (const M3uSkip &skip : out.skipped)
            skipped << skip.index;
        QCOMPARE(skipped, (QList<int>{2, 4}));
        // D is the third channel and the only favorite; B is not.
        QVERIFY(out.channels[2]->liked);
        QVERIFY(!out.channels[1]->liked);
        QVERIFY(out.movies[0]->watched);
        QCOMPARE(out.channels[1]->entry()->streamHeaders().userAgent(), u"Agent/b"_s);
        // D's entry has no option lines, so C's option line before it must not be counted as D's.
        QVERIFY(out.channels[2]->entry()->streamHeaders().isEmpty());
        QCOMPARE(out.movies[0]->entry()->streamHeaders().userAgent(), u"Agent/f"_s);
        QCOMPARE(out.movies[0]->m3uUrl(), u"http://h/movie/6.mp4"_s);
    }
}

// The scan reads addresses in 32-byte windows: the "|" of a suffix must be found wherever it
// falls, and markers after it never classify the entry.
void M3uParserTest::headerSuffixAcrossScanWindows()
{
    // Shifting the length of the address from 0 to 69 bytes moves the "|" across window
    // boundaries. The user agent grows with it, so the end of the suffix moves too.
    for (int shift = 0; shift < 70; ++shift) {
        const QByteArray address = "http://h/live/" + QByteArray(shift, 'a') + ".ts";
        const QByteArray text = header + "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:network-caching=1\n" +
                                address + "|User-Agent=U%20x" + QByteArray(shift, 'u') +
                                "&Referer=http://r/movie/\r\n";
        const M3uCatalogue out = parseM3uText(text, {});
        QCOMPARE(out.channels.size(), 1);
        QCOMPARE(out.channels.first()->m3uUrl(), QString::fromUtf8(address));
        const StreamHeaders headers = out.channels.first()->entry()->streamHeaders();
        // "%20" is decoded to a blank, followed by the shift-long run of "u".
        QCOMPARE(headers.userAgent(), "U x"_L1 + QString(shift, u'u'));
        QCOMPARE(headers.referrer(), u"http://r/movie/"_s);
    }
}

void M3uParserTest::withoutTvgAttributes()
{
    // Entries with no attributes at all, not even a title attribute, still count as a successful
    // load.
    const M3uCatalogue out =
        parseM3uText("#EXTM3U\n#EXTINF:-1,A\nhttp://h/1\n#EXTINF:-1,B\nhttp://h/movie/2\n", {});
    QVERIFY(out.loaded);
    QVERIFY(out.movieCategories.isEmpty());
    QVERIFY(out.seriesCategories.isEmpty());
    QVERIFY(out.channelCategories.isEmpty());
    QVERIFY(out.movies.isEmpty());
    QVERIFY(out.series.isEmpty());
    QVERIFY(out.channels.isEmpty());
}

void M3uParserTest::entryIndexesCountEntries()
{
    // Comment lines and blank lines are not entries, and neither are the "# noise" lines added
    // between the entries below.
    QByteArray text = "#EXTM3U\n# a comment\n\n# another\n";
    for (int i = 0; i < 4; ++i)
        text += named("C" + QByteArray::number(i), "G", "http://h/" + QByteArray::number(i)) + "\n# noise\n";
    text += named("Fifth", "M", "http://h/movie/5.mp4");
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(ids(out.channels), (QStringList{"0", "1", "2", "3"}));
    // The fifth entry gets id "4": only #EXTINF entries advance the index.
    QCOMPARE(ids(out.movies), QStringList{"4"});
    QCOMPARE(out.movies.first()->title(), u"Fifth"_s);
}

void M3uParserTest::durationZeroStartsNoEntry()
{
    // "#EXTINF:0" starts no entry, so Z is neither a record nor an index, while a negative
    // duration such as -10 does start one.
    const QByteArray text = header + named("A", "G", "http://h/1") +
                            "#EXTINF:0 tvg-name=\"Z\",Z\nhttp://h/z\n" +
                            "#EXTINF:-10 tvg-name=\"B\",B\nhttp://h/2\n";
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(titles(out.channels), (QStringList{"A", "B"}));
    // B gets index 1, right after A, since Z was not counted.
    QCOMPARE(ids(out.channels), (QStringList{"0", "1"}));
    // A keeps its own address; Z's lines are not taken as A's.
    QCOMPARE(out.channels.first()->m3uUrl(), u"http://h/1"_s);
}

void M3uParserTest::seriesAndSeasons()
{
    // Three episodes of one show across two seasons, all in the group "Drama,TV".
    const QByteArray text = header + named("Show S01 E01", "Drama,TV", "http://h/series/1.mkv") +
                            named("Show S01 E02", "Drama,TV", "http://h/series/2.mkv") +
                            named("Show S02 E01", "Drama,TV", "http://h/series/3.mkv");
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(out.series.size(), 1);
    const ContentModel &show = *out.series.first();
    // The series title is the name before the season code, keeping the trailing blank. The id
    // drops the blank.
    QCOMPARE(show.title(), u"Show "_s);
    QCOMPARE(show.id(), u"Show"_s);
    // The category is the group cut at its first comma, and the series itself has no icon.
    QCOMPARE(show.categoryId(), u"Drama"_s);
    QCOMPARE(show.icon(), QString());
    // One season per run of the same season code, numbered by the code's digits.
    QCOMPARE(show.seasons.size(), 2);
    QCOMPARE(show.seasons[0].title, u"Season 1"_s);
    QCOMPARE(show.seasons[0].number, u"1"_s);
    QCOMPARE(show.seasons[1].title, u"Season 2"_s);
    QCOMPARE(show.seasons[1].number, u"2"_s);
    // Episode ids are entry indexes, and each episode keeps its own icon and address.
    QCOMPARE(ids(show.episods), (QStringList{"0", "1", "2"}));
    QCOMPARE(titles(show.episods), (QStringList{"Show S01 E01", "Show S01 E02", "Show S02 E01"}));
    const EpisodModel &last = *show.episods.last();
    QCOMPARE(last.seriesId(), u"Show"_s);
    QCOMPARE(last.season(), u"2"_s);
    QCOMPARE(last.icon(), u"http://img/Show S02 E01.png"_s);
    QCOMPARE(last.m3uUrl(), u"http://h/series/3.mkv"_s);
    // Episodes report the extension "mp4" whatever the address ends with, as "3.mkv" shows here.
    QCOMPARE(last.extension(), u"mp4"_s);
    // Only series categories are made; the movie and channel lists stay empty.
    QCOMPARE(ids(out.seriesCategories), (QStringList{"recent", "favorites", "Drama"}));
    QVERIFY(out.movieCategories.isEmpty());
    QVERIFY(out.channelCategories.isEmpty());
}

void M3uParserTest::interleavedSeriesRepeat()
{
    // Episodes are grouped only by consecutive runs: B between the dashed show's episodes splits
    // it into two series records that share one id.
    const QByteArray text = header + named("The A-Team S01 E01", "G", "http://h/series/1") +
                            named("B S01 E01", "G", "http://h/series/2") +
                            named("The A-Team S01 E02", "G", "http://h/series/3") +
                            named("The A-Team S01 E03", "G", "http://h/series/4");
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(ids(out.series), (QStringList{"TheATeam", "B", "TheATeam"}));
    QCOMPARE(ids(out.series[0]->episods), QStringList{"0"});
    QCOMPARE(ids(out.series[1]->episods), QStringList{"1"});
    // The second run holds both later episodes, at indexes 2 and 3, in a single season.
    QCOMPARE(ids(out.series[2]->episods), (QStringList{"2", "3"}));
    QCOMPARE(out.series[2]->seasons.size(), 1);
    QCOMPARE(out.series[0]->title(), u"The A-Team "_s);
}

void M3uParserTest::seasonTen()
{
    // Seasons 10, 1 and 10 in that order test that "S10" is read as 10, not as 1.
    const QByteArray text = header + named("Show S10 E01", "G", "http://h/series/1") +
                            named("Show S01 E01", "G", "http://h/series/2") +
                            named("Show S10 E02", "G", "http://h/series/3");
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(out.series.size(), 1);
    const SeasonList &seasons = out.series.first()->seasons;
    // A season occurs once per consecutive run.
    QCOMPARE(seasons.size(), 3);
    QCOMPARE(seasons[0].number, u"10"_s);
    QCOMPARE(seasons[0].title, u"Season 10"_s);
    QCOMPARE(seasons[1].number, u"1"_s);
    QCOMPARE(out.series.first()->episods.first()->season(), u"10"_s);
}

// Rows give an entry's text, the series id expected from it and the series title. The id drops
// blanks, dashes and commas, while the title keeps them and the blank before the season code.
void M3uParserTest::seriesIds_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addRow("blanks and dashes") << QByteArray("tvg-name=\"The A-Team S01 E01\",x") << "TheATeam"
                                       << "The A-Team ";
    QTest::addRow("comma in tvg-name") << QByteArray("tvg-name=\"Law, Order S01 E01\",x") << "LawOrder"
                                       << "Law, Order ";
    QTest::addRow("commas in the title")
        << QByteArray("tvg-logo=\"L\" group-title=\"G\",Law, Order - SVU S02 E03") << "LawOrderSVU"
        << "Law, Order - SVU ";
}

// A series id is an entry of the comma-joined history lists and the part before "-" of an
// episode key: it holds neither.
void M3uParserTest::seriesIds()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, id);
    M3uHistory history;
    history.favoriteSeries = {id};
    history.watchedEpisods = {id + u"-0"_s};
    // The entry gets an empty title, so each row's own text after the attributes decides the name.
    // The history holds the expected id and "id-0" (this episode's key), so the liked and watched
    // flags show that the parsed id matches.
    const M3uCatalogue out = parseM3uText(header + entry(line, "http://h/series/1.mkv", ""), history);
    QCOMPARE(out.series.size(), 1);
    const ContentModel &series = *out.series.first();
    QCOMPARE(series.id(), id);
    QTEST(series.title(), "title");
    QCOMPARE(series.episods.first()->seriesId(), id);
    QVERIFY(series.liked);
    QVERIFY(series.episods.first()->watched);
}

void M3uParserTest::episodeWithoutSeasonCodeIsSkipped()
{
    // "Show E01" has no season, "s01" is lower case and "S1" has one digit, so those three are
    // skipped. "Show S01" without an episode code is kept, as index 3.
    const QByteArray text = header + named("Show E01", "G", "http://h/series/1") +
                            named("Show s01 E01", "G", "http://h/series/2") +
                            named("Show S1", "G", "http://h/series/3") +
                            named("Show S01", "G", "http://h/series/4");
    const M3uCatalogue out = parseM3uText(text, {});
    QCOMPARE(out.skipped.size(), 3);
    for (const M3uSkip &skip : out.skipped)
        QCOMPARE(skip.reason, M3uSkipReason::noSeasonCode);
    QCOMPARE(ids(out.series.first()->episods), QStringList{"3"});
    // Categories of skipped episodes are not made.
    QCOMPARE(ids(out.seriesCategories), (QStringList{"recent", "favorites", "G"}));
}

void M3uParserTest::oneMovieOnly()
{
    // One movie whose group contains a comma.
    const M3uCatalogue out = parseM3uText(header + named("Film", "Action,Drama", "http://h/movie/1.mkv"), {});
    // Movie categories keep the whole group title, comma included, unlike channel and series
    // categories, which cut it. They open with the "continue-watching" and "favorites" pseudo ids.
    QCOMPARE(ids(out.movieCategories), (QStringList{"continue-watching", "favorites", "Action,Drama"}));
    QCOMPARE(out.movieCategories.last().title, u"Action,Drama"_s);
    QVERIFY(out.seriesCategories.isEmpty());
    QVERIFY(out.channelCategories.isEmpty());
    QVERIFY(out.series.isEmpty());
    QVERIFY(out.channels.isEmpty());
    const ContentModel &movie = *out.movies.first();
    QCOMPARE(movie.categoryId(), u"Action,Drama"_s);
    // A movie from a playlist has the default rating "0.0", added "0", no extension and no
    // progress.
    QCOMPARE(movie.rating(), u"0.0"_s);
    QCOMPARE(movie.added(), u"0"_s);
    QCOMPARE(movie.extension(), QString());
    QCOMPARE(movie.progress, 0.0);
}

void M3uParserTest::pseudoCategories()
{
    // One channel, movie and series each, plus a channel in "G1,x", which shares the category G1.
    const QByteArray text = header + named("A", "G1", "http://h/1") + named("M", "G2", "http://h/movie/2") +
                            named("S S01 E01", "G3", "http://h/series/3") + named("B", "G1,x", "http://h/4");
    M3uWords words;
    words.continueWatching = u"Weiterschauen"_s;
    words.movies = u"Filme"_s;
    words.favorites = u"Favoriten"_s;
    words.recentlyViewed = u"Zuletzt"_s;
    words.series = u"Serien"_s;
    words.channels = u"Sender"_s;
    const M3uCatalogue out = parseM3uText(text, {}, words);
    // Titles of the pseudo categories are built from the words: continueWatching, a blank and
    // movies, or recentlyViewed, a blank and the list's own word. Favorites stands alone.
    QCOMPARE(out.movieCategories[0].title, u"Weiterschauen Filme"_s);
    QCOMPARE(out.movieCategories[1].title, u"Favoriten"_s);
    QCOMPARE(out.seriesCategories[0].title, u"Zuletzt Serien"_s);
    QCOMPARE(out.channelCategories[0].title, u"Zuletzt Sender"_s);
    // "G1,x" folds into the existing G1 rather than adding a category.
    QCOMPARE(ids(out.channelCategories), (QStringList{"recent", "favorites", "G1"}));
    // With default words the channel title is "Recently Viewed Channels".
    QCOMPARE(parseM3uText(text, {}).channelCategories[0].title, u"Recently Viewed Channels"_s);
}

void M3uParserTest::historyMarks()
{
    // Entry indexes: channel A is 0, movie M is 1, and the episodes of S are 2 and 3.
    const QByteArray text = header + named("A", "G", "http://h/1") + named("M", "G", "http://h/movie/2") +
                            named("S S01 E01", "G", "http://h/series/3") +
                            named("S S01 E02", "G", "http://h/series/4");
    M3uHistory history;
    // Channel and movie keys are entry indexes, the series key is the series id, and episode keys
    // are the series id, "-" and the entry index.
    history.favoriteChannels = {u"0"_s};
    history.watchedMovies = {u"1"_s};
    history.favoriteSeries = {u"S"_s};
    history.favoriteEpisods = {u"S-3"_s};
    // A bare "3" is not an episode key: the second episode stays unwatched, while "S-2" marks the
    // first.
    history.watchedEpisods = {u"S-2"_s, u"3"_s};
    const M3uCatalogue out = parseM3uText(text, history);
    QVERIFY(out.channels[0]->liked);
    // Each flag comes only from its own list, so a favorite channel is not also watched.
    QVERIFY(!out.channels[0]->watched);
    QVERIFY(!out.movies[0]->liked);
    QVERIFY(out.movies[0]->watched);
    QVERIFY(out.series[0]->liked);
    QVERIFY(!out.series[0]->watched);
    const EpisodList &episods = out.series[0]->episods;
    QVERIFY(!episods[0]->liked);
    QVERIFY(episods[0]->watched);
    QVERIFY(episods[1]->liked);
    QVERIFY(!episods[1]->watched);
}

// Records read their texts from the playlist bytes: a record kept after the text, the lists
// and the other records are gone must still read them, and a copy must own them.
void M3uParserTest::recordsOutliveTheirText()
{
    // Filled inside the block and read after everything else from the parse has gone.
    ChannelPtr kept;
    ContentModel copy;
    {
        QByteArray text = header + named("Name", "News,World", "http://h/1") +
                          named("Nämé", "G", "http://h/2") + named("Film", "VOD", "http://h/movie/3");
        M3uCatalogue out = parseM3uText(text, {});
        // The caller's buffer is overwritten and the catalogue is dropped at the block's end, yet
        // the kept records must still read their texts.
        text = QByteArray(text.size(), 'x'); // the caller's buffer changes: the records hold their own
        QCOMPARE(out.channels.size(), 2);
        // Holding the channel pointer keeps what the record reads alive.
        kept = out.channels.last();
        // A value copy of the movie record, not a pointer.
        copy = *out.movies.first();
    }
    // The second channel is entry 1, and it keeps non-ASCII text intact.
    QCOMPARE(kept->id(), u"1"_s);
    QCOMPARE(kept->title(), u"Nämé"_s);
    QCOMPARE(kept->icon(), u"http://img/Nämé.png"_s);
    QCOMPARE(kept->categoryId(), u"G"_s);
    QCOMPARE(kept->m3uUrl(), u"http://h/2"_s);
    kept.reset(); // the last record: the playlist store goes with it
    // The copy still reads its own fields after the last pointer is gone.
    QCOMPARE(copy.id(), u"2"_s);
    QCOMPARE(copy.title(), u"Film"_s);
    QCOMPARE(copy.categoryId(), u"VOD"_s);
    QCOMPARE(copy.m3uUrl(), u"http://h/movie/3"_s);
    QCOMPARE(copy.rating(), u"0.0"_s);
    // A copied record carries no entry, so the request headers and catch-up cannot be read from
    // it.
    QVERIFY(!copy.entry());
}

void M3uParserTest::asyncParseGivesTheSameLists()
{
    QByteArray text = header;
    // 300 entries in rotating thirds: series, movie, channel. Each series name is unique, and
    // groups repeat every seven entries.
    for (int i = 0; i < 300; ++i)
        text += named("N" + QByteArray::number(i) + " S01 E01", "G" + QByteArray::number(i % 7),
                      i % 3 == 0   ? "http://h/series/x"
                      : i % 3 == 1 ? "http://h/movie/x"
                                   : "http://h/live/x");
    const M3uCatalogue direct = parseM3uText(text, {});
    // QCoro::waitFor runs the coroutine to completion, so both catalogues can be compared
    // directly.
    const M3uCatalogue viaWorker = QCoro::waitFor(parseM3uTextAsync(text, {}));
    QCOMPARE(ids(viaWorker.movies), ids(direct.movies));
    QCOMPARE(ids(viaWorker.series), ids(direct.series));
    QCOMPARE(ids(viaWorker.channels), ids(direct.channels));
    QCOMPARE(viaWorker.channelCategories, direct.channelCategories);
    // One in three of the 300 entries is a movie, giving 100.
    QCOMPARE(direct.movies.size(), 100);
}

void M3uParserTest::partsGiveTheSameLists_data()
{
    QTest::addColumn<int>("parts");
    // Part counts from 2 up to 64, the largest exceeding what many of the small runs need, each
    // added as its own row.
    for (int parts : {2, 3, 5, 8, 64})
        QTest::addRow("%d parts", parts) << parts;
}

// Cut into parts parsed on several threads, a playlist must give what one pass gives: the
// same ids, categories in first-seen order, series runs and seasons joined across the cuts,
// and history marks by entry index.
void M3uParserTest::partsGiveTheSameLists()
{
    QFETCH(int, parts);
    // The header has an attribute and a CRLF ending, which the cut must handle like a single pass.
    QByteArray text = "#EXTM3U x-tvg-url=\"http://e/x\"\r\n";
    for (int i = 0; i < 200; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Long runs of one show (two seasons each) so that cuts fall inside runs and seasons.
        const QByteArray show =
            "Show" + QByteArray::number(i / 24) + " S0" + QByteArray::number(i / 12 % 2 + 1);
        // i % 4 == 0 gives a channel and i % 4 == 1 a movie. For the rest, i % 9 == 2 gives a
        // "bad" entry with no line feed, which runs into the next mark; otherwise an episode of
        // show i / 24.
        text += i % 4 == 0 ? named("Chan " + n, "G" + QByteArray::number(i % 97) + ",x", "http://h/live/" + n)
                : i % 4 == 1 ? named("Film " + n, "M" + QByteArray::number(i % 5), "http://h/movie/" + n)
                : i % 9 == 2 ? QByteArray("#EXTINF:-1 tvg-name=\"bad\"")
                             : named(show + " E" + n, "S", "http://h/series/" + n);
    }
    // A zero-duration entry that starts no entry, and a final channel "Last" with no title and no
    // line feed at the end.
    text += "#EXTINF:0 tvg-name=\"Z\",Z\nhttp://h/z\n#EXTINF:-1 tvg-name=\"Last\"\r\nhttp://h/last";
    M3uHistory history;
    // Entry indexes equal i, since Z starts no entry. 0 and 196 are channels, 5 and 197 are
    // movies, and 171 is an episode of show 7.
    history.favoriteChannels = {u"0"_s, u"196"_s};
    history.watchedMovies = {u"5"_s, u"197"_s};
    history.favoriteSeries = {u"Show3"_s};
    history.watchedEpisods = {u"Show7-171"_s};

    // The single pass is the reference for every comparison below.
    const M3uCatalogue whole = parseM3uText(text, history, {}, 1);
    const M3uCatalogue cut = parseM3uText(text, history, {}, parts);
    QCOMPARE(cut.entryCount, whole.entryCount);
    QCOMPARE(titles(cut.channels), titles(whole.channels));
    QCOMPARE(ids(cut.channels), ids(whole.channels));
    QCOMPARE(ids(cut.movies), ids(whole.movies));
    QCOMPARE(ids(cut.series), ids(whole.series));
    QCOMPARE(cut.movieCategories, whole.movieCategories);
    QCOMPARE(cut.channelCategories, whole.channelCategories);
    QCOMPARE(cut.seriesCategories, whole.seriesCategories);
    QCOMPARE(cut.skipped.size(), whole.skipped.size());
    // Skips must match by entry index, not only in number.
    for (qsizetype i = 0; i < whole.skipped.size(); ++i)
        QCOMPARE(cut.skipped[i].index, whole.skipped[i].index);
    // Runs split by a cut must be joined again, so episode lists and season counts match run by
    // run.
    for (qsizetype i = 0; i < whole.series.size(); ++i) {
        QCOMPARE(ids(cut.series[i]->episods), ids(whole.series[i]->episods));
        QCOMPARE(cut.series[i]->seasons.size(), whole.series[i]->seasons.size());
        QCOMPARE(cut.series[i]->liked, whole.series[i]->liked);
    }
    const auto flags = [](const auto &list) {
        QList<std::pair<bool, bool>> out;
        for (const auto &record : list)
            out.append({record->liked, record->watched});
        return out;
    };
    QCOMPARE(flags(cut.channels), flags(whole.channels));
    QCOMPARE(flags(cut.movies), flags(whole.movies));
    // The last entry, with no line feed at the end of the text, must survive the cut.
    QCOMPARE(cut.channels.last()->m3uUrl(), u"http://h/last"_s);

    // What one pass gives, spelled out: 50 channels and one more for "Last"; 50 movies; the
    // episodes of nine shows; twelve "bad" entries without an address line.
    QCOMPARE(whole.channels.size(), 51);
    QCOMPARE(whole.movies.size(), 50);
    QCOMPARE(whole.series.size(), 9);
    // Show 0 covers i up to 23, so its season code changes at i = 12, giving two seasons.
    QCOMPARE(whole.series[0]->seasons.size(), 2);
    QVERIFY(whole.channels[0]->liked);
    // Movie index 1 is entry 5, which is in the watched list.
    QVERIFY(whole.movies[1]->watched);
    // Series 3 is "Show3", which is in the favorites.
    QVERIFY(whole.series[3]->liked);
    QCOMPARE(whole.skipped.size(), 12);
}

// Latin-1 names read as the same text (U+FFFD) but are different series in one pass; a cut
// between them must not join them.
void M3uParserTest::partsKeepSeriesApartByTheirBytes()
{
    // The two names differ in one non-UTF-8 byte. A channel with a 400-byte address between them
    // keeps them far apart in the text.
    const QByteArray text = header + named("Caf\xe9 S01 E01", "S", "http://h/series/1") +
                            named("Filler", "G", "http://h/live/" + QByteArray(400, 'x')) +
                            named("Caf\xe8 S01 E01", "S", "http://h/series/2");
    const M3uCatalogue whole = parseM3uText(text, {}, {}, 1);
    const M3uCatalogue cut = parseM3uText(text, {}, {}, 2);
    QCOMPARE(whole.series.size(), 2);
    QCOMPARE(cut.series.size(), 2);
    // Each series keeps its one episode; the second does not swallow the first.
    QCOMPARE(cut.series[1]->episods.size(), 1);
}

// The scan reads 64-byte windows: values, line ends and markers must be found wherever a
// window boundary falls.
void M3uParserTest::valuesAcrossScanWindows()
{
    // Non-ASCII at the end of a name longer than one window, a long logo, and an address whose
    // "/movie/" marker comes after 80 bytes.
    const QByteArray name = "Name " + QByteArray(70, 'n') + " Ω";
    const QByteArray logo = "http://img/" + QByteArray(90, 'l') + ".png";
    const QByteArray address = "http://h/" + QByteArray(80, 'a') + "/movie/1.mkv";
    // Moving everything after "#EXTM3U " by 0 to 129 bytes lets each value, line end and marker
    // cross a window boundary.
    for (int shift = 0; shift < 130; ++shift) {
        const QByteArray text = "#EXTM3U " + QByteArray(shift, ' ') + "\n#EXTINF:-1 tvg-id=\"\" tvg-name=\"" +
                                name + "\" tvg-logo=\"" + logo + "\" group-title=\"" +
                                QByteArray(shift % 70, 'g') + "\",Title\r\n" + address + "\r\n";
        const M3uCatalogue out = parseM3uText(text, {});
        QCOMPARE(out.movies.size(), 1);
        const ContentModel &movie = *out.movies.first();
        QCOMPARE(movie.title(), QString::fromUtf8(name));
        QCOMPARE(movie.icon(), QString::fromUtf8(logo));
        QCOMPARE(movie.m3uUrl(), QString::fromUtf8(address));
        // An empty group gives "Uncategorized", and any other gives its run of "g".
        QCOMPARE(movie.categoryId(), shift % 70 ? QString(shift % 70, u'g') : u"Uncategorized"_s);
    }
}

// The AVX2 scan must give what the baseline scan gives, on awkward entries at every offset.
void M3uParserTest::scannersAgree()
{
    // m3uAvx2Scanner may give no scanner, in which case the test is skipped, as it is when the CPU
    // lacks AVX2.
    const M3uEntryScanner avx2 = m3uAvx2Scanner();
    if (!avx2 || !__builtin_cpu_supports("avx2"))
        QSKIP("no AVX2 scanner on this machine");
    // Ten awkward entries follow. They include an unclosed value, "tvg-name" inside another value,
    // "==movie==", a mark cutting an address, an ftp address, a 100-byte group, an empty address
    // line, option lines, a suffix before a mark, pipes inside a query, and a final entry with no
    // address.
    const QByteArray entries =
        named("A", "News,World", "http://h/1") + named("Film", "VOD", "http://h/x/vod/2") +
        "#EXTINF:-1 tvg-name=\"unclosed,x\nhttps://h/3\n" + "#EXTINF:-1 tvg-name=\"#1 Hits\" " +
        "tvg-logo=\"tvg-name=\"x\"\" group-title=\"g\",T\r\nhttp://h/play?type==movie==\r\n" +
        "#EXTINF:-1 tvg-name=\"S S01 E01\",T\nhttp://h/series/4#EXTINF:-1 tvg-name=\"cut\",x\nftp://h/5\n" +
        "#EXTINF:-1 group-title=\"" + QByteArray(100, 'g') + "\" tvg-name=\"" + QByteArray(64, 'n') +
        "\",T\n\n#EXTINF:-1 tvg-name=\"opts\",T\n#EXTVLCOPT:http-user-agent=x\n#EXTHTTP:{}\r\n" +
        "http://h/" + QByteArray(40, 'p') + "/vod|Referer=http://r/movie/#EXTINF:-1 tvg-name=\"bar\"\n" +
        "http://h/get?a=1|b|User-Agent=x\n#EXTINF:-1 tvg-name=\"no address\"";
    for (int shift = 0; shift < 96; ++shift) {
        // Blanks after "#EXTM3U" move every entry from 0 to 95 bytes, so each byte crosses a
        // window boundary.
        const QByteArray text = "#EXTM3U" + QByteArray(shift, ' ') + "\n" + entries;
        const char *begin = text.constData();
        const char *end = begin + text.size();
        // Both scanners start at the first entry mark and fill at most 32 records, more than the
        // ten present.
        const char *first = m3uNextEntryMark(begin, end);
        M3uScannedEntry baseline[32];
        M3uScannedEntry wide[32];
        const char *baselineNext = nullptr;
        const char *wideNext = nullptr;
        // The next pointers report where a following scan would resume, and they must agree as
        // well.
        const size_t count = m3uScanEntriesBaseline(begin, first, end, baseline, 32, &baselineNext);
        QCOMPARE(avx2(begin, first, end, wide, 32, &wideNext), count);
        QCOMPARE(count, size_t(10));
        QCOMPARE(wideNext, baselineNext);
        for (size_t i = 0; i < count; ++i) {
            // Every scanned field is compared: the line bounds, each value's start and size, the
            // address and the flags.
            QCOMPARE(wide[i].line, baseline[i].line);
            QCOMPARE(wide[i].lineEnd, baseline[i].lineEnd);
            for (int v = 0; v < M3uScannedEntry::valueCount; ++v) {
                QCOMPARE(wide[i].value[v], baseline[i].value[v]);
                QCOMPARE(wide[i].valueSize[v], baseline[i].valueSize[v]);
            }
            QCOMPARE(wide[i].address, baseline[i].address);
            QCOMPARE(wide[i].addressSize, baseline[i].addressSize);
            QCOMPARE(wide[i].flags, baseline[i].flags);
        }
    }
}

void M3uParserTest::downloadsAndCaches()
{
    // Names with a backslash, a tab and CRLF endings test how the text is escaped in storage.
    const QByteArray playlist = header + named("A \\ name", "G", "http://h/1") +
                                named("Film", "M", "http://h/movie/2") +
                                "#EXTINF:-1 tvg-name=\"Tab\there\",x\r\n" + "http://h/3\r\n";
    // Counts requests; the handler runs on the server's thread, so the counter is atomic.
    std::atomic<int> hits{0};
    LoopbackServer server;
    server.routes().Get("/list.m3u", [&](const httplib::Request &, httplib::Response &response) {
        ++hits;
        response.set_content(playlist.toStdString(), "audio/x-mpegurl");
    });
    server.start();

    TestRegistry fixture;
    // Storage opened for an account key, kept separate from the failure test's "8".
    StorageRepository &storage = fixture.openBoxes(u"7"_s);
    HttpClient http;
    const QString url = server.baseUrl() + u"/list.m3u"_s;

    // The first load downloads the text and stores it.
    const M3uCatalogue first = QCoro::waitFor(parseM3U(storage, http, url));
    QVERIFY(first.loaded);
    QCOMPARE(hits.load(), 1);
    QCOMPARE(titles(first.channels), (QStringList{u"A \\ name"_s, u"Tab\there"_s}));
    QCOMPARE(first.movies.size(), 1);
    const QString stored = storage.getStringData(u"saved-m3u-data"_s);
    // The text is stored as a JSON string: quoted, with CRLF written as \r\n and backslashes and
    // quotes escaped. Decoding must give back the exact bytes.
    QVERIFY(stored.startsWith(u'"'));
    QVERIFY(stored.contains(u"\\r\\n"_s));
    QVERIFY(stored.contains(u"tvg-name=\\\"A \\\\ name\\\""_s));
    QCOMPARE(CatalogueCache::decodeJsonString(stored.toUtf8()).value(), playlist);
    // The load also stamps an update date, the same in core data and string data.
    QVERIFY(!storage.getStringData(u"saved-content-update-date"_s).isEmpty());
    QCOMPARE(storage.getCoreData(u"saved-content-update-date"_s),
             storage.getStringData(u"saved-content-update-date"_s));

    // A second load within the day is parsed from the cache and gives the same catalogue.
    const M3uCatalogue second = QCoro::waitFor(parseM3U(storage, http, url));
    QCOMPARE(hits.load(), 1);
    QCOMPARE(titles(second.channels), titles(first.channels));
    QCOMPARE(ids(second.movies), ids(first.movies));
    QCOMPARE(second.channelCategories, first.channelCategories);

    // After a reload the text is fetched again.
    CatalogueCache::clearLocalContentsData(storage);
    const M3uCatalogue third = QCoro::waitFor(parseM3U(storage, http, url));
    QCOMPARE(hits.load(), 2);
    QCOMPARE(titles(third.channels), titles(first.channels));
}

void M3uParserTest::failedDownloadGivesNoCatalogue()
{
    LoopbackServer server;
    // Serves an empty body with a success status.
    server.routes().Get("/empty.m3u", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("", "text/plain");
    });
    server.start();

    TestRegistry fixture;
    StorageRepository &storage = fixture.openBoxes(u"8"_s);
    HttpClient http;

    // No route serves "/gone.m3u". The load fails and stores nothing.
    const M3uCatalogue missing = QCoro::waitFor(parseM3U(storage, http, server.baseUrl() + u"/gone.m3u"_s));
    QVERIFY(!missing.loaded);
    QVERIFY(missing.channels.isEmpty());
    QCOMPARE(storage.getStringData(u"saved-m3u-data"_s), QString());

    // An empty download is also a failed load and is not cached.
    const M3uCatalogue empty = QCoro::waitFor(parseM3U(storage, http, server.baseUrl() + u"/empty.m3u"_s));
    QVERIFY(!empty.loaded);
    QCOMPARE(storage.getStringData(u"saved-m3u-data"_s), QString());

    // A corrupt cached text fails the load without a download, until a reload empties it.
    std::atomic<int> hits{0};
    // The first server is stopped before a second one, which counts its requests, is started.
    server.stop();
    LoopbackServer counting;
    counting.routes().Get("/list.m3u", [&](const httplib::Request &, httplib::Response &response) {
        ++hits;
        response.set_content(named("A", "G", "http://h/1").toStdString(), "audio/x-mpegurl");
    });
    counting.start();
    // A current stamp in this format makes the load use the cached text rather than download.
    storage.saveStringData(u"saved-content-update-date"_s,
                           QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH"_s));
    // The cached value is not a JSON string, so decoding fails and the load reports not loaded
    // with no request made.
    storage.saveStringData(u"saved-m3u-data"_s, u"not a json string"_s);
    const M3uCatalogue corrupt = QCoro::waitFor(parseM3U(storage, http, counting.baseUrl() + u"/list.m3u"_s));
    QVERIFY(!corrupt.loaded);
    QCOMPARE(hits.load(), 0);
    // Clearing the cache lets the next load fetch from the server, and it succeeds.
    CatalogueCache::clearLocalContentsData(storage);
    const M3uCatalogue reloaded =
        QCoro::waitFor(parseM3U(storage, http, counting.baseUrl() + u"/list.m3u"_s));
    QVERIFY(reloaded.loaded);
    QCOMPARE(hits.load(), 1);
    QCOMPARE(titles(reloaded.channels), QStringList{u"A"_s});

    // Nobody listening.
    const int port = counting.port();
    counting.stop();
    CatalogueCache::clearLocalContentsData(storage);
    const M3uCatalogue refused =
        QCoro::waitFor(parseM3U(storage, http, u"http://127.0.0.1:%1/list.m3u"_s.arg(port)));
    QVERIFY(!refused.loaded);
}

// Creates a QCoreApplication with no GUI and runs every slot of the test class.
QTEST_GUILESS_MAIN(M3uParserTest)
#include "tst_m3u.moc"
