#pragma once

// Catalogue replies and playlists shaped like real ones, for the benchmarks.
#include <QByteArray>
#include <QRandomGenerator>

#include <simdjson.h>

// A reply shaped like a real server's: every movie with the usual dozen fields.
inline QByteArray makeVodReply(int movieCount)
{
    QRandomGenerator random(20240501);
    static const char *containers[] = {"mkv", "mp4", "avi", "mp4"};
    QByteArray body;
    body.reserve(movieCount * 340 + 64);
    body.append('[');
    for (int i = 0; i < movieCount; ++i) {
        if (i)
            body.append(',');
        const int id = 100000 + i;
        const double rating = random.bounded(100) / 10.0;
        body.append(
            QByteArray(R"({"num":)") + QByteArray::number(i + 1) + R"(,"name":"Movie number )" +
            QByteArray::number(id) +
            R"( (2019) [Director's Cut] \u00e9dition","stream_type":"movie","stream_id":)" +
            QByteArray::number(id) + R"(,"stream_icon":"http:\/\/images.example.net\/posters\/w600\/)" +
            QByteArray::number(id * 7919, 16) + R"(.jpg","rating":")" + QByteArray::number(rating, 'f', 1) +
            R"(","rating_5based":)" + QByteArray::number(rating / 2, 'f', 2) + R"(,"added":")" +
            QByteArray::number(1600000000 + i * 37) + R"(","is_adult":"0","category_id":")" +
            QByteArray::number(1 + random.bounded(80)) + R"(","container_extension":")" +
            containers[random.bounded(4)] + R"(","custom_sid":"","direct_source":"","trailer":""})");
    }
    body.append(']');
    body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return body;
}

// Where the channels of a benchmark playlist point: channel i streams from streamBase + id +
// ".ts" and shows logoBase + id + ".png", where id is i, or, when ids is set (a provider with
// fewer channels than the list), 1 + (i + i / 400) % ids, so that neighbours in the list and in
// a group (every 400th channel) have different ids.
struct PlaylistTargets
{
    QByteArray streamBase{"http://stream.example-provider.tv:8080/live/u/p/"};
    QByteArray logoBase{"http://logos.example-cdn.net/"};
    int ids{0};
};

// An M3U playlist of live channels only: 400 groups, names with a country, a number and a
// genre, one in ten with non-ASCII letters.
inline QByteArray makeChannelPlaylist(int channelCount, const PlaylistTargets &targets = {})
{
    static const char *countries[] = {"UK", "US", "FR", "DE", "ES", "IT", "PT", "NL", "PL", "TR"};
    static const char *genres[] = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "Series", "Local"};
    static const char *accents[] = {"Télé", "Über", "Ñandú", "東京", "Ελλάδα", "Москва"};
    QByteArray text;
    text.reserve(qsizetype(channelCount) * 200 + 16);
    text.append("#EXTM3U\n");
    for (int i = 0; i < channelCount; ++i) {
        const QByteArray group = QByteArray(countries[i % 10]) + " | " + genres[(i / 10) % 8] + " " +
                                 QByteArray::number(i % 400 / 80);
        QByteArray name =
            QByteArray(countries[i % 10]) + ": " + genres[(i / 7) % 8] + " " + QByteArray::number(i);
        if (i % 10 == 3)
            name += QByteArray(" ") + accents[i % 6];
        const QByteArray id = QByteArray::number(targets.ids > 0 ? 1 + (i + i / 400) % targets.ids : i);
        text.append("#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i) + "\" tvg-name=\"" + name +
                    "\" tvg-logo=\"" + targets.logoBase + id + ".png\" group-title=\"" + group + "\"," +
                    name + "\n" + targets.streamBase + id + ".ts\n");
    }
    return text;
}
