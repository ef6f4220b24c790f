#include "shared/utils/stream_address.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The rule of what the player opens, against every form a playlist, a panel or a catch-up
// template can write an address in, and the addresses the logs print.
class StreamAddressTest : public QObject
{
    Q_OBJECT
private slots:
    void decidesWhatIsOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");

        QTest::addRow("http") << u"http://h/live/u/p/1.ts"_s << true;
        QTest::addRow("https") << u"https://h:8443/a/index.m3u8?token=x"_s << true;
        QTest::addRow("rtmp") << u"rtmp://h/live/stream"_s << true;
        QTest::addRow("rtmps") << u"rtmps://h/live/stream"_s << true;
        QTest::addRow("rtsp") << u"rtsp://10.0.0.1:554/ch1"_s << true;
        QTest::addRow("udp multicast") << u"udp://@239.0.0.1:1234"_s << true;
        QTest::addRow("rtp multicast") << u"rtp://239.0.0.1:5000"_s << true;
        QTest::addRow("mms") << u"mms://h/live"_s << true;
        QTest::addRow("upper-case scheme") << u"HTTP://h/1.ts"_s << true;
        QTest::addRow("mixed-case scheme") << u"hTtPs://h/1.ts"_s << true;
        QTest::addRow("header suffix") << u"http://h/1.ts|User-Agent=Box&Referer=http://r/"_s << true;
        QTest::addRow("expanded catch-up template")
            << u"http://h/a/1700000000-1700003600.ts?d=3600"_s << true;
        QTest::addRow("spaces inside") << u"http://h/my channel.ts"_s << true;
        QTest::addRow("trailing blank") << u"http://h/1.ts "_s << true;

