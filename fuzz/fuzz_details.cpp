// The details reply of a movie or series on arbitrary bodies, then the seasons and episodes
// built from it. The recorded season order must name exactly the keys of "episodes", and the
// builder may refuse details only with ModelError.
#include "fuzz_check.h"

#include "blocs/episods/episod_builder.h"
#include "models/model_error.h"
#include "repositories/content/details_reply.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<DetailsReply> details = DetailsReply::fromBody(body);
    if (!details)
        return 0;
    FUZZ_REQUIRE(!details->json.isEmpty() || details->episodeKeys.isEmpty(),
                 "no season order without details");

    const QJsonValue episodes = details->json.value(QLatin1StringView("episodes"));
    if (!details->episodeKeys.isEmpty()) {
        FUZZ_REQUIRE(episodes.isObject(), "a season order comes from an \"episodes\" object");
        QStringList recorded = details->episodeKeys;
        QStringList keys = episodes.toObject().keys();
        std::sort(recorded.begin(), recorded.end());
        std::sort(keys.begin(), keys.end());
        FUZZ_REQUIRE(std::adjacent_find(recorded.begin(), recorded.end()) == recorded.end(),
                     "each season key is recorded once");
        FUZZ_REQUIRE(recorded == keys, "the season order names the keys of \"episodes\"");
    }

    ContentModel::Texts texts;
    texts.id = QStringLiteral("7");
    texts.title = QStringLiteral("Show");
    texts.icon = QStringLiteral("http://h/cover.png");
    const ContentModel series(std::move(texts));
    EpisodHistory history;
    history.favorites = {QStringLiteral("7-1")};
    history.watched = {QStringLiteral("7-2")};
    history.continueList = {QStringLiteral("7:1-0.25"), QStringLiteral("7:x-")};
    try {
        const BuiltEpisods built = buildEpisods(series, *details, history, QStringLiteral("Season"));
        for (const EpisodPtr &episod : built.episods) {
            const QString line = episod->id() + episod->seriesId() + episod->title() + episod->icon() +
                                 episod->season() + episod->extension() + episod->m3uUrl();
            FUZZ_REQUIRE(episod->seriesId() == QStringLiteral("7"), "episodes belong to their series");
            FUZZ_REQUIRE(!line.isNull(), "texts read");
        }
    } catch (const ModelError &) {
        // Details not shaped as a series: the episode screen shows its error.
    }
    return 0;
}
