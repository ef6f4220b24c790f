/*
 * Checks the player side: how PlayerRepository builds play and catch-up addresses from a playback
 * account, offers and sizes the track chooser, and computes seek steps. It also checks
 * UtilRepository's time and subtitle helpers and MpvPlayer's live-address test. Most slots build a
 * fresh TestRegistry, store settings through StorageRepository, and set the account before asking
 * for an address, so no row sees another's state. Catch-up rows switch the process time zone with
 * the TimeZone guard, which must outlive the call. main fixes the numeric locale before any test
 * runs.
 */
#include "models/channel_model.h"
#include "platform/mpv/mpv_player.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "support/recording_chooser.h"
#include "support/test_registry.h"

#include <QUrlQuery>
#include <QtTest>

#include <clocale>
#include <ctime>

namespace {

// Base account shared by the slots. Rows overwrite single fields before passing it to
// setPlaybackAccount. The "@" in the password shows that this character stays unencoded in both
// path and query.
PlaybackAccount account()
{
    PlaybackAccount value;
    value.serverAddress = QStringLiteral("http://tv.example:8080");
    value.userName = QStringLiteral("anna");
    value.password = QStringLiteral("p@ss");
    value.streamFormat = QStringLiteral("ts");
    return value;
}

// Builds a track with the given id and language, leaving the middle field empty.
MpvTrack track(const QString &id, const QString &language = {})
{
    return MpvTrack{id, {}, language};
}

// Reduces a track list to its ids, so offered lists can be compared as plain strings.
QStringList ids(const QList<MpvTrack> &tracks)
{
    QStringList out;
    for (const MpvTrack &t : tracks)
        out << t.id;
    return out;
}

// Scoped change of the TZ variable. The constructor applies the zone, and the destructor puts back
// the earlier value or removes TZ if it was unset, so later rows and tests see the original zone.
class TimeZone
{
public:
    explicit TimeZone(const QByteArray &zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ. Without it, local-time conversions would keep the
        // previous zone.
        tzset();
    }
    ~TimeZone()
    {
        // m_had separates an unset TZ from one set to empty text, which qgetenv alone cannot tell
        // apart.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

// Play addresses, the track-chooser rules and the step rules of the players.
class PlayAddressTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds the stream-format setting (empty means none saved), the playlist's own
    // format, the stream kind, id and extension, and the full expected address. Films and episodes
    // keep their extension. For live streams, setting "2" gives m3u8 and "1" gives ts, while no
    // setting or "3" falls back to the playlist format.
    void playAddresses_data()
    {
        QTest::addColumn<QString>("streamFormatSetting");
        QTest::addColumn<QString>("playlistFormat");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("http://tv.example:8080/");
        QTest::addRow("movie keeps its extension") << ""
                                                   << "ts"
                                                   << "movie"
                                                   << "42"
                                                   << "mp4" << base + "movie/anna/p@ss/42.mp4";
        QTest::addRow("episode") << "2"
                                 << "ts"
                                 << "series"
                                 << "7"
                                 << "mkv" << base + "series/anna/p@ss/7.mkv";
        QTest::addRow("live, setting 2 forces m3u8") << "2"
                                                     << "ts"
                                                     << "live"
                                                     << "9"
                                                     << "mkv" << base + "live/anna/p@ss/9.m3u8";
        QTest::addRow("live, setting 1 forces ts") << "1"
                                                   << "m3u8"
                                                   << "live"
                                                   << "9"
                                                   << "mkv" << base + "live/anna/p@ss/9.ts";
        QTest::addRow("live, no setting: playlist format") << ""
                                                           << "m3u8"
                                                           << "live"
                                                           << "9"
                                                           << "mkv" << base + "live/anna/p@ss/9.m3u8";
        QTest::addRow("live, other setting: playlist format") << "3"
                                                              << "ts"
                                                              << "live"
                                                              << "9"
                                                              << "m3u8" << base + "live/anna/p@ss/9.ts";
        // The id is percent-encoded as a single path segment, so a space becomes %20 and a slash
        // %2F instead of adding a path level.
        QTest::addRow("an id is one path segment") << ""
                                                   << "ts"
                                                   << "movie"
                                                   << "a b/c"
                                                   << "mp4" << base + "movie/anna/p@ss/a%20b%2Fc.mp4";
    }

    void playAddresses()
    {
        QFETCH(QString, streamFormatSetting);
        QFETCH(QString, playlistFormat);
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        TestRegistry fixture;
        // Only rows with a setting write it. Otherwise the key stays absent, which is a different
        // case from storing empty text.
        if (!streamFormatSetting.isEmpty())
            fixture.get<StorageRepository>().saveCoreData(QStringLiteral("stream-format"),
                                                          streamFormatSetting);
        auto &repository = fixture.get<PlayerRepository>();
        PlaybackAccount values = account();
        // streamFormat on the account stands for the playlist's format, which the stored setting
        // can override for live streams.
        values.streamFormat = playlistFormat;
        repository.setPlaybackAccount(values);
        QCOMPARE(repository.getPlayUrl(kind, id, extension), expected);
    }

    // Credentials go into play addresses as path segments and into catch-up addresses as query
    // values. In the path, #, ?, /, % and space are encoded while @, &, = and + stay. In the
    // query, #, ?, &, =, %, + and space are encoded while / and @ stay.
    void credentialsArePercentEncoded_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QString>("catchUpQuery");
        QTest::addRow("plain") << "anna"
                               << "p@ss"
                               << "movie/anna/p@ss/42.mp4"
                               << "username=anna&password=p@ss&stream=17";
        QTest::addRow("hash") << "anna"
                              << "a#b"
                              << "movie/anna/a%23b/42.mp4"
                              << "username=anna&password=a%23b&stream=17";
        QTest::addRow("question mark") << "anna"
                                       << "a?b"
                                       << "movie/anna/a%3Fb/42.mp4"
                                       << "username=anna&password=a%3Fb&stream=17";
        QTest::addRow("slash") << "an/na"
                               << "a/b"
                               << "movie/an%2Fna/a%2Fb/42.mp4"
                               << "username=an/na&password=a/b&stream=17";
        QTest::addRow("ampersand and equals") << "anna"
                                              << "a&b=c"
                                              << "movie/anna/a&b=c/42.mp4"
                                              << "username=anna&password=a%26b%3Dc&stream=17";
        QTest::addRow("percent, plus and space") << "an na"
                                                 << "50%+x"
                                                 << "movie/an%20na/50%25+x/42.mp4"
                                                 << "username=an%20na&password=50%25%2Bx&stream=17";
    }

