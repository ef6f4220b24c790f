#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

class Box;
class HttpClient;
class StorageRepository;
struct CatalogueLoad;

// The favourite and watched lists the parser marks records from (ids as stored).
struct M3uHistory
{
    QSet<QString> favoriteMovies;
    QSet<QString> favoriteSeries;
    QSet<QString> favoriteEpisods; // series id "-" entry index
    QSet<QString> favoriteChannels;
    QSet<QString> watchedMovies;
    QSet<QString> watchedSeries;
    QSet<QString> watchedEpisods;
    QSet<QString> watchedChannels;

    // Reads the eight lists of the current playlist box.
    static M3uHistory fromStorage(const StorageRepository &storage);
    // Reads them from the given playlist box.
    static M3uHistory fromBox(const Box &box);
};

// Words of the pseudo-category titles, looked up in the current language by the caller.
struct M3uWords
{
    QString continueWatching{QStringLiteral("Continue Watching")};
    QString movies{QStringLiteral("Movies")};
    QString favorites{QStringLiteral("Favorites")};
    QString recentlyViewed{QStringLiteral("Recently Viewed")};
    QString series{QStringLiteral("Series")};
    QString channels{QStringLiteral("Channels")};
};

// Why an entry was left out of the catalogue.
enum class M3uSkipReason {
    singleLine,   // no address line after the #EXTINF line (logged)
    emptyAddress, // silent
    notHttp,      // silent: the address line is no network stream (StreamAddress)
    noSeasonCode, // a "/series/" address whose name has no S00 code (logged)
};

struct M3uSkip
{
    int index{0};
    M3uSkipReason reason{M3uSkipReason::singleLine};
};

QString m3uSkipReasonText(M3uSkipReason reason);

// The six lists of a playlist. `loaded` is false when the text could not be had at all; the
// lists are then empty and the caller shows empty lists.
struct M3uCatalogue
{
    bool loaded{false};
    CategoryList movieCategories;
    CategoryList seriesCategories;
    CategoryList channelCategories;
    ContentList movies;
    ContentList series; // each with its seasons and episods
    ChannelList channels;
    int entryCount{0};
    QList<M3uSkip> skipped;
    // The programme guide addresses of the playlist's header.
    QStringList guideUrls;
};

// Text to catalogue. Thread-safe: it touches nothing but its arguments, so it can run on a
// worker. The records read their texts from `text` (shared, not copied), which stays alive as
// long as any of them. Large texts are cut at entry marks into `parts` (0: by size) parsed on
// several threads. Malformed entries are skipped and the logged ones are written to stderr as
// "parsing m3u error <index>, <reason>".
M3uCatalogue parseM3uText(const QByteArray &text, const M3uHistory &history, const M3uWords &words = {},
                          int parts = 0);

// parseM3uText on a worker thread; the lists come back to the caller's thread.
QCoro::Task<M3uCatalogue> parseM3uTextAsync(QByteArray text, M3uHistory history, M3uWords words = {});

// The playlist text: from the load's catalogue cache when fresh, otherwise downloaded and
// cached in the load's box. Empty on any failure (cache error, download error, empty body).
QCoro::Task<QByteArray> fetchM3uText(CatalogueLoad load, HttpClient &http, QString url);
// The same as a load of the current playlist box of its own.
QCoro::Task<QByteArray> fetchM3uText(StorageRepository &storage, HttpClient &http, QString url);

// fetchM3uText, then the parse on a worker, with the marks of the load's history (read once
// the text is had). A failed fetch gives a catalogue with `loaded` false.
QCoro::Task<M3uCatalogue> parseM3U(CatalogueLoad load, HttpClient &http, QString url, M3uWords words = {});
QCoro::Task<M3uCatalogue> parseM3U(StorageRepository &storage, HttpClient &http, QString url,
                                   M3uWords words = {});
