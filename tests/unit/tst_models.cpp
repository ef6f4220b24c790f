/*
 * Checks how the model types build themselves from JSON objects: the defaults for missing, empty
 * or null keys, how numbers become text, and which mismatched types make fromJson throw
 * ModelError. Each slot ending in _data fills rows of a raw JSON fixture and expected values. The
 * slot of the same name parses that fixture through the json helper and compares each accessor.
 * One slot also runs a small M3U text through parseM3uText and checks that its records equal those
 * built from matching maps, so the two routes stay in step. No state is shared between slots or
 * rows.
 */
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/model_error.h"
#include "models/playlist_model.h"
#include "models/process_status.h"
#include "models/series_model.h"
#include "repositories/content/m3u_parser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Turns an inline JSON fixture into an object. A malformed fixture stops the whole run through
// qFatal, so no test compares against an empty object and passes or fails for the wrong reason.
QJsonObject json(const char *text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    // Only the parse status is checked, and doc.object() returns an empty object for a document
    // that parses to something other than an object.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text);
    return doc.object();
}

} // namespace

// Each private slot is a QTest test function. A slot ending in _data supplies the rows for the
// slot with the same name minus the suffix.
class ModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void channelFields_data();
    void channelFields();
    void programArchive_data();
    void programArchive();
    void contentFields_data();
    void contentFields();
    void episodFields_data();
    void episodFields();
    void categoryAndSeason();
    void rejectedMaps_data();
    void rejectedMaps();
    void statusTexts();
    void playlistRecordsMatchJson();
    void playlistNames_data();
    void playlistNames();
};

// The rows cover channel maps whose stream_id, name, tv_archive and container_extension are
// missing, empty, null or of the other JSON type, each with the values the accessors must then
// give.
void ModelsTest::channelFields_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("tvArchived");
    QTest::addColumn<QString>("shown"); // as lists and bars show it: the title alone without a number

    // A numeric stream_id still becomes the text "7", and a missing name falls back to "Unknown".
    // Without num, the number is empty and the shown title is the title alone.
    QTest::addRow("no name") << QByteArray(R"({"stream_id": 7})") << "7"
                             << "Unknown"
                             << "ts"
                             << "" << false << "Unknown";
    QTest::addRow("empty name") << QByteArray(R"({"stream_id": "7", "name": ""})") << "7"
                                << "Unknown"
                                << "ts"
                                << "" << false << "Unknown";
    // A numeric name becomes text, and num 3 prefixes it, so the shown title is "3. 42".
    QTest::addRow("numeric name") << QByteArray(R"({"stream_id": 7, "name": 42, "num": 3})") << "7"
                                  << "42"
                                  << "ts"
                                  << "3" << false << "3. 42";
    // Without stream_id the id is the text "null", not an empty string, so a check for an empty id
    // will not treat this channel as having none.
    QTest::addRow("no id") << QByteArray(R"({"name": "A"})") << "null"
                           << "A"
                           << "ts"
                           << "" << false << "A";
    // Only the JSON number 1 marks a channel as archived.
    QTest::addRow("archive number 1")
        << QByteArray(R"({"stream_id": 1, "name": "A", "tv_archive": 1})") << "1"
        << "A"
        << "ts"
        << "" << true << "A";
    // The text "1" does not mark a channel as archived, unlike has_archive on programmes, which
    // accepts it.
    QTest::addRow("archive text 1") << QByteArray(R"({"stream_id": 1, "name": "A", "tv_archive": "1"})")
                                    << "1"
                                    << "A"
                                    << "ts"
                                    << "" << false << "A";
    QTest::addRow("archive 0") << QByteArray(R"({"stream_id": 1, "tv_archive": 0})") << "1"
                               << "Unknown"
                               << "ts"
                               << "" << false << "Unknown";
    // The extension defaults to "ts", and any text that is given is kept as it is.
    QTest::addRow("extension given") << QByteArray(R"({"stream_id": 1, "container_extension": "m3u8"})")
                                     << "1"
                                     << "Unknown"
                                     << "m3u8"
                                     << "" << false << "Unknown";
    // A JSON null extension counts as absent and gives the default "ts".
    QTest::addRow("null extension") << QByteArray(R"({"stream_id": 1, "container_extension": null})") << "1"
                                    << "Unknown"
                                    << "ts"
                                    << "" << false << "Unknown";
}

