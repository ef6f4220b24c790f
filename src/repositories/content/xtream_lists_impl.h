// The Xtream list readers, built once per instruction set: the including file defines
// QEV_XTREAM_ONDEMAND as the simdjson On-Demand namespace to read with and
// QEV_XTREAM_LISTS_FUNCTION as the name of the function it exports, which hands out the
// readers. Everything else here has internal linkage.
#include "repositories/content/xtream_lists.h"

#include "models/model_error.h"
#include "shared/utils/logging.h"

#include <QLocale>
#include <QtAlgorithms>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace XtreamClient {

namespace {

namespace ondemand = QEV_XTREAM_ONDEMAND;
using namespace Qt::StringLiterals;

// One element that cannot become a record; it is skipped with a console line.
struct BadElement : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The reply is not the JSON array it must be; the whole list is given up.
struct BadDocument : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

constexpr int maxReportedSkips = 20;

void reportSkip(const char *kind, qsizetype index, const char *why, qsizetype &skipped)
{
    if (skipped < maxReportedSkips)
        qCInfo(lcCatalogue, "skipping %s element %lld: %s", kind, static_cast<long long>(index), why);
    else if (skipped == maxReportedSkips)
        qCInfo(lcCatalogue, "further bad %s elements are skipped silently", kind);
    ++skipped;
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Integral numbers are written as digits however the server spelled them, others in their
// shortest form, as the record constructors do for numbers read by Qt's JSON reader.
QString numberText(double number)
{
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// One field value of an element, copied out while the element is read (the on-demand reader
// does not let values be revisited). Texts point into the parser's buffers.
struct Field
{
    enum class Kind : quint8 { absent, null, text, integer, unsignedInteger, real, boolean, composite };
    Kind kind{Kind::absent};
    std::string_view text; // text, or the raw JSON of a composite
    int64_t integer{0};
    uint64_t unsignedInteger{0};
    double real{0.0};
    bool boolean{false};

    bool isAbsent() const { return kind == Kind::absent || kind == Kind::null; }
    bool isText() const { return kind == Kind::text; }
    bool isNumberOne() const
    {
        return (kind == Kind::integer && integer == 1) ||
               (kind == Kind::unsignedInteger && unsignedInteger == 1) || (kind == Kind::real && real == 1.0);
    }
};

template <typename T> T take(simdjson::simdjson_result<T> result)
{
    T value;
    if (const auto error = std::move(result).get(value))
        throw BadDocument(simdjson::error_message(error));
    return value;
}

Field readField(ondemand::value value)
{
    Field field;
    switch (take(value.type())) {
    case ondemand::json_type::string:
        field.kind = Field::Kind::text;
        field.text = take(value.get_string());
        break;
    case ondemand::json_type::number:
        switch (take(value.get_number_type())) {
        case ondemand::number_type::signed_integer:
            field.kind = Field::Kind::integer;
            field.integer = take(value.get_int64());
            break;
        case ondemand::number_type::unsigned_integer:
            field.kind = Field::Kind::unsignedInteger;
            field.unsignedInteger = take(value.get_uint64());
            break;
        default:
            field.kind = Field::Kind::real;
            field.real = take(value.get_double());
            break;
        }
        break;
    case ondemand::json_type::boolean:
        field.kind = Field::Kind::boolean;
        field.boolean = take(value.get_bool());
        break;
    case ondemand::json_type::null:
        field.kind = Field::Kind::null;
        break;
    case ondemand::json_type::array:
        field.kind = Field::Kind::composite;
        field.text = take(take(value.get_array()).raw_json());
        break;
    case ondemand::json_type::object:
        field.kind = Field::Kind::composite;
        field.text = take(take(value.get_object()).raw_json());
        break;
    }
    return field;
}

QString textForm(const Field &field)
{
    switch (field.kind) {
    case Field::Kind::text:
        return fromView(field.text);
    case Field::Kind::integer:
        return QString::number(field.integer);
    case Field::Kind::unsignedInteger:
        return QString::number(field.unsignedInteger);
    case Field::Kind::real:
        return numberText(field.real);
    case Field::Kind::boolean:
        return field.boolean ? u"true"_s : u"false"_s;
    case Field::Kind::composite:
        return fromView(field.text);
    case Field::Kind::absent:
    case Field::Kind::null:
        break;
    }
    return u"null"_s;
}

// Values that repeat across a catalogue (category ids, containers, ratings) share one text.
class Interner
{
public:
    QString text(const Field &field)
    {
        if (!field.isText())
            return textForm(field);
        auto it = m_texts.find(field.text);
        if (it != m_texts.end())
            return it->second;
        QString made = fromView(field.text);
        if (m_texts.size() < maxEntries) {
            // The key must outlive the parser's buffers.
            m_keys.emplace_back(field.text);
            m_texts.emplace(std::string_view(m_keys.back()), made);
        }
        return made;
    }

private:
    static constexpr size_t maxEntries = 4096;
    std::deque<std::string> m_keys;
    std::unordered_map<std::string_view, QString> m_texts;
};

QString textOrDefault(const Field &field, const QString &fallback, const char *key)
{
    if (field.isAbsent())
        return fallback;
    if (!field.isText())
        throw BadElement(std::string("\"") + key + "\" is not a text");
    return fromView(field.text);
}

QString internedTextOrDefault(Interner &interner, const Field &field, const QString &fallback,
                              const char *key)
{
    if (field.isAbsent())
        return fallback;
    if (!field.isText())
        throw BadElement(std::string("\"") + key + "\" is not a text");
    return interner.text(field);
}

QString formOrDefault(const Field &field, const QString &fallback)
{
    return field.isAbsent() ? fallback : textForm(field);
}

QString orUnknown(QString text)
{
    static const QString unknown = u"Unknown"_s;
    return text.isEmpty() ? unknown : text;
}

void validateText(const Field &field, const char *key)
{
    if (!field.isAbsent() && !field.isText())
        throw BadElement(std::string("\"") + key + "\" is not a text");
}

// Reads the fields named in `keys` of one element into `fields` (same order); others are skipped.
template <size_t N>
void readFields(ondemand::object object, const std::array<std::string_view, N> &keys,
                std::array<Field, N> &fields)
{
    for (auto member : object) {
        ondemand::field field = take(std::move(member));
        const ondemand::raw_json_string key = field.key();
        // Most keys are not wanted: their first byte rules them out before a full comparison.
        const char first = *key.raw();
        for (size_t i = 0; i < N; ++i) {
            if (first == keys[i].front() && key == keys[i]) {
                fields[i] = readField(field.value());
                break;
            }
        }
    }
}

// Cuts the text of a JSON array between its elements into stretches of whole elements.
// Strings are stepped over (with their escapes) and brackets and braces counted, so only the
// array's own commas cut; whether the elements themselves are well formed is left to the reader.
class ArrayStretches
{
public:
    explicit ArrayStretches(QByteArrayView text) : m_text(text)
    {
        while (m_at < m_text.size() && isBlank(m_text.at(m_at)))
            ++m_at;
        m_opens = m_at < m_text.size() && m_text.at(m_at) == '[';
        ++m_at;
    }

    // The text starts (after blanks) with the array's opening bracket.
    bool opens() const { return m_opens; }

    // The next stretch (without the commas around it): elements up to the first boundary at
    // least `least` bytes on, or up to the closing bracket; nothing once that was passed. Throws
    // BadDocument when the text ends inside the array or a bracket closes what it did not open.
    std::optional<QByteArrayView> next(qsizetype least)
    {
        if (m_done)
            return std::nullopt;
        const char *text = m_text.data();
        const qsizetype size = m_text.size();
        const qsizetype start = m_at;
        qsizetype at = start;
        while (at < size) {
            const char c = text[at];
            if (c == '"') {
                at = stringEnd(at + 1);
                continue;
            }
            if (c == '{' || c == '[') {
                m_open.push_back(c);
            } else if (c == '}' || c == ']') {
                if (m_open.empty()) {
                    if (c != ']')
                        throw BadDocument("a brace closes the list");
                    m_done = true;
                    return m_text.sliced(start, at - start);
                }
                if ((c == '}') != (m_open.back() == '{'))
                    throw BadDocument("a bracket closes what it did not open");
                m_open.pop_back();
            } else if (c == ',' && m_open.empty() && at - start >= least) {
                m_at = at + 1;
                return m_text.sliced(start, at - start);
            }
            ++at;
        }
        throw BadDocument("the list ends before its closing bracket");
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The index after the quote that ends the string whose text starts at `at`.
    qsizetype stringEnd(qsizetype at) const
    {
        const char *text = m_text.data();
        const qsizetype size = m_text.size();
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        for (;;) {
            // Eight bytes at a time to the next quote or backslash: a byte equal to either
            // becomes zero after the XOR, and the lowest zero byte sets the lowest high bit.
            while (at + 8 <= size) {
                const quint64 word = qFromLittleEndian<quint64>(text + at); // the first byte lowest
                const quint64 quotes = word ^ (ones * '"');
                const quint64 slashes = word ^ (ones * '\\');
                const quint64 hits = (((quotes - ones) & ~quotes) | ((slashes - ones) & ~slashes)) & highs;
                if (hits) {
                    at += qCountTrailingZeroBits(hits) / 8;
                    break;
                }
                at += 8;
            }
            while (at < size && text[at] != '"' && text[at] != '\\')
                ++at;
            if (at >= size)
                throw BadDocument("a text is not closed");
            if (text[at] == '"')
                return at + 1;
            at += 2; // the backslash and the character it escapes
        }
    }

    QByteArrayView m_text;
    qsizetype m_at{0};
    bool m_opens{false};
    bool m_done{false};
    std::vector<char> m_open; // the brackets and braces open inside the current element
};

// The elements are read a stretch of about this many bytes at a time: the reader indexes all of
// a document it is given, at four bytes per byte of it, so a 30 MB list read in one go would hold
// some 120 MB of index (and a text buffer of 5/3 its size) beside the list and its records.
#ifdef QEV_XTREAM_STRETCH_BYTES
constexpr qsizetype stretchBytes = QEV_XTREAM_STRETCH_BYTES; // to cut small inputs too
#else
constexpr qsizetype stretchBytes = qsizetype(1) << 20;
#endif

// Parses a whole reply that must be a JSON array and hands each element to `build`. An element
// that cannot become a record is skipped; a reply that is not a JSON array gives nothing.
template <typename List, typename Build>
Parsed<List> readArray(const QByteArray &body, const char *kind, Build build)
{
    Parsed<List> result;
    ArrayStretches stretches(body);
    if (!stretches.opens())
        return {};
    // Each stretch is copied between brackets, with the reader's padding behind it.
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    ondemand::parser parser;
    try {
        qsizetype index = 0;
        while (const std::optional<QByteArrayView> stretch = stretches.next(stretchBytes)) {
            const size_t length = size_t(stretch->size()) + 2;
            if (capacity < length + simdjson::SIMDJSON_PADDING) {
                capacity = length + simdjson::SIMDJSON_PADDING;
                buffer = std::make_unique_for_overwrite<char[]>(capacity);
            }
            buffer[0] = '[';
            std::memcpy(buffer.get() + 1, stretch->data(), size_t(stretch->size()));
            buffer[length - 1] = ']';
            std::memset(buffer.get() + length, ' ', simdjson::SIMDJSON_PADDING);
            ondemand::document document =
                take(parser.iterate(simdjson::padded_string_view(buffer.get(), length, capacity)));
            ondemand::array array = take(document.get_array());
            for (auto item : array) {
                ondemand::value value = take(std::move(item));
                if (take(value.type()) != ondemand::json_type::object) {
                    reportSkip(kind, index++, "not an object", result.skipped);
                    continue;
                }
                try {
                    build(take(value.get_object()), result.items);
                } catch (const BadElement &error) {
                    reportSkip(kind, index, error.what(), result.skipped);
                } catch (const ModelError &error) {
                    reportSkip(kind, index, error.what(), result.skipped);
                }
                ++index;
            }
        }
    } catch (const BadDocument &) {
        return {};
    }
    result.ok = true;
    return result;
}

Parsed<CategoryList> readCategories(const QByteArray &body)
{
    static constexpr std::array<std::string_view, 2> keys{"category_id", "category_name"};
    return readArray<CategoryList>(body, "category", [](ondemand::object object, CategoryList &out) {
        std::array<Field, keys.size()> fields;
        readFields(object, keys, fields);
        const auto &[id, name] = fields;
        out.append(CategoryModel::make(textForm(id), orUnknown(formOrDefault(name, QString()))));
    });
}

Parsed<ContentList> readContents(const QByteArray &body, ContentsType type, const HistoryMarks &marks)
{
    const bool movies = type == ContentsType::movie;
    if (!movies && type != ContentsType::series)
        return {};
    // The element keys of the record fields: id, category, title, icon, rating, container,
    // trailer, added.
    const std::array<std::string_view, 8> keys{
        movies ? "stream_id" : "series_id",     "category_id", "name",
        movies ? "stream_icon" : "cover",       "rating",      "container_extension",
        movies ? "trailer" : "youtube_trailer", "added"};
    static const QString zero = u"0"_s;
    static const QString mp4 = u"mp4"_s;
    Interner interner;

    return readArray<ContentList>(
        body, movies ? "movie" : "series", [&](ondemand::object object, ContentList &out) {
            std::array<Field, 8> fields;
            readFields(object, keys, fields);
            const auto &[id, category, name, icon, rating, extension, trailer, added] = fields;
            ContentModel::Texts texts;
            texts.id = textForm(id);
            texts.categoryId = category.isAbsent() ? QString() : interner.text(category);
            texts.title = orUnknown(formOrDefault(name, QString()));
            texts.icon = textOrDefault(icon, QString(), "icon");
            texts.rating = rating.isAbsent() ? zero : interner.text(rating);
            texts.extension = internedTextOrDefault(interner, extension, mp4, "extension");
            texts.trailer = textOrDefault(trailer, QString(), "trailer");
            texts.added = formOrDefault(added, zero);
            if (texts.added.isEmpty())
                texts.added = zero;
            const QString recordId = texts.id;
            auto model = makeRecord<ContentModel>(std::move(texts));
            model->liked = marks.liked.contains(recordId);
            model->watched = marks.watched.contains(recordId);
            if (movies)
                model->progress = marks.progress.value(recordId, 0.0);
            out.append(std::move(model));
        });
}

Parsed<ChannelList> readChannels(const QByteArray &body, const HistoryMarks &marks)
{
    static constexpr std::array<std::string_view, 11> keys{
        "stream_id",   "name",    "stream_icon", "num",   "container_extension", "tv_archive",
        "category_id", "m3u_url", "stream_type", "added", "epg_channel_id"};
    static const QString ts = u"ts"_s;
    Interner interner;

    return readArray<ChannelList>(body, "channel", [&](ondemand::object object, ChannelList &out) {
        std::array<Field, keys.size()> fields;
        readFields(object, keys, fields);
        const auto &[id, name, icon, number, extension, archive, category, m3uUrl, streamType, added,
                     epgChannel] = fields;
        ChannelModel::Texts texts;
        texts.id = textForm(id);
        texts.title = orUnknown(formOrDefault(name, QString()));
        texts.icon = textOrDefault(icon, QString(), "stream_icon");
        texts.number = formOrDefault(number, QString());
        texts.extension = internedTextOrDefault(interner, extension, ts, "container_extension");
        texts.categoryId = internedTextOrDefault(interner, category, QString(), "category_id");
        texts.m3uUrl = textOrDefault(m3uUrl, QString(), "m3u_url");
        texts.epgChannelId = formOrDefault(epgChannel, QString());
        validateText(streamType, "stream_type");
        validateText(added, "added");
        const QString recordId = texts.id;
        auto model = makeRecord<ChannelModel>(std::move(texts));
        // Only the number 1 marks an archive; the text "1" does not.
        model->tvArchived = archive.isNumberOne();
        model->liked = marks.liked.contains(recordId);
        model->watched = marks.watched.contains(recordId);
        out.append(std::move(model));
    });
}

constexpr ListReaders readers{&readCategories, &readContents, &readChannels};

} // namespace

const ListReaders &QEV_XTREAM_LISTS_FUNCTION();
const ListReaders &QEV_XTREAM_LISTS_FUNCTION()
{
    return readers;
}

} // namespace XtreamClient