    void credentialsArePercentEncoded()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, movie);
        QFETCH(QString, catchUpQuery);
        TestRegistry fixture;
        auto &repository = fixture.get<PlayerRepository>();
        PlaybackAccount values = account();
        values.userName = userName;
        values.password = password;
        repository.setPlaybackAccount(values);
        const QString play =
            repository.getPlayUrl(QStringLiteral("movie"), QStringLiteral("42"), QStringLiteral("mp4"));
        QCOMPARE(play, QStringLiteral("http://tv.example:8080/") + movie);
        // The address reads back as the same server, path parts and query values.
        const QUrl parsed(play);
        // Beyond the exact text, the address must parse with no fragment and no query, which would
        // not hold if a # or ? were left unencoded.
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.fragment(), QString());
        QCOMPARE(parsed.query(), QString());
        // The catch-up address must carry the encoded credentials in the order username, password,
        // stream. Decoding its query must give back the raw user name and password.
        const QString catchUp = repository.getProgramPlayUrl(
            QStringLiteral("17"), QStringLiteral("1712345640"), QStringLiteral("1712349240"));
        QVERIFY2(
            catchUp.contains(QStringLiteral("timeshift.php?") + catchUpQuery + QStringLiteral("&start=")),
            qPrintable(catchUp));
        const QUrlQuery query{QUrl(catchUp)};
        QCOMPARE(query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), userName);
        QCOMPARE(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    }

    // Timestamps are Unix seconds. start is the programme start read on a clock and written as
    // year-month-day:hour-minute. duration is the whole minutes from start to stop, rounded down:
    // 3600 s gives 60, 3599 gives 59, and 5399 (89 min 59 s) gives 89.
    void catchUpAddresses_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("expectedTail");
        QTest::addColumn<qint64>("serverTimeOffset");
        // 2024-04-05 19:34:00 UTC
        const QString start = QStringLiteral("1712345640");
        QTest::addRow("one hour, UTC") << QByteArray("UTC") << start << "1712349240"
                                       << "&start=2024-04-05:19-34&duration=60" << qint64(0);
        QTest::addRow("one second short") << QByteArray("UTC") << start << "1712349239"
                                          << "&start=2024-04-05:19-34&duration=59" << qint64(0);
        QTest::addRow("89 min 59 s") << QByteArray("UTC") << start
                                     << QString::number(1712345640 + 89 * 60 + 59)
                                     << "&start=2024-04-05:19-34&duration=89" << qint64(0);
        // The local zone decides the clock: Tokyo at UTC+9 turns 19:34 into 04:34 on the next day.
        QTest::addRow("Tokyo clock") << QByteArray("Asia/Tokyo") << start << "1712349240"
                                     << "&start=2024-04-06:04-34&duration=60" << qint64(0);
        // New York in April is at UTC-4, so 19:34 UTC reads 15:34.
        QTest::addRow("New York clock") << QByteArray("America/New_York") << start << "1712349240"
                                        << "&start=2024-04-05:15-34&duration=60" << qint64(0);
        // The server's clock is the one the archive reads. A panel on UTC tells a computer at
        // UTC+05:30 the time as text 5.5 hours behind its own reading (offset +19800 s).
        QTest::addRow("computer +05:30, panel UTC") << QByteArray("Asia/Kolkata") << start << "1712349240"
                                                    << "&start=2024-04-05:19-34&duration=60" << qint64(19800);
        // The offset is taken off the start before it is read on the local clock. In New York,
        // 15:34 minus -13 hours is 04:34 on the next day, the panel's Tokyo time. In Kolkata,
        // local 01:04 minus 19800 s (5.5 hours) gives 19:34.
        QTest::addRow("computer New York, panel Tokyo")
            << QByteArray("America/New_York") << start << "1712349240"
            << "&start=2024-04-06:04-34&duration=60" << qint64(-13 * 3600);
        // With the computer on UTC and an offset of -3600, 19:34 plus one hour gives 20:34 for a
        // panel one hour ahead.
        QTest::addRow("computer UTC, panel UTC+1") << QByteArray("UTC") << start << "1712349240"
                                                   << "&start=2024-04-05:20-34&duration=60" << qint64(-3600);
    }

    void catchUpAddresses()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, expectedTail);
        QFETCH(qint64, serverTimeOffset);
        // The guard is built before the fixture, so the zone holds for every call below and is
        // restored only when the slot ends.
        TimeZone timeZone(zone);
        TestRegistry fixture;
        auto &repository = fixture.get<PlayerRepository>();
        PlaybackAccount values = account();
        values.serverTimeOffset = serverTimeOffset;
        repository.setPlaybackAccount(values);
        QCOMPARE(repository.getProgramPlayUrl(QStringLiteral("17"), start, stop),
                 QStringLiteral(
                     "http://tv.example:8080/streaming/timeshift.php?username=anna&password=p@ss&stream=17") +
                     expectedTail);

        ProgramModel program;
        program.startTimestamp = start;
        program.stopTimestamp = stop;
        // The overload taking a ProgramModel must give the same address as passing its two
        // timestamps directly.
        QCOMPARE(repository.getProgramPlayUrl(QStringLiteral("17"), program),
                 repository.getProgramPlayUrl(QStringLiteral("17"), start, stop));
    }

    // Timestamps must be plain digits. Date text, an empty stop or a leading sign each make
    // getProgramPlayUrl return an empty string.
    void catchUpRefusesUnparseableTimestamps_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addRow("date text") << "2024-04-05 19:34"
                                   << "1712349240";
        QTest::addRow("empty stop") << "1712345640"
                                    << "";
        QTest::addRow("signed") << "-5"
                                << "1712349240";
    }

    void catchUpRefusesUnparseableTimestamps()
    {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        TestRegistry fixture;
        QVERIFY(
            fixture.get<PlayerRepository>().getProgramPlayUrl(QStringLiteral("1"), start, stop).isEmpty());
    }

    // offerTracks lists each track id once, in first-seen order, so the auto and no pseudo-tracks
    // come first. selected is the index of the current id in that list, and height is what
    // chooserHeight gives for the list's length.
    void offeredTracks_data()
    {
        QTest::addColumn<QList<MpvTrack>>("tracks");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("height");
        const QList<MpvTrack> pseudo{track("auto"), track("no")};
        // Every track once: a second one of a language and an untagged one are choices too.
        QTest::addRow("pseudo, two eng, untagged")
            << (pseudo + QList<MpvTrack>{track("1", "eng"), track("2", "eng"), track("3")}) << "2"
            << QStringList{"auto", "no", "1", "2", "3"} << 3 << 450;
        QTest::addRow("only untagged tracks") << (pseudo + QList<MpvTrack>{track("1"), track("2")}) << "2"
                                              << QStringList{"auto", "no", "1", "2"} << 3 << 400;
        QTest::addRow("a track reported twice listed once")
            << (pseudo + QList<MpvTrack>{track("1", "eng"), track("2"), track("1", "eng")}) << "1"
            << QStringList{"auto", "no", "1", "2"} << 2 << 400;
        QTest::addRow("current is offered")
            << (pseudo + QList<MpvTrack>{track("1", "eng"), track("2", "fre")}) << "2"
            << QStringList{"auto", "no", "1", "2"} << 3 << 400;
        QTest::addRow("auto is current") << (pseudo + QList<MpvTrack>{track("1", "eng")}) << "auto"
                                         << QStringList{"auto", "no", "1"} << 0 << 350;
        // chooserHeight works out to 200 plus 50 per entry, so 3 entries give 350, 4 give 400 and
        // 5 give 450, capped at 600. Twelve languages plus the two pseudo-tracks make 14 entries,
        // which would be 900 uncapped.
        QList<MpvTrack> twelve = pseudo;
        for (int i = 1; i <= 12; ++i)
            twelve << track(QString::number(i), QStringLiteral("l%1").arg(i));
        QStringList twelveIds{"auto", "no"};
        for (int i = 1; i <= 12; ++i)
            twelveIds << QString::number(i);
        QTest::addRow("12 languages: height capped") << twelve << "no" << twelveIds << 1 << 600;
        // A second "auto" among the reported tracks is dropped like any other repeat.
        QTest::addRow("repeated pseudo-tracks listed once")
            << (pseudo + QList<MpvTrack>{track("auto"), track("1", "eng")}) << "1"
            << QStringList{"auto", "no", "1"} << 2 << 350;
    }

    void offeredTracks()
    {
        QFETCH(QList<MpvTrack>, tracks);
        QFETCH(QString, current);
        QFETCH(QStringList, offered);
        QFETCH(int, selected);
        QFETCH(int, height);
        const auto offer = PlayerRepository::offerTracks(tracks, current);
        QCOMPARE(ids(offer.tracks), offered);
        QCOMPARE(offer.selectedIndex, selected);
        QCOMPARE(PlayerRepository::chooserHeight(int(offer.tracks.size())), height);
    }

    void noRealTrackShowsANotice_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("notice");
        QTest::addRow("audio") << true << "No Audio Track exists";
        QTest::addRow("subtitles") << false << "No Subtitles exists";
    }

    // With no file open, the player has only the pseudo-tracks. Both commands then show a toast
    // through the shell instead of opening the chooser, and the pick callback never runs. Null
    // video and audio outputs let the player start without a window or sound device.
    void noRealTrackShowsANotice()
    {
        QFETCH(bool, audio);
        QFETCH(QString, notice);
        TestRegistry fixture;
        MpvOptions options;
        options.videoOutput = "null";
        options.audioOutput = "null";
        MpvPlayer player(options); // nothing open: only the two pseudo-tracks
        RecordingChooser chooser;
        bool picked = false;
        auto pick = [&](const MpvTrack &) { picked = true; };
        if (audio)
            fixture.get<PlayerRepository>().setAutioTrack(chooser, player, pick);
        else
            fixture.get<PlayerRepository>().setSubtitle(chooser, player, pick);
        QCOMPARE(fixture.shell().toasts, QStringList{notice});
        QVERIFY(chooser.requests.isEmpty());
        QVERIFY(!picked);
    }

    // The rows use s as one second in the player's position units. A forward step adds 30 s but
    // stops at the duration, and a back step takes off 30 s but stops at zero. From 590 s of 600,
    // forward gives 600 and back 560; from 20 s, back gives 0.
    void seekTargets_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("forward");
        QTest::addColumn<qint64>("back");
        const qint64 s = 1000000;
        QTest::addRow("middle") << 100 * s << 600 * s << 130 * s << 70 * s;
        QTest::addRow("10 s before the end") << 590 * s << 600 * s << 600 * s << 560 * s;
        QTest::addRow("exactly 30 s before the end") << 570 * s << 600 * s << 600 * s << 540 * s;
        QTest::addRow("at 0:20") << 20 * s << 600 * s << 50 * s << qint64(0);
        QTest::addRow("at exactly 0:30") << 30 * s << 600 * s << 60 * s << qint64(0);
        // A duration of zero, as for a live stream, makes the forward target zero rather than
        // position plus 30 s.
        QTest::addRow("live stream") << 5 * s << qint64(0) << qint64(0) << qint64(0);
    }

    void seekTargets()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(qint64, forward);
        QFETCH(qint64, back);
        QCOMPARE(PlayerRepository::seekForwardTarget(position, duration), forward);
        QCOMPARE(PlayerRepository::seekBackTarget(position), back);
    }

    // Under an hour the text is minutes and seconds; from one hour on, hours come first. Parts are
    // zero-padded to two digits and joined by " : ", and hours are not limited to two digits, so
    // 363599 s reads "100 : 59 : 59".
    void positionTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addRow("zero") << qint64(0) << "00 : 00";
        QTest::addRow("59 s") << qint64(59) << "00 : 59";
        QTest::addRow("one hour") << qint64(3600) << "01 : 00 : 00";
        QTest::addRow("3661 s") << qint64(3661) << "01 : 01 : 01";
        QTest::addRow("100 hours") << qint64(363599) << "100 : 59 : 59";
    }

    void positionTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(UtilRepository::getTimeStrFromSeconds(seconds), text);
    }

    // The stored subtitle-size text is read as a number. When it is missing or does not parse, the
    // size falls back to 40.0.
    void subtitleSizes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("size");
        QTest::addRow("absent") << QString() << 40.0;
        QTest::addRow("set") << "28.5" << 28.5;
        QTest::addRow("not a number") << "big" << 40.0;
    }

    void subtitleSizes()
    {
        QFETCH(QString, stored);
        QFETCH(double, size);
        TestRegistry fixture;
        // A null row string means nothing is saved, which keeps the absent case apart from storing
        // text.
        if (!stored.isNull())
            fixture.get<StorageRepository>().saveCoreData(QStringLiteral("subtitle-size"), stored);
        QCOMPARE(fixture.get<UtilRepository>().getSubtitleSize(), size);
    }

    // looksLive must be true for live paths, the catch-up script and an m3u8 address with a query
    // string, and false for film and episode paths.
    void liveAddressesStartWithShortProbing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("live");
        QTest::addRow("xtream live ts") << "http://h:8080/live/u/p/9.ts" << true;
        QTest::addRow("xtream live hls") << "http://h:8080/live/u/p/9.m3u8" << true;
        QTest::addRow("catch-up") << "http://h/streaming/timeshift.php?username=u&stream=1" << true;
        QTest::addRow("m3u channel with query") << "http://h/x/chan.m3u8?token=1" << true;
        QTest::addRow("film") << "http://h:8080/movie/u/p/42.mp4" << false;
        QTest::addRow("episode") << "http://h:8080/series/u/p/7.mkv" << false;
    }

    void liveAddressesStartWithShortProbing()
    {
        QFETCH(QString, address);
        QFETCH(bool, live);
        QCOMPARE(MpvPlayer::looksLive(address), live);
    }

    void playerThemeIsTheThinWhiteBar()
    {
        // setPlayerTheme is static and returns fixed values, so this check needs no registry.
        const PlayerTheme theme = UtilRepository::setPlayerTheme();
        QCOMPARE(theme.barHeight, 3.2);
        QCOMPARE(theme.barHoverHeight, 5.6);
        QCOMPARE(theme.thumbSize, 12.0);
        QCOMPARE(theme.barColor, 0x3DFFFFFFu);
        QVERIFY(!theme.buttonsVisible);
    }
};

// main is written by hand so the numeric locale can be reset after QCoreApplication is built,
// since that constructor adopts the environment's locale. libmpv expects LC_NUMERIC to be "C".
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    PlayAddressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_play_address.moc"