// Besides the row's columns, every fixture must leave the icon empty, liked false, no programme
// list and no current programme, since none of the maps carry those keys.
void ModelsTest::channelFields()
{
    QFETCH(QByteArray, map);
    const ChannelModel model = ChannelModel::fromJson(json(map.constData()));
    QTEST(model.id(), "id");
    QTEST(model.title(), "title");
    QTEST(model.extension(), "extension");
    QTEST(model.number(), "number");
    QTEST(model.numberedTitle(), "shown");
    QTEST(model.tvArchived, "tvArchived");
    QCOMPARE(model.icon(), QString());
    QVERIFY(!model.liked);
    QVERIFY(!model.programs.has_value());
    QVERIFY(!model.currentProgram);
}

// has_archive accepts both the text "1" and the number 1. Zero, the text "true" and null all read
// as no archive.
void ModelsTest::programArchive_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("hasArchive");
    QTest::addRow("text 1") << QByteArray(R"("1")") << true;
    QTest::addRow("number 1") << QByteArray("1") << true;
    QTest::addRow("number 0") << QByteArray("0") << false;
    QTest::addRow("text true") << QByteArray(R"("true")") << false;
    QTest::addRow("null") << QByteArray("null") << false;
}

void ModelsTest::programArchive()
{
    QFETCH(QByteArray, archive);
    // The fixture is built by splicing the raw archive value after the has_archive key, so each
    // row's text must itself be valid JSON.
    const QByteArray map =
        R"({"id": "9", "start_timestamp": "100", "stop_timestamp": "200", "has_archive": )" + archive + "}";
    const ProgramModel model = ProgramModel::fromJson(json(map.constData()));
    QTEST(model.hasArchive, "hasArchive");
    // No title key is given, so the title must fall back to "Unknown". The timestamps must stay
    // exactly the given text.
    QCOMPARE(model.title, u"Unknown"_s);
    QCOMPARE(model.startTimestamp, u"100"_s);
    QCOMPARE(model.stopTimestamp, u"200"_s);
}

// Content maps need an id and a category_id as text (see rejectedMaps). The rows vary the optional
// title, rating, added and progress.
void ModelsTest::contentFields_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("added");
    QTest::addColumn<double>("progress");

    // The defaults are title "Unknown", rating "0.0" and added "0".
    QTest::addRow("defaults") << QByteArray(R"({"id": "1", "category_id": "4"})") << "Unknown"
                              << "0.0"
                              << "0" << 0.0;
    // An empty added text gives "0", the same as a missing one.
    QTest::addRow("empty added") << QByteArray(R"({"id": "1", "category_id": "4", "added": ""})") << "Unknown"
                                 << "0.0"
                                 << "0" << 0.0;
    // Given values pass through unchanged, rating5 as text is accepted, and progress keeps its
    // fraction, 0.37.
    QTest::addRow("given") << QByteArray(R"({"id": "1", "category_id": "4", "title": "T", "rating": "7.5",
                                             "added": "1700000000", "progress": 0.37, "rating5": "3.7"})")
                           << "T"
                           << "7.5"
                           << "1700000000" << 0.37;
    QTest::addRow("empty title") << QByteArray(R"({"id": "1", "category_id": "4", "title": ""})") << "Unknown"
                                 << "0.0"
                                 << "0" << 0.0;
    // A whole-valued progress such as 10.0 is kept as it is, not reduced to a fraction.
    QTest::addRow("whole progress") << QByteArray(R"({"id": "1", "category_id": "4", "progress": 10.0})")
                                    << "Unknown"
                                    << "0.0"
                                    << "0" << 10.0;
}

// None of these maps sets an extension, seasons or episods, so all three must stay empty.
void ModelsTest::contentFields()
{
    QFETCH(QByteArray, map);
    const ContentModel model = ContentModel::fromJson(json(map.constData()));
    QCOMPARE(model.id(), u"1"_s);
    QCOMPARE(model.categoryId(), u"4"_s);
    QTEST(model.title(), "title");
    QTEST(model.rating(), "rating");
    QTEST(model.added(), "added");
    QTEST(model.progress, "progress");
    QCOMPARE(model.extension(), QString());
    QVERIFY(model.seasons.isEmpty());
    QVERIFY(model.episods.isEmpty());
}

