// The Xtream list readers on arbitrary replies: categories, movies, series, live channels and
// a channel's guide. A reply must give the same list whether it is read in place (spare bytes
// behind it) or from a copy, the portable and the AVX2 readers must give the same list, and
// nothing but the documented errors may leave a reader.
#include "fuzz_check.h"

#include "repositories/content/xtream_client.h"
#include "repositories/content/xtream_lists.h"

#include <QJsonDocument>
#include <QStringList>

#include <simdjson.h>

#include <cstring>
#include <stdexcept>

namespace {

QString flags(bool liked, bool watched)
{
    return QString::fromLatin1(liked ? "L" : "-") + QString::fromLatin1(watched ? "W" : "-");
}

QStringList describe(const XtreamClient::Parsed<CategoryList> &parsed)
{
    QStringList out{QStringLiteral("ok %1 skipped %2").arg(parsed.ok).arg(parsed.skipped)};
    for (const CategoryModel &category : parsed.items)
        out << category.id + QLatin1Char('|') + category.title;
    return out;
}

QStringList describe(const XtreamClient::Parsed<ContentList> &parsed)
{
    QStringList out{QStringLiteral("ok %1 skipped %2").arg(parsed.ok).arg(parsed.skipped)};
    for (const ContentPtr &item : parsed.items)
        out << QStringList{item->id(),
                           item->categoryId(),
                           item->title(),
                           item->icon(),
                           item->rating(),
                           item->extension(),
                           item->added(),
                           item->m3uUrl(),
                           item->trailer(),
                           flags(item->liked, item->watched),
                           QString::number(item->progress)}
                   .join(QLatin1Char('|'));
    return out;
}

QStringList describe(const XtreamClient::Parsed<ChannelList> &parsed)
{
    QStringList out{QStringLiteral("ok %1 skipped %2").arg(parsed.ok).arg(parsed.skipped)};
    for (const ChannelPtr &item : parsed.items)
        out << QStringList{item->id(),
                           item->title(),
                           item->icon(),
                           item->number(),
                           item->extension(),
                           item->categoryId(),
                           item->m3uUrl(),
                           flags(item->liked, item->watched),
                           QString::number(item->tvArchived)}
                   .join(QLatin1Char('|'));
    return out;
}

template <typename Parsed> void requireSound(const Parsed &parsed)
{
    FUZZ_REQUIRE(parsed.ok || (parsed.items.isEmpty() && parsed.skipped == 0),
                 "a refused reply gives nothing");
}

// The reply as a network read leaves it: room for simdjson's padding behind the bytes, filled
// with leftovers that must not be read as JSON.
QByteArray withSpareRoom(const char *data, qsizetype size)
{
    QByteArray body;
    body.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING) + 16);
    body.resize(body.capacity());
    body.fill('"');
    if (size > 0)
        std::memcpy(body.data(), data, size_t(size));
    body.resize(size);
    FUZZ_REQUIRE(body.capacity() - body.size() >= qsizetype(simdjson::SIMDJSON_PADDING), "spare room kept");
    return body;
}

// A copy too tight for the padding: the reader has to make its own padded copy.
QByteArray tight(const char *data, qsizetype size)
{
    QByteArray body(data, size);
    body.squeeze();
    return body;
}

void readGuide(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    try {
        const auto guide = XtreamClient::readPrograms(document.object(), 3600, 1700000000);
        if (!guide)
            return;
        for (const ProgramModel &program : guide->programs)
            FUZZ_REQUIRE(!program.startTimestamp.isEmpty() && !program.stopTimestamp.isEmpty(),
                         "a listing keeps its times");
    } catch (const std::runtime_error &) {
        // A listing that cannot be read refuses the guide: std::runtime_error or ModelError.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const int kind = input.byte() % 5;
    const qsizetype bodySize = qsizetype(input.restSize());
    const QByteArray spare = withSpareRoom(input.rest(), bodySize);
    const QByteArray copy = tight(input.rest(), bodySize);

    XtreamClient::HistoryMarks marks;
    marks.liked = {QStringLiteral("1"), QStringLiteral("a")};
    marks.watched = {QStringLiteral("2"), QStringLiteral("1")};
    marks.progress = {{QStringLiteral("1"), 0.5}};

    // Where this processor runs the AVX2 readers, those read the reply above; the portable ones
    // read it again.
    const XtreamClient::ListReaders *other =
        XtreamClient::avx2ListReaders() ? &XtreamClient::baselineListReaders() : nullptr;

    QStringList inPlace;
    QStringList fromCopy;
    QStringList otherSet;
    switch (kind) {
    case 0: {
        const auto a = XtreamClient::parseCategories(spare);
        const auto b = XtreamClient::parseCategories(copy);
        requireSound(a);
        inPlace = describe(a);
        fromCopy = describe(b);
        if (other)
            otherSet = describe(other->categories(copy));
        break;
    }
    case 1:
    case 2: {
        const ContentsType type = kind == 1 ? ContentsType::movie : ContentsType::series;
        const auto a = XtreamClient::parseContents(spare, type, marks);
        const auto b = XtreamClient::parseContents(copy, type, marks);
        requireSound(a);
        inPlace = describe(a);
        fromCopy = describe(b);
        if (other)
            otherSet = describe(other->contents(copy, type, marks));
        break;
    }
    case 3: {
        const auto a = XtreamClient::parseChannels(spare, marks);
        const auto b = XtreamClient::parseChannels(copy, marks);
        requireSound(a);
        inPlace = describe(a);
        fromCopy = describe(b);
        if (other)
            otherSet = describe(other->channels(copy, marks));
        break;
    }
    default:
        readGuide(copy);
        break;
    }
    FUZZ_REQUIRE(inPlace == fromCopy, "a reply reads alike in place and from a copy");
    FUZZ_REQUIRE(!other || kind > 3 || otherSet == inPlace, "a reply reads alike on both instruction sets");
    return 0;
}