        QTest::addRow("empty") << QString() << false;
        QTest::addRow("scheme alone") << u"http"_s << false;
        QTest::addRow("no slashes") << u"http:h/1.ts"_s << false;
        QTest::addRow("one slash") << u"http:/h/1.ts"_s << false;
        QTest::addRow("leading blank") << u" http://h/1.ts"_s << false;
        QTest::addRow("leading tab") << u"\thttp://h/1.ts"_s << false;
        QTest::addRow("leading line break") << u"\nhttp://h/1.ts"_s << false;
        QTest::addRow("line break inside") << u"http://h/1.ts\r\nX-Header: 1"_s << false;
        QTest::addRow("nul inside") << u"http://h/1.ts\u0000.mkv"_s << false;
        QTest::addRow("delete inside") << u"http://h/\u007f"_s << false;
        QTest::addRow("local file") << u"file:///etc/passwd"_s << false;
        QTest::addRow("local file, upper case") << u"FILE:///etc/passwd"_s << false;
        QTest::addRow("file without slashes") << u"file:/etc/passwd"_s << false;
        QTest::addRow("absolute path") << u"/etc/passwd"_s << false;
        QTest::addRow("relative path") << u"videos/a.ts"_s << false;
        QTest::addRow("path with http in it") << u"/tmp/http://h/1.ts"_s << false;
        QTest::addRow("standard input") << u"-"_s << false;
        QTest::addRow("edl naming http") << u"edl://%20%/etc/passwd,title=http:"_s << false;
        QTest::addRow("edl of http parts") << u"edl://http://h/a.ts;http://h/b.ts"_s << false;
        QTest::addRow("lavfi generator") << u"av://lavfi:sine=f=440"_s << false;
        QTest::addRow("lavfi without av") << u"lavfi://sine"_s << false;
        QTest::addRow("lavf protocol") << u"lavf://file:/etc/passwd"_s << false;
        QTest::addRow("avdevice") << u"avdevice://v4l2:/dev/video0"_s << false;
        QTest::addRow("file descriptor") << u"fd://0"_s << false;
        QTest::addRow("file descriptor closed after") << u"fdclose://3"_s << false;
        QTest::addRow("memory") << u"memory://http://h/"_s << false;
        QTest::addRow("hex memory") << u"hex://68747470"_s << false;
        QTest::addRow("slice of a file") << u"slice://0-10@file:///etc/passwd"_s << false;
        QTest::addRow("appending") << u"appending://http://h/1.ts"_s << false;
        QTest::addRow("archive") << u"archive:///tmp/a.zip|x.ts"_s << false;
        QTest::addRow("null") << u"null://"_s << false;
        QTest::addRow("dvd") << u"dvd://"_s << false;
        QTest::addRow("ffmpeg concat") << u"concat:http://h/a.ts|/etc/passwd"_s << false;
        QTest::addRow("ffmpeg subfile") << u"subfile,,start,0,end,10,,:/etc/passwd"_s << false;
        QTest::addRow("ffmpeg data") << u"data:text/plain,http://h/"_s << false;
        QTest::addRow("ytdl") << u"ytdl://http://h/"_s << false;
        QTest::addRow("http later in the text") << u"proxy http://h/1.ts"_s << false;
        QTest::addRow("scheme with a digit") << u"http2://h/1.ts"_s << false;
        QTest::addRow("https cut short") << u"http s://h/1.ts"_s << false;
        QTest::addRow("long s looks like s") << u"http\u017F://h/1.ts"_s << false;
        QTest::addRow("full-width letters") << u"\uFF48ttp://h/1.ts"_s << false;
        QTest::addRow("unknown catch-up placeholder") << u"{utc:http}://h/1.ts"_s << false;
    }

    void decidesWhatIsOpened()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        QCOMPARE(StreamAddress::isNetworkStream(address), opened);
        // Playlist bytes are read by the same rule.
        const QByteArray bytes = address.toUtf8();
        QCOMPARE(StreamAddress::isNetworkStream(QByteArrayView(bytes)), opened);
    }

    void refusalSaysWhatIsOpened()
    {
        const QString message = StreamAddress::refusedMessage();
        QVERIFY(message.contains(u"cannot be played"_s));
        for (const char *scheme : {"http", "https", "rtmp", "rtsp", "udp"})
            QVERIFY(message.contains(QLatin1String(scheme)));
    }

    void logsHideCredentials_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logged");

        QTest::addRow("xtream live") << u"http://h:8080/live/anna/s3cret/42.ts"_s
                                     << u"http://h:8080/live/***/***/42.ts"_s;
        QTest::addRow("xtream film") << u"http://h/movie/anna/s3cret/7.mkv"_s
                                     << u"http://h/movie/***/***/7.mkv"_s;
        QTest::addRow("xtream timeshift") << u"http://h/timeshift/anna/s3cret/60/2026-12-17:05-00/42.ts"_s
                                          << u"http://h/timeshift/***/***/60/2026-12-17:05-00/42.ts"_s;
        QTest::addRow("panel playlist short form")
            << u"http://h:80/anna/s3cret/42"_s << u"http://h:80/***/***/42"_s;
        QTest::addRow("query credentials")
            << u"http://h/streaming/timeshift.php?username=anna&password=s3cret&stream=4&start=x"_s
            << u"http://h/streaming/timeshift.php?username=***&password=***&stream=4&start=x"_s;
        QTest::addRow("token") << u"https://h/a/index.m3u8?token=abc&x=1"_s
                               << u"https://h/a/index.m3u8?token=***&x=1"_s;
        QTest::addRow("user and password in the authority")
            << u"rtsp://anna:s3cret@cam:554/ch1"_s << u"rtsp://***@cam:554/ch1"_s;
        QTest::addRow("xtream below the server's path")
            << u"http://h/tv/live/anna/s3cret/42.ts"_s << u"http://h/tv/live/***/***/42.ts"_s;
        QTest::addRow("nothing secret") << u"http://h/news/index.m3u8"_s << u"http://h/news/index.m3u8"_s;
        QTest::addRow("no scheme") << u"/home/anna/Videos/a.ts"_s << u"/home/anna/Videos/a.ts"_s;
    }

    void logsHideCredentials()
    {
        QFETCH(QString, address);
        QFETCH(QString, logged);
        QCOMPARE(StreamAddress::forLog(address), logged);
    }
};

QTEST_GUILESS_MAIN(StreamAddressTest)
#include "tst_stream_address.moc"