// The episode defaults are season "1" and extension "mp4". A numeric series_id or season becomes
// text, and a missing series_id gives "null".
void ModelsTest::episodFields_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("seriesId");
    QTest::addColumn<QString>("season");
    QTest::addColumn<QString>("extension");

    QTest::addRow("no season") << QByteArray(R"({"id": "5", "series_id": 3})") << "3"
                               << "1"
                               << "mp4";
    QTest::addRow("numeric season") << QByteArray(R"({"id": "5", "series_id": "S", "season": 2})") << "S"
                                    << "2"
                                    << "mp4";
    QTest::addRow("no series") << QByteArray(R"({"id": "5", "container_extension": "mkv"})") << "null"
                               << "1"
                               << "mkv";
}

void ModelsTest::episodFields()
{
    QFETCH(QByteArray, map);
    const EpisodModel model = EpisodModel::fromJson(json(map.constData()));
    QCOMPARE(model.id(), u"5"_s);
    QTEST(model.seriesId(), "seriesId");
    QTEST(model.season(), "season");
    QTEST(model.extension(), "extension");
    QCOMPARE(model.title(), u"Unknown"_s);
}

// Category titles fall back to "Unknown" when missing or empty, and a numeric title becomes text.
void ModelsTest::categoryAndSeason()
{
    QCOMPARE(CategoryModel::fromJson(json(R"({"id": "3", "title": "News"})")).title, u"News"_s);
    QCOMPARE(CategoryModel::fromJson(json(R"({"id": "3", "title": ""})")).title, u"Unknown"_s);
    QCOMPARE(CategoryModel::fromJson(json(R"({"id": "3"})")).title, u"Unknown"_s);
    QCOMPARE(CategoryModel::fromJson(json(R"({"id": "3", "title": 12})")).title, u"12"_s);

    // Season titles fall back only when the key is missing: an empty name stays empty. A missing
    // season_number gives the text "null".
    const SeasonModel season = SeasonModel::fromJson(json(R"({"season_number": 3, "name": ""})"));
    QCOMPARE(season.number, u"3"_s);
    QCOMPARE(season.title, QString()); // no check for empty
    QCOMPARE(SeasonModel::fromJson(json("{}")).title, u"Unknown"_s);
    QCOMPARE(SeasonModel::fromJson(json("{}")).number, u"null"_s);
}

// Each row names the model to build and a map that must make its fromJson throw ModelError. The
// map either lacks a required key (content id or category_id, programme start_timestamp, episod
// id) or has a key of the wrong JSON type, such as a number where text is expected or text where a
// bool or double is expected.
void ModelsTest::rejectedMaps_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("map");

    QTest::addRow("content without id") << "content" << QByteArray(R"({"category_id": "1"})");
    QTest::addRow("content numeric id") << "content" << QByteArray(R"({"id": 5, "category_id": "1"})");
    QTest::addRow("content without category") << "content" << QByteArray(R"({"id": "5"})");
    QTest::addRow("content numeric rating")
        << "content" << QByteArray(R"({"id": "5", "category_id": "1", "rating": 7})");
    QTest::addRow("content numeric rating5")
        << "content" << QByteArray(R"({"id": "5", "category_id": "1", "rating5": 3})");
    QTest::addRow("content text liked")
        << "content" << QByteArray(R"({"id": "5", "category_id": "1", "liked": "true"})");
    QTest::addRow("content text progress")
        << "content" << QByteArray(R"({"id": "5", "category_id": "1", "progress": "0.5"})");
    QTest::addRow("channel numeric added")
        << "channel" << QByteArray(R"({"stream_id": 1, "added": 1700000000})");
    QTest::addRow("channel numeric stream_type")
        << "channel" << QByteArray(R"({"stream_id": 1, "stream_type": 1})");
    QTest::addRow("channel numeric category")
        << "channel" << QByteArray(R"({"stream_id": 1, "category_id": 3})");
    QTest::addRow("program without start")
        << "program" << QByteArray(R"({"id": "1", "stop_timestamp": "2"})");
    QTest::addRow("program numeric start")
        << "program" << QByteArray(R"({"id": "1", "start_timestamp": 1, "stop_timestamp": "2"})");
    QTest::addRow("program numeric channel") << "program" << QByteArray(R"({"id": "1", "start_timestamp": "1",
                                                               "stop_timestamp": "2", "channel_id": 4})");
    QTest::addRow("episod without id") << "episod" << QByteArray(R"({"series_id": "1"})");
    QTest::addRow("episod numeric added") << "episod" << QByteArray(R"({"id": "1", "added": 5})");
    QTest::addRow("category numeric id") << "category" << QByteArray(R"({"id": 1})");
    QTest::addRow("season numeric cover_big") << "season" << QByteArray(R"({"cover_big": 1})");
}

// The fixture is parsed before the branch, so only the model's fromJson runs inside the throw
// check. Season rows, and any kind matching none of the earlier names, reach the last branch.
void ModelsTest::rejectedMaps()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, map);
    const QJsonObject object = json(map.constData());
    if (kind == "content"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelError, ContentModel::fromJson(object));
    else if (kind == "channel"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelError, ChannelModel::fromJson(object));
    else if (kind == "program"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelError, ProgramModel::fromJson(object));
    else if (kind == "episod"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelError, EpisodModel::fromJson(object));
    else if (kind == "category"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelError, CategoryModel::fromJson(object));
    else
        QVERIFY_THROWS_EXCEPTION(ModelError, SeasonModel::fromJson(object));
}

// toString gives the enum name and the value joined by a dot, as in "ContentProcessStatus.INIT".
void ModelsTest::statusTexts()
{
    QCOMPARE(toString(ContentProcessStatus::INIT), u"ContentProcessStatus.INIT"_s);
    QCOMPARE(toString(ContentProcessStatus::SELECTED_CATEGORY), u"ContentProcessStatus.SELECTED_CATEGORY"_s);
    QCOMPARE(toString(ContentProcessStatus::CLEARED), u"ContentProcessStatus.CLEARED"_s);
    QCOMPARE(toString(EpisodsProcessStatus::FAILED), u"EpisodsProcessStatus.FAILED"_s);
    QCOMPARE(toString(EpisodsProcessStatus::WATCHED), u"EpisodsProcessStatus.WATCHED"_s);
}

// Records read from a playlist must give what the same values through a map would give.
void ModelsTest::playlistRecordsMatchJson()
{
    // Here the plain address yields the one channel, the /movie/ address the film, and the
    // /series/ address an episode under a series. The ids follow entry order (0, 1 and 2), so the
    // history marks the channel as a favourite and the film as watched.
    const M3uCatalogue playlist =
        parseM3uText("#EXTM3U\n"
                     "#EXTINF:-1 tvg-name=\"\" tvg-logo=\"L\" group-title=\"G\",\nhttp://h/1\n"
                     "#EXTINF:-1 tvg-name=\"Name\" tvg-logo=\"L\" group-title=\"G\",Name\nhttp://h/movie/2\n"
                     "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"G\",x\nhttp://h/series/3\n",
                     M3uHistory{.favoriteChannels = {u"0"_s}, .watchedMovies = {u"1"_s}});
    QCOMPARE(playlist.channels.size(), 1);
    const ChannelModel &direct = *playlist.channels.first();
    // The matching map uses the empty tvg-name as name, tvg-logo as stream_icon and group-title as
    // category_id. liked is true because the history lists id "0" as a favourite.
    const ChannelModel viaMap =
        ChannelModel::fromJson(json(R"({"stream_id": "0", "name": "", "stream_icon": "L", "category_id": "G",
                 "m3u_url": "http://h/1", "liked": true, "watched": false})"));
    QCOMPARE(direct.id(), viaMap.id());
    QCOMPARE(direct.title(), viaMap.title());
    QCOMPARE(direct.icon(), viaMap.icon());
    QCOMPARE(direct.extension(), viaMap.extension());
    QCOMPARE(direct.number(), viaMap.number());
    QCOMPARE(direct.categoryId(), viaMap.categoryId());
    QCOMPARE(direct.m3uUrl(), viaMap.m3uUrl());
    QCOMPARE(direct.liked, viaMap.liked);

    QCOMPARE(playlist.movies.size(), 1);
    const ContentModel &movie = *playlist.movies.first();
    // Likewise, the film's map carries watched true to match the watchedMovies entry for id "1".
    const ContentModel movieMap = ContentModel::fromJson(
        json(R"({"id": "1", "category_id": "G", "title": "Name", "icon": "L", "m3u_url": "http://h/movie/2",
                 "liked": false, "watched": true})"));
    QCOMPARE(movie.id(), movieMap.id());
    QCOMPARE(movie.title(), movieMap.title());
    QCOMPARE(movie.rating(), movieMap.rating());
    QCOMPARE(movie.added(), movieMap.added());
    QCOMPARE(movie.extension(), movieMap.extension());
    QCOMPARE(movie.trailer(), movieMap.trailer());
    QCOMPARE(movie.watched, movieMap.watched);

    QCOMPARE(playlist.series.size(), 1);
    const ContentModel &series = *playlist.series.first();
    // The series id and title come from tvg-name with the season and episode marker removed: "Show
    // S01 E01" gives id "Show" and title "Show ", trailing space kept. The series has no icon or
    // address of its own; only its episode carries the stream address.
    QCOMPARE(series.id(), u"Show"_s);
    QCOMPARE(series.title(), u"Show "_s);
    QCOMPARE(series.icon(), QString());
    QCOMPARE(series.m3uUrl(), QString());
    const EpisodModel &episod = *series.episods.first();
    // The episode keeps the whole tvg-name as its title and gets id "2" from entry order. It also
    // gets season "1" and the default extension "mp4".
    QCOMPARE(episod.id(), u"2"_s);
    QCOMPARE(episod.seriesId(), u"Show"_s);
    QCOMPARE(episod.title(), u"Show S01 E01"_s);
    QCOMPARE(episod.extension(), u"mp4"_s);
    QCOMPARE(episod.season(), u"1"_s);
    QCOMPARE(episod.m3uUrl(), u"http://h/series/3"_s);
}

// QTEST_GUILESS_MAIN expands to a main that runs ModelsTest under a QCoreApplication. It may stand
// before these definitions because it needs only the class declaration.
QTEST_GUILESS_MAIN(ModelsTest)
void ModelsTest::playlistNames_data()
{
    QTest::addColumn<QByteArray>("name"); // JSON as sent
    QTest::addColumn<QString>("shown");
    // Names that arrive as JSON numbers are shown as their text. A fraction keeps its decimal, and
    // 9007199254740992 (2^53) is still written exactly.
    QTest::addRow("text") << QByteArray(R"("Home")") << u"Home"_s;
    QTest::addRow("whole number") << QByteArray("12") << u"12"_s;
    QTest::addRow("negative") << QByteArray("-3") << u"-3"_s;
    QTest::addRow("fraction") << QByteArray("1.5") << u"1.5"_s;
    QTest::addRow("largest exact") << QByteArray("9007199254740992") << u"9007199254740992"_s;
    // Numbers no whole number holds are read as no name.
    QTest::addRow("past whole numbers") << QByteArray("1e300") << u"Unknown"_s;
    QTest::addRow("below whole numbers") << QByteArray("-1e19") << u"Unknown"_s;
    // 9223372036854775808 is one more than the largest qint64, and -1e19 lies below the smallest,
    // so both read as no name, like 1e300 and null.
    QTest::addRow("just past whole numbers") << QByteArray("9223372036854775808") << u"Unknown"_s;
    QTest::addRow("null") << QByteArray("null") << u"Unknown"_s;
}

void ModelsTest::playlistNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    // The id, url and playlist_type keys are fixed, so only the name varies between rows. Each
    // row's raw JSON is spliced in as the name's value.
    const QByteArray text =
        R"({"id":"1","url":"http://h/list.m3u","playlist_type":"m3u","name":)" + name + "}";
    QCOMPARE(PlayListModel::fromJson(json(text.constData())).playlistName, shown);
}

#include "tst_models.moc"
