#include "repositories/content/xmltv_guide.h"

#include "repositories/content/m3u_line.h"
#include "repositories/storage/data_folder.h"

#include "shared/utils/logging.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace Xmltv {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

template <typename Char> bool isBlank(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "20261216180000 +0100" in UTF-16 or 8-bit text.
template <typename Char> std::optional<qint64> timeOf(const Char *text, qsizetype size)
{
    const Char *end = text + size;
    while (text < end && isBlank(*text))
        ++text;
    while (end > text && isBlank(end[-1]))
        --end;
    const auto number = [](const Char *at, int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (at[i] < '0' || at[i] > '9')
                return -1;
            value = value * 10 + int(at[i] - '0');
        }
        return value;
    };
    qsizetype length = 0;
    while (text + length < end && text[length] >= '0' && text[length] <= '9')
        ++length;
    if (length != 12 && length != 14)
        return std::nullopt;
    const int year = number(text, 4), month = number(text + 4, 2), day = number(text + 6, 2);
    const int hour = number(text + 8, 2), minute = number(text + 10, 2);
    const int second = length == 14 ? number(text + 12, 2) : 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    int offsetSeconds = 0;
    const Char *rest = text + length;
    while (rest < end && isBlank(*rest))
        ++rest;
    if (rest < end) {
        if (end - rest != 5 || (*rest != '+' && *rest != '-'))
            return std::nullopt;
        const int hours = number(rest + 1, 2);
        const int minutes = number(rest + 3, 2);
        if (hours < 0 || minutes < 0 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (*rest == '-' ? -1 : 1);
    }
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
}

} // namespace

QStringList guideAddresses(QByteArrayView text)
{
    const QByteArrayView line = M3uLine::header(text);
    QStringList addresses;
    for (const char *name : {"x-tvg-url", "url-tvg"}) {
        const QString value = QString::fromUtf8(M3uLine::attribute(line, QByteArrayView(name)));
        for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
            const QString address = part.trimmed();
            if ((address.startsWith("http://"_L1) || address.startsWith("https://"_L1)) &&
                !addresses.contains(address))
                addresses << address;
        }
    }
    return addresses;
}

std::optional<qint64> parseTime(QStringView text)
{
    return timeOf(text.utf16(), text.size());
}

// ---- Reader

// The reader scans the bytes itself rather than through a general XML parser: a guide is
// hundreds of megabytes of a few kinds of elements, and only channels, their display names and
// programmes with their first title are wanted. It still checks that the document is whole
// and well-formed in its elements (every start tag closed by its own end tag, one root), which
// is what tells a guide cut short from a complete one.
struct Reader::Private
{
    enum class Compression { unknown, none, gzip };
    Compression compression{Compression::unknown};
    z_stream zip{};
    bool zipOpen{false};
    bool zipEnded{false};
    bool failed{false};

    QByteArray head;       // a first byte, until the second tells the compression
    QByteArray pending;    // bytes of a piece of markup or text not yet complete
    bool started{false};   // the first bytes were seen (a byte order mark is skipped)
    std::string openNames; // the open elements' names, each ended by '\0'
    std::vector<size_t> openStarts;
    bool rootSeen{false};
    bool rootClosed{false};
    std::optional<QStringDecoder> decoder; // documents in another encoding than UTF-8

    Channel channel;
    bool inChannel{false};
    bool inProgramme{false};
    bool titleDone{false};
    bool collecting{false};
    // Texts in UTF-8: the one being collected, the programme's channel id and title.
    QByteArray text;
    QByteArray channelId;
    QByteArray title;
    ProgrammeBytes programme;
    QByteArray lastChannelId; // programmes come grouped by channel: its text is made once
    QString lastChannel;

    ReaderLimits limits;
    qint64 compressedIn{0}; // gzip bytes given, and what they inflated to
    qint64 inflatedOut{0};
    // Where the incomplete markup at the start of `pending` was looked at up to, and its state
    // there (the quote open in a tag, '[' inside a document type's subset).
    qsizetype resumeAt{0};
    char resumeState{0};

    Private(Reader *owner, ReaderLimits readerLimits) : limits(readerLimits), reader(owner) {}
    ~Private()
    {
        if (zipOpen)
            inflateEnd(&zip);
    }

    Reader *reader;

    // Document bytes as UTF-8.
    void appendBytes(QByteArray &out, const char *from, qsizetype size)
    {
        if (decoder)
            out += QString(decoder->decode(QByteArrayView(from, size))).toUtf8();
        else
            out.append(from, size);
    }
    // Text with its entity and character references replaced, appended to `out` in UTF-8.
    void appendText(QByteArray &out, const char *from, const char *end);
    // The value of an attribute as it stands in the tag (references not replaced).
    static QByteArrayView rawAttribute(QByteArrayView attributes, QByteArrayView name);
    // The value with its references replaced, in UTF-8.
    void attribute(QByteArray &out, QByteArrayView attributes, QByteArrayView name);
    QString attribute(QByteArrayView attributes, QByteArrayView name)
    {
        QByteArray value;
        attribute(value, attributes, name);
        return QString::fromUtf8(value);
    }
    // Parses complete markup and text from `from`; returns where the incomplete rest begins,
    // or null when the document is broken (with `error` set).
    const char *parse(const char *from, const char *end, QString &error);
    bool startElement(QByteArrayView name, QByteArrayView attributes, bool empty, QString &error);
    bool endElement(QByteArrayView name, bool opened, QString &error);
};

namespace {

QByteArrayView view(const char *from, const char *end)
{
    return QByteArrayView(from, end - from);
}

const char *find(const char *from, const char *end, QByteArrayView what)
{
    const qsizetype at = view(from, end).indexOf(what);
    return at < 0 ? nullptr : from + at;
}

QByteArrayView trimmedView(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

void Reader::Private::appendText(QByteArray &out, const char *from, const char *end)
{
    while (from < end) {
        const char *amp = static_cast<const char *>(std::memchr(from, '&', size_t(end - from)));
        const char *stop = amp ? amp : end;
        if (stop > from)
            appendBytes(out, from, stop - from);
        if (!amp)
            return;
        const char *semicolon =
            static_cast<const char *>(std::memchr(amp, ';', size_t(std::min<qsizetype>(end - amp, 12))));
        if (!semicolon) { // not a reference: kept as it is
            out += '&';
            from = amp + 1;
            continue;
        }
        const QByteArrayView name = view(amp + 1, semicolon);
        char32_t code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.startsWith('#')) {
            bool ok = false;
            const bool hex = name.startsWith("#x") || name.startsWith("#X");
            const uint value = name.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
            if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                code = value;
        }
        if (code == 0) // an entity of a document type: kept as it is
            appendBytes(out, amp, semicolon + 1 - amp);
        else
            appendUtf8(out, code);
        from = semicolon + 1;
    }
}

QByteArrayView Reader::Private::rawAttribute(QByteArrayView attributes, QByteArrayView name)
{
    const char *p = attributes.data();
    const char *end = p + attributes.size();
    while (p < end) {
        while (p < end && isBlank(*p))
            ++p;
        const char *nameStart = p;
        while (p < end && *p != '=' && !isBlank(*p))
            ++p;
        const QByteArrayView found = view(nameStart, p);
        while (p < end && isBlank(*p))
            ++p;
        if (p >= end || *p != '=')
            return {};
        ++p;
        while (p < end && isBlank(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return {};
        const char quote = *p++;
        const char *valueEnd = static_cast<const char *>(std::memchr(p, quote, size_t(end - p)));
        if (!valueEnd)
            return {};
        if (found == name)
            return view(p, valueEnd);
        p = valueEnd + 1;
    }
    return {};
}

void Reader::Private::attribute(QByteArray &out, QByteArrayView attributes, QByteArrayView name)
{
    out.clear();
    const QByteArrayView raw = rawAttribute(attributes, name);
    appendText(out, raw.data(), raw.data() + raw.size());
}

bool Reader::Private::startElement(QByteArrayView name, QByteArrayView attributes, bool empty, QString &error)
{
    if (rootClosed) {
        error = u"the guide has more than one root element"_s;
        return false;
    }
    rootSeen = true;
    if (name == "programme") {
        inProgramme = true;
        titleDone = false;
        title.clear();
        const QByteArrayView raw = rawAttribute(attributes, "channel");
        if (raw != QByteArrayView(channelId) || decoder || raw.contains('&'))
            attribute(channelId, attributes, "channel");
        const QByteArrayView start = rawAttribute(attributes, "start");
        const QByteArrayView stop = rawAttribute(attributes, "stop");
        const auto startTime = timeOf(start.data(), start.size());
        const auto stopTime = timeOf(stop.data(), stop.size());
        programme.start = startTime.value_or(0);
        programme.stop = stopTime.value_or(0);
        if (!startTime || !stopTime)
            inProgramme = false; // a programme without its times cannot be placed
    } else if (name == "channel") {
        inChannel = true;
        channel.id = attribute(attributes, "id");
        channel.names.clear();
    } else if ((inChannel && name == "display-name") || (inProgramme && !titleDone && name == "title")) {
        collecting = true;
        text.clear();
    }
    if (empty)
        return endElement(name, false, error);
    openStarts.push_back(openNames.size());
    openNames.append(name.data(), size_t(name.size()));
    openNames.push_back('\0');
    return true;
}

bool Reader::Private::endElement(QByteArrayView name, bool opened, QString &error)
{
    if (!opened) {
        // An empty element "<name/>": never on the stack; the root when nothing is open.
        rootClosed = openStarts.empty();
    } else if (!openStarts.empty() && openNames.size() - openStarts.back() - 1 == size_t(name.size()) &&
               std::memcmp(openNames.data() + openStarts.back(), name.data(), size_t(name.size())) == 0) {
        openNames.resize(openStarts.back());
        openStarts.pop_back();
        rootClosed = openStarts.empty();
    } else {
        error = u"the end tag </%1> does not close the element open"_s.arg(QString::fromUtf8(name));
        return false;
    }
    if (collecting && name == "display-name") {
        collecting = false;
        if (const QByteArrayView shown = trimmedView(text); !shown.isEmpty())
            channel.names << QString::fromUtf8(shown);
    } else if (collecting && name == "title") {
        collecting = false;
        titleDone = true;
        title = trimmedView(text).toByteArray();
    } else if (name == "channel" && inChannel) {
        inChannel = false;
        if (reader->onChannel && !channel.id.isEmpty())
            reader->onChannel(channel);
    } else if (name == "programme" && inProgramme) {
        inProgramme = false;
        collecting = false;
        if (channelId.isEmpty() || programme.stop <= programme.start)
            return true;
        programme.channel = channelId;
        programme.title = title;
        if (reader->onProgrammeBytes)
            reader->onProgrammeBytes(programme);
        if (reader->onProgramme) {
            if (channelId != lastChannelId) {
                lastChannelId = channelId;
                lastChannel = QString::fromUtf8(channelId);
            }
            reader->onProgramme(
                Programme{lastChannel, programme.start, programme.stop, QString::fromUtf8(title)});
        }
    }
    return true;
}

const char *Reader::Private::parse(const char *p, const char *end, QString &error)
{
    if (!started) {
        if (end - p < 4)
            return p;
        started = true;
        if (std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        else if ((quint8(p[0]) == 0xFE && quint8(p[1]) == 0xFF) ||
                 (quint8(p[0]) == 0xFF && quint8(p[1]) == 0xFE) || p[0] == 0 || p[1] == 0) {
            error = u"the guide is in UTF-16 or UTF-32, which is not read"_s;
            return nullptr;
        }
    }
    // Markup left incomplete by the last call starts where this one does; its end is looked
    // for from where that call stopped looking, not from its start again.
    const char *const entry = p;
    const qsizetype resume = resumeAt;
    const char resumeMark = resumeState;
    resumeAt = 0;
    resumeState = 0;
    const auto searchFrom = [&](const char *at, const char *from) {
        return at == entry && at + resume > from ? at + resume : from;
    };
    // The markup at `at` goes on past the bytes had so far: it waits for more, the last `keep`
    // bytes looked at again (a closing mark may begin in them), unless it is already too long.
    // Markup from `at` to `to` past the limit; the same whether it came whole or in pieces.
    const auto tooLong = [&](const char *at, const char *to, const char *what) {
        if (to - at <= limits.token)
            return false;
        error = u"the guide holds %1 longer than %2 KB, which is not read"_s.arg(QLatin1String(what))
                    .arg(limits.token / 1024);
        return true;
    };
    const auto incomplete = [&](const char *at, qsizetype keep, const char *what,
                                char state = 0) -> const char * {
        if (tooLong(at, end, what))
            return nullptr;
        resumeAt = std::max<qsizetype>(0, end - at - keep);
        resumeState = state;
        return at;
    };
    // Only blanks may stand outside the root element: anything else is no guide (an error
    // page, a list), refused before more of it is read.
    const auto textOutside = [&](const char *from, const char *to) {
        if (!openStarts.empty() || std::all_of(from, to, [](char c) { return isBlank(c); }))
            return false;
        error = u"the guide holds text outside its root element"_s;
        return true;
    };
    while (p < end) {
        const char *open = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (textOutside(p, open ? open : end))
            return nullptr;
        if (!open) {
            if (!collecting)
                return end;
            // Text up to the end belongs to a title or name: taken now, but for a reference
            // that may be cut (an '&' among the last bytes), kept for the next piece.
            const char *cut = end;
            for (const char *q = std::max(p, end - 12); q < end; ++q)
                if (*q == '&') {
                    cut = q;
                    break;
                }
            appendText(text, p, cut);
            if (text.size() > limits.token) {
                error = u"the guide holds a title or name longer than %1 KB, which is not read"_s.arg(
                    limits.token / 1024);
                return nullptr;
            }
            return cut;
        }
        if (collecting && open > p) {
            appendText(text, p, open);
            if (text.size() > limits.token) {
                error = u"the guide holds a title or name longer than %1 KB, which is not read"_s.arg(
                    limits.token / 1024);
                return nullptr;
            }
        }
        p = open;
        if (end - p < 2)
            return p;
        const char kind = p[1];
        if (kind == '/') {
            const char *from = searchFrom(p, p + 2);
            const char *close = static_cast<const char *>(std::memchr(from, '>', size_t(end - from)));
            if (!close)
                return incomplete(p, 0, "an end tag");
            if (tooLong(p, close, "an end tag"))
                return nullptr;
            const char *nameEnd = close;
            while (nameEnd > p + 2 && isBlank(nameEnd[-1]))
                --nameEnd;
            if (!endElement(view(p + 2, nameEnd), true, error))
                return nullptr;
            p = close + 1;
        } else if (kind == '?') {
            const char *close = find(searchFrom(p, p + 2), end, "?>");
            if (!close)
                return incomplete(p, 1, "a processing instruction");
            if (tooLong(p, close, "a processing instruction"))
                return nullptr;
            const QByteArrayView instruction = view(p + 2, close);
            if (instruction.startsWith("xml ") && !rootSeen && !decoder) {
                const QString encoding = attribute(instruction.sliced(4), "encoding").trimmed();
                if (!encoding.isEmpty() && encoding.compare("utf-8"_L1, Qt::CaseInsensitive) != 0 &&
                    encoding.compare("utf8"_L1, Qt::CaseInsensitive) != 0) {
                    decoder.emplace(qPrintable(encoding));
                    if (!decoder->isValid()) {
                        error = u"the guide's encoding %1 is not known"_s.arg(encoding);
                        return nullptr;
                    }
                }
            }
            p = close + 2;
        } else if (kind == '!') {
            if (end - p < 9)
                return p;
            if (std::memcmp(p, "<!--", 4) == 0) {
                const char *close = find(searchFrom(p, p + 4), end, "-->");
                if (!close)
                    return incomplete(p, 2, "a comment");
                if (tooLong(p, close, "a comment"))
                    return nullptr;
                p = close + 3;
            } else if (std::memcmp(p, "<![CDATA[", 9) == 0) {
                const char *close = find(searchFrom(p, p + 9), end, "]]>");
                if (!close)
                    return incomplete(p, 2, "a CDATA section");
                if (tooLong(p, close, "a CDATA section"))
                    return nullptr;
                if (collecting)
                    appendBytes(text, p + 9, close - p - 9);
                p = close + 3;
            } else if (std::memcmp(p, "<!DOCTYPE", 9) == 0) {
                // An internal subset in brackets may hold '>' of its own.
                const char *q = searchFrom(p, p + 9);
                bool inSubset = q != p + 9 && resumeMark == '[';
                while (q < end && (inSubset || *q != '>')) {
                    if (*q == '[')
                        inSubset = true;
                    else if (*q == ']')
                        inSubset = false;
                    ++q;
                }
                if (q >= end)
                    return incomplete(p, 0, "a document type", inSubset ? '[' : 0);
                if (tooLong(p, q, "a document type"))
                    return nullptr;
                p = q + 1;
            } else {
                error = u"the guide holds markup that is not XML"_s;
                return nullptr;
            }
        } else {
            // A start tag: its '>' is the first one outside quoted attribute values.
            const char *q = searchFrom(p, p + 1);
            char quote = q != p + 1 ? resumeMark : 0;
            for (; q < end; ++q) {
                const char c = *q;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (q >= end)
                return incomplete(p, 0, "a tag", quote);
            if (tooLong(p, q, "a tag"))
                return nullptr;
            const bool empty = q[-1] == '/';
            const char *tagEnd = empty ? q - 1 : q;
            const char *nameEnd = p + 1;
            while (nameEnd < tagEnd && !isBlank(*nameEnd))
                ++nameEnd;
            if (nameEnd == p + 1) {
                error = u"the guide holds a tag without a name"_s;
                return nullptr;
            }
            if (!startElement(view(p + 1, nameEnd), view(nameEnd, tagEnd), empty, error))
                return nullptr;
            p = q + 1;
        }
    }
    return p;
}

Reader::Reader(ReaderLimits limits) : d(std::make_unique<Private>(this, limits)) {}

Reader::~Reader() = default;

bool Reader::feed(QByteArrayView bytes)
{
    if (d->failed)
        return false;
    if (bytes.isEmpty())
        return true;
    QByteArray first;
    if (d->compression == Private::Compression::unknown) {
        // The first two bytes tell gzip from plain text, however the data is cut.
        if (!d->head.isEmpty()) {
            first = d->head + bytes.toByteArray();
            d->head.clear();
            bytes = first;
        }
        if (bytes.size() < 2) {
            d->head = bytes.toByteArray();
            return true;
        }
        const bool gzip = quint8(bytes.at(0)) == 0x1f && quint8(bytes.at(1)) == 0x8b;
        d->compression = gzip ? Private::Compression::gzip : Private::Compression::none;
        if (gzip) {
            if (inflateInit2(&d->zip, 16 + MAX_WBITS) != Z_OK) {
                d->failed = true;
                m_error = u"the gzip reader could not start"_s;
                return false;
            }
            d->zipOpen = true;
        }
    }
    if (d->compression == Private::Compression::none)
        return feedXml(bytes);

    d->zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    d->zip.avail_in = uInt(bytes.size());
    d->compressedIn += bytes.size();
    char out[128 * 1024];
    while (d->zip.avail_in > 0) {
        if (d->zipEnded) {
            // Another gzip member follows.
            inflateReset(&d->zip);
            d->zipEnded = false;
        }
        d->zip.next_out = reinterpret_cast<Bytef *>(out);
        d->zip.avail_out = sizeof(out);
        const int status = inflate(&d->zip, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            d->failed = true;
            m_error = u"the gzip data is damaged"_s;
            return false;
        }
        const qsizetype produced = qsizetype(sizeof(out) - d->zip.avail_out);
        d->inflatedOut += produced;
        const ReaderLimits &limits = d->limits;
        if (d->inflatedOut > limits.inflated) {
            d->failed = true;
            m_error =
                u"the guide inflates to more than %1 MB, which is not read"_s.arg(limits.inflated >> 20);
            return false;
        }
        if (d->inflatedOut > limits.ratioFrom && d->inflatedOut > limits.ratio * d->compressedIn) {
            d->failed = true;
            m_error =
                u"the guide inflates to more than %1 times its compressed size, which is not read"_s.arg(
                    limits.ratio);
            return false;
        }
        if (produced > 0 && !feedXml(QByteArrayView(out, produced)))
            return false;
        if (status == Z_STREAM_END)
            d->zipEnded = true;
        else if (status == Z_BUF_ERROR && produced == 0)
            break;
    }
    return true;
}

bool Reader::feedXml(QByteArrayView bytes)
{
    QString error;
    const char *rest = nullptr;
    if (d->pending.isEmpty()) {
        rest = d->parse(bytes.data(), bytes.data() + bytes.size(), error);
        if (rest)
            d->pending = QByteArray(rest, bytes.data() + bytes.size() - rest);
    } else {
        d->pending.append(bytes.data(), bytes.size());
        const char *begin = d->pending.constData();
        rest = d->parse(begin, begin + d->pending.size(), error);
        if (rest)
            d->pending.remove(0, rest - begin);
    }
    if (!rest) {
        d->failed = true;
        m_error = error;
        return false;
    }
    return true;
}

bool Reader::finish()
{
    if (d->failed)
        return false;
    if (d->compression == Private::Compression::unknown) {
        m_error = d->head.isEmpty() ? u"the guide is empty"_s : u"the guide holds no XML document"_s;
        return false;
    }
    if (d->compression == Private::Compression::gzip && !d->zipEnded) {
        m_error = u"the gzip data ends early"_s;
        return false;
    }
    const bool blankRest =
        std::all_of(d->pending.cbegin(), d->pending.cend(), [](char c) { return isBlank(c); });
    if (!d->rootClosed || !blankRest) {
        m_error = d->rootSeen ? u"the guide ends early"_s : u"the guide holds no XML document"_s;
        return false;
    }
    return true;
}

// ---- Store

namespace {

QAtomicInt connectionCount;

// The layout of the tables; older files are emptied and made anew (the guides come back with
// the next download).
constexpr int layoutVersion = 5;

bool run(QSqlDatabase &db, const QString &statement, QSqlError *failure = nullptr)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    qCWarning(lcCatalogue, "guide store: %s", qPrintable(query.lastError().text()));
    if (failure)
        *failure = query.lastError();
    return false;
}

// What SQLite says of a file that is no database, or a damaged one. (The driver gives the
// primary result code as the native code.)
bool isDamage(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool makeTables(QSqlDatabase &db, QSqlError *failure)
{
    // `first` and `last`: the first start and the last stop of the guide's programmes.
    // A guide without a playlist is being written, or was left unfinished.
    return run(db,
               u"CREATE TABLE IF NOT EXISTS guides(id INTEGER PRIMARY KEY, playlist TEXT UNIQUE, "
               "updated INTEGER, first INTEGER, last INTEGER)"_s,
               failure) &&
           run(db, u"CREATE TABLE IF NOT EXISTS channels(guide INTEGER, id TEXT, name TEXT)"_s, failure) &&
           run(db, u"CREATE INDEX IF NOT EXISTS channels_by_name ON channels(guide, name)"_s, failure) &&
           // One table whose key is its index on channel and start.
           // `part`: which of the guide's sources the programme came from.
           run(db,
               u"CREATE TABLE IF NOT EXISTS programmes(guide INTEGER, channel TEXT, start INTEGER, stop "
               "INTEGER, title TEXT, part INTEGER, PRIMARY KEY(guide, channel, start)) WITHOUT ROWID"_s,
               failure) &&
           // The numbers the full-text indexes know a guide's channels by.
           run(db,
               u"CREATE TABLE IF NOT EXISTS guide_channels(guide INTEGER, number INTEGER, id TEXT, "
               "PRIMARY KEY(guide, number)) WITHOUT ROWID"_s,
               failure);
}

// Which file a path names now (its device and inode); nothing when there is none.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::pair{quint64(status.st_dev), quint64(status.st_ino)};
}

// The log is copied into the file once it holds this much, and then cut back to it, so it
// never keeps the size a long write gave it.
bool applyJournalLimit(QSqlDatabase &db, qint64 bytes)
{
    return run(db, u"PRAGMA journal_size_limit = %1"_s.arg(bytes)) &&
           run(db, u"PRAGMA wal_autocheckpoint = %1"_s.arg(std::max<qint64>(bytes / 4096, 1)));
}

// The connection's own SQLite handle (the Qt driver uses the system library), for the bulk
// insert of a guide's programmes without a text or variant per value.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.constData());
    return nullptr;
}

// The full-text index of a guide's titles: a table of its own, holding the words only (no copy
// of the titles), each programme under a number made of its channel's number in the guide and
// its start.
QString titleTable(qint64 guide)
{
    return u"titles_%1"_s.arg(guide);
}

qint64 titleKey(qint64 channelNumber, qint64 start)
{
    return (channelNumber << 32) | (start & 0xffffffffLL);
}

// One prepared insert of programmes on the connection's handle, and of their titles into the
// guide's full-text index; channels are numbered as they come.
class ProgrammeInsert
{
public:
    ProgrammeInsert(sqlite3 *db, qint64 guide) : m_db(db), m_guide(guide)
    {
        const QByteArray title = "INSERT INTO " + titleTable(guide).toLatin1() + "(rowid, title) VALUES (?1, ?2)";
        if (sqlite3_prepare_v2(db,
                               "INSERT OR IGNORE INTO programmes(guide, channel, start, stop, title, part) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                               -1, &m_statement, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, title.constData(), -1, &m_title, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "INSERT INTO guide_channels(guide, number, id) VALUES (?1, ?2, ?3)", -1,
                               &m_channel, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            return;
        }
        sqlite3_bind_int64(m_statement, 1, guide);
        sqlite3_bind_int64(m_channel, 1, guide);
    }
    ~ProgrammeInsert()
    {
        sqlite3_finalize(m_statement);
        sqlite3_finalize(m_title);
        sqlite3_finalize(m_channel);
    }
    ProgrammeInsert(const ProgrammeInsert &) = delete;
    ProgrammeInsert &operator=(const ProgrammeInsert &) = delete;

    bool isReady() const { return m_statement != nullptr; }
    // The source the next programmes come from; with `indexed` false their titles are left
    // out of the index (which is then made anew from the programmes at the end).
    void setPart(int part, bool indexed)
    {
        sqlite3_bind_int(m_statement, 6, part);
        m_indexed = indexed;
    }
    // Whether the last add() stored a new programme.
    bool added() const { return m_added; }
    bool add(const ProgrammeBytes &programme)
    {
        m_added = false;
        sqlite3_bind_text(m_statement, 2, programme.channel.data(), int(programme.channel.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_statement, 3, programme.start);
        sqlite3_bind_int64(m_statement, 4, programme.stop);
        sqlite3_bind_text(m_statement, 5, programme.title.data(), int(programme.title.size()), SQLITE_STATIC);
        if (!step(m_statement))
            return false;
        // A programme the guide repeats is kept once, and its title indexed once.
        if (sqlite3_changes(m_db) == 0)
            return true;
        m_added = true;
        return !m_indexed || index(programme.channel, programme.start, programme.title);
    }
    bool index(QByteArrayView channel, qint64 start, QByteArrayView title)
    {
        const std::optional<qint64> number = channelNumber(channel);
        if (!number)
            return false;
        sqlite3_bind_int64(m_title, 1, titleKey(*number, start));
        sqlite3_bind_text(m_title, 2, title.data(), int(title.size()), SQLITE_STATIC);
        return step(m_title);
    }

private:
    static bool step(sqlite3_stmt *statement)
    {
        const int status = sqlite3_step(statement);
        sqlite3_reset(statement);
        return status == SQLITE_DONE;
    }
    std::optional<qint64> channelNumber(QByteArrayView channel)
    {
        if (m_last && m_lastChannel == channel)
            return m_last;
        const QByteArray key = channel.toByteArray();
        auto found = m_numbers.constFind(key);
        if (found == m_numbers.cend()) {
            const qint64 number = m_numbers.size() + 1;
            sqlite3_bind_int64(m_channel, 2, number);
            sqlite3_bind_text(m_channel, 3, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (!step(m_channel))
                return std::nullopt;
            found = m_numbers.insert(key, number);
        }
        m_lastChannel = key;
        m_last = *found;
        return m_last;
    }

    sqlite3 *m_db;
    qint64 m_guide;
    sqlite3_stmt *m_statement{nullptr};
    sqlite3_stmt *m_title{nullptr};
    sqlite3_stmt *m_channel{nullptr};
    QHash<QByteArray, qint64> m_numbers;
    QByteArray m_lastChannel;
    std::optional<qint64> m_last;
    bool m_indexed{true};
    bool m_added{false};
};

// The full-text index of a guide's titles, made in its empty table from the stored programmes,
// a batch of them per transaction.
bool indexTitles(QSqlDatabase &db, ProgrammeInsert &insert, qint64 guide, int batch)
{
    sqlite3 *handle = handleOf(db);
    sqlite3_stmt *rows = nullptr;
    if (sqlite3_prepare_v2(
            handle,
            "SELECT channel, start, title FROM programmes WHERE guide = ?1 AND (channel, start) > "
            "(?2, ?3) ORDER BY channel, start LIMIT ?4",
            -1, &rows, nullptr) != SQLITE_OK)
        return false;
    const auto finalize = qScopeGuard([rows] { sqlite3_finalize(rows); });
    QByteArray channel;
    qint64 start = std::numeric_limits<qint64>::min();
    for (;;) {
        if (!db.transaction())
            return false;
        sqlite3_bind_int64(rows, 1, guide);
        sqlite3_bind_text(rows, 2, channel.constData(), int(channel.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(rows, 3, start);
        sqlite3_bind_int(rows, 4, batch);
        int count = 0;
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(rows)) == SQLITE_ROW) {
            ++count;
            channel = QByteArray(static_cast<const char *>(sqlite3_column_blob(rows, 0)),
                                 sqlite3_column_bytes(rows, 0));
            start = sqlite3_column_int64(rows, 1);
            const QByteArrayView title(static_cast<const char *>(sqlite3_column_blob(rows, 2)),
                                       sqlite3_column_bytes(rows, 2));
            if (!insert.index(channel, start, title))
                status = SQLITE_ERROR;
            if (status != SQLITE_ROW)
                break;
        }
        sqlite3_reset(rows);
        if (status != SQLITE_DONE || !db.commit()) {
            db.rollback();
            return false;
        }
        if (count < batch)
            return true;
    }
}

// The full-text query of a search: every word the user typed, as a phrase of its own (so no
// character of it is read as query syntax), the last one also as the start of a longer word.
// Words are cut where the index's tokenizer cuts (at whatever is no letter, digit or mark), so
// each phrase is a single token, as an index without positions needs.
QString titleQuery(const QString &text)
{
    static const QRegularExpression cut(u"[^\\p{L}\\p{N}\\p{M}]+"_s);
    const QStringList words = text.split(cut, Qt::SkipEmptyParts);
    QStringList phrases;
    for (const QString &word : words)
        phrases << u'"' + QString(word).replace(u'"', u"\"\""_s) + u'"';
    if (!phrases.isEmpty())
        phrases.last() += u'*';
    return phrases.join(u' ');
}

} // namespace

Store::Store(const QString &path)
    : m_path(path), m_connection(u"qev-guide-"_s + QString::number(connectionCount.fetchAndAddRelaxed(1)))
{
    QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection).setDatabaseName(path);
    open();
}

Store::Setup Store::setUp(QSqlDatabase &db) const
{
    QSqlError failure;
    const auto ran = [&db, &failure](const QString &statement) { return run(db, statement, &failure); };
    const auto failed = [&failure, this] {
        m_error = failure.text();
        return isDamage(failure) ? Setup::damaged : Setup::failed;
    };
    // The layout is only made anew on a version read and found different: a read that fails
    // (the file busy, an I/O error) leaves the guides alone.
    const auto version = [&db, &failure]() -> std::optional<int> {
        QSqlQuery query(db);
        if (query.exec(u"PRAGMA user_version"_s) && query.next())
            return query.value(0).toInt();
        failure = query.lastError();
        return std::nullopt;
    };
    std::optional<int> found = version();
    if (!found || !ran(u"PRAGMA journal_mode=WAL"_s) || !ran(u"PRAGMA synchronous=NORMAL"_s) ||
        !applyJournalLimit(db, m_journalLimit))
        return failed();
    if (*found != layoutVersion) {
        // Another connection may be making the layout at the same moment: the version is read
        // again under the write lock, and the layout made in the same transaction.
        if (!ran(u"BEGIN IMMEDIATE"_s))
            return failed();
        found = version();
        const bool renewed =
            found &&
            (*found == layoutVersion ||
             (ran(u"DROP TABLE IF EXISTS programmes"_s) && ran(u"DROP TABLE IF EXISTS channels"_s) &&
              ran(u"DROP TABLE IF EXISTS guide_channels"_s) && ran(u"DROP TABLE IF EXISTS guides"_s) &&
              makeTables(db, &failure) && ran(u"PRAGMA user_version = %1"_s.arg(layoutVersion)))) &&
            ran(u"COMMIT"_s);
        if (!renewed) {
            const Setup outcome = failed();
            run(db, u"ROLLBACK"_s);
            return outcome;
        }
    }
    // Tables an older program did not make; statements that change nothing when they are there.
    if (!makeTables(db, &failure))
        return failed();
    return Setup::ready;
}

void Store::open() const
{
    m_lookups.reset();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.close();
    Setup outcome = Setup::failed;
    if (db.open())
        outcome = setUp(db);
    else
        m_error = db.lastError().text();
    if (outcome == Setup::damaged) {
        // A guide store that is no database, or a damaged one, is made anew: the guides come back
        // with their next download.
        qCWarning(lcCatalogue, "guide store %s is damaged (%s): it is made anew", qPrintable(m_path),
                  qPrintable(m_error));
        db.close();
        removeFiles();
        outcome = db.open() ? setUp(db) : Setup::failed;
    }
    m_open = outcome == Setup::ready;
    m_file = fileIdentity(m_path);
    if (m_open)
        m_error.clear();
    else if (m_error.isEmpty())
        m_error = u"the guide tables could not be made"_s;
}

void Store::removeFiles() const
{
    // The log and its index go with the file: a log left beside a new file would be read into it.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1StringView(suffix));
    // Made empty here, the file is its owner's alone, as the data folder's files are; SQLite
    // gives its log the same mode.
    const int made = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            DataFolder::fileMode);
    if (made >= 0)
        ::close(made);
}

bool Store::follow() const
{
    // Another connection may have made the file anew (it found it damaged): this one then still
    // reads the file that was removed, until it opens the new one.
    if (fileIdentity(m_path) != m_file)
        open();
    return m_open;
}

bool Store::checkDamage(QSqlDatabase &db)
{
    if (m_stopping && m_stopping())
        return false;
    // Only after the database failed a write: a check reads the whole file.
    QString damage;
    {
        QSqlQuery check(db);
        if (check.exec(u"PRAGMA quick_check(1)"_s)) {
            if (check.next() && check.value(0).toString() != "ok"_L1)
                damage = check.value(0).toString();
        } else if (isDamage(check.lastError())) {
            damage = check.lastError().text();
        }
    }
    if (damage.isEmpty())
        return false;
    qCWarning(lcCatalogue, "guide store %s is damaged (%s): it is made anew", qPrintable(m_path),
              qPrintable(damage));
    m_lookups.reset();
    db.close();
    removeFiles();
    m_open = db.open() && setUp(db) == Setup::ready;
    m_file = fileIdentity(m_path);
    return true;
}

struct Store::Lookups
{
    explicit Lookups(const QSqlDatabase &db)
        : guide(db), past(db), started(db), coming(db), names(db), within(db), recent(db), probe(db), span(db)
    {
        const QString columns =
            u"SELECT start, stop, title FROM programmes WHERE guide = ? AND channel = ? AND "_s;
        guide.prepare(u"SELECT id FROM guides WHERE playlist = ?"_s);
        past.prepare(columns + u"start >= ? AND stop <= ? ORDER BY start"_s);
        started.prepare(columns + u"start <= ? ORDER BY start DESC LIMIT 1"_s);
        coming.prepare(columns + u"start > ? ORDER BY start LIMIT ?"_s);
        names.prepare(u"SELECT DISTINCT id FROM channels WHERE guide = ? AND name = ?"_s);
        within.prepare(columns + u"start >= ? AND start < ? ORDER BY start"_s);
        // A few, so that a long programme overlapped by a short one is still found.
        recent.prepare(columns + u"start <= ? ORDER BY start DESC LIMIT 4"_s);
        probe.prepare(u"SELECT 1 FROM programmes WHERE guide = ? AND channel = ? LIMIT 1"_s);
        span.prepare(u"SELECT first, last FROM guides WHERE id = ?"_s);
    }

    QSqlQuery guide;
    QSqlQuery past;
    QSqlQuery started;
    QSqlQuery coming;
    QSqlQuery names;
    QSqlQuery within;
    QSqlQuery recent;
    QSqlQuery probe;
    QSqlQuery span;
};

Store::Lookups &Store::lookups() const
{
    if (!m_lookups)
        m_lookups = std::make_unique<Lookups>(QSqlDatabase::database(m_connection, false));
    return *m_lookups;
}

Store::~Store()
{
    m_lookups.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void Store::setWriteLimits(int batch, qint64 journalBytes)
{
    m_batch = std::max(batch, 1);
    m_journalLimit = journalBytes;
    if (m_open) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        applyJournalLimit(db, m_journalLimit);
    }
}

bool Store::removeGuide(QSqlDatabase &db, qint64 guide)
{
    // A channel's programmes at a time, a transaction per batch of them, so the log stays small;
    // what is left when the program stops is removed by the next guide written.
    const auto stopping = [this] { return m_stopping && m_stopping(); };
    if (stopping())
        return false;
    QSqlQuery channels(db);
    channels.prepare(u"SELECT DISTINCT channel FROM programmes WHERE guide = ?"_s);
    channels.addBindValue(guide);
    if (!channels.exec())
        return false;
    QStringList ids;
    while (channels.next())
        ids << channels.value(0).toString();
    channels.finish();
    QSqlQuery remove(db);
    remove.prepare(u"DELETE FROM programmes WHERE guide = ? AND channel = ?"_s);
    qsizetype at = 0;
    while (at < ids.size()) {
        if (stopping())
            return false;
        if (!db.transaction())
            return false;
        int removed = 0;
        for (; at < ids.size() && removed < m_batch; ++at) {
            remove.bindValue(0, guide);
            remove.bindValue(1, ids.at(at));
            if (!remove.exec()) {
                db.rollback();
                return false;
            }
            removed += remove.numRowsAffected();
        }
        if (!db.commit())
            return false;
    }
    if (!db.transaction())
        return false;
    QSqlQuery rest(db);
    bool removed = true;
    for (const QString &statement :
         {u"DELETE FROM guide_channels WHERE guide = ?"_s, u"DELETE FROM channels WHERE guide = ?"_s,
          u"DELETE FROM guides WHERE id = ?"_s}) {
        rest.prepare(statement);
        rest.addBindValue(guide);
        removed = removed && rest.exec();
    }
    removed = removed && run(db, u"DROP TABLE IF EXISTS %1"_s.arg(titleTable(guide)));
    if (removed && db.commit())
        return true;
    db.rollback();
    return false;
}

bool Store::replace(const QString &playlist, const QList<Source> &sources)
{
    // Each source is told it is read no more, whatever ends the reading.
    const auto leave = qScopeGuard([&sources] {
        for (const Source &source : sources)
            if (source.left)
                source.left();
    });
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    sqlite3 *handle = handleOf(db);
    if (!handle) {
        m_error = u"the guide store has no SQLite handle"_s;
        return false;
    }
    // A write that fails may have met a damaged file, unless only the guides were at fault.
    bool replaced = false;
    bool guidesAtFault = false;
    const auto checkFile = qScopeGuard([&] {
        if (!replaced && !guidesAtFault)
            checkDamage(db);
    });
    // A batch's pages stay in memory while it is written (at most this many KiB), rather than
    // going to the log and being read back.
    run(db, u"PRAGMA cache_size = -32768"_s);
    // What an earlier write left unfinished (the program stopped, or the disk was full).
    {
        QSqlQuery unfinished(db);
        QList<qint64> left;
        if (unfinished.exec(u"SELECT id FROM guides WHERE playlist IS NULL"_s))
            while (unfinished.next())
                left << unfinished.value(0).toLongLong();
        unfinished.finish();
        for (const qint64 guide : std::as_const(left)) {
            if (removeGuide(db, guide))
                continue;
            if (checkDamage(db)) {
                if (!m_open)
                    return false;
                handle = handleOf(db);
            }
            break;
        }
    }
    // The new programmes go to a guide of their own, nobody's until it is whole: the previous
    // guide is read meanwhile, and stays when the new one cannot be had.
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    QSqlQuery made(db);
    bool stored = made.exec(u"INSERT INTO guides(playlist, updated) VALUES (NULL, 0)"_s);
    const qint64 guide = stored ? made.lastInsertId().toLongLong() : 0;
    made.finish();
    stored = stored && guide > 0 && run(db, u"DROP TABLE IF EXISTS %1"_s.arg(titleTable(guide))) &&
             run(db, u"CREATE VIRTUAL TABLE %1 USING fts5(title, content = '', tokenize = 'unicode61 "
                     "remove_diacritics 2', detail = none, columnsize = 0)"_s.arg(titleTable(guide))) &&
             run(db, u"INSERT INTO %1(%1, rank) VALUES ('automerge', 0)"_s.arg(titleTable(guide)));
    if (!stored || !db.commit()) {
        m_error = db.lastError().text();
        db.rollback();
        return false;
    }
    // Unless it is done, the new guide is removed again.
    bool swapped = false;
    const auto removeUnfinished = qScopeGuard([&] {
        if (!swapped)
            removeGuide(db, guide);
    });

    QSqlQuery addChannel(db);
    addChannel.prepare(u"INSERT INTO channels(guide, id, name) VALUES (?, ?, ?)"_s);
    // Its statements are the connection's own, not the driver's: it goes before the connection
    // may be closed (a damaged file made anew).
    std::optional<ProgrammeInsert> addProgramme(std::in_place, handle, guide);
    stored = addProgramme->isReady() && db.transaction();
    int complete = 0;
    // Set once programmes of a guide that broke off were committed: their titles cannot be
    // taken out of the index, which is then made anew at the end.
    bool indexAnew = false;
    int pending = 0; // programmes written since the last commit
    bool databaseFailed = false; // a guide was given up for a failed write, not for its text
    for (qsizetype part = 0; part < sources.size(); ++part) {
        const Source &source = sources.at(part);
        if (!stored)
            break;
        // Each guide on its own: one that breaks off leaves the others.
        if (!run(db, u"SAVEPOINT guide"_s)) {
            stored = false;
            break;
        }
        addProgramme->setPart(int(part), !indexAnew);
        bool ok = true;
        bool committed = false;  // some of this guide's programmes are committed
        QList<Channel> channels; // written once the guide has been read whole
        Reader reader(m_readerLimits);
        reader.onChannel = [&](const Channel &channel) { channels << channel; };
        reader.onProgrammeBytes = [&](const ProgrammeBytes &programme) {
            ok = ok && addProgramme->add(programme);
            if (!ok || !addProgramme->added() || ++pending < m_batch)
                return;
            // A batch is committed, so the log never holds more than one.
            pending = 0;
            committed = true;
            ok = run(db, u"RELEASE SAVEPOINT guide"_s) && db.commit() && db.transaction() &&
                 run(db, u"SAVEPOINT guide"_s);
        };
        while (ok) {
            const QByteArray piece = source.read();
            if (piece.isEmpty())
                break;
            ok = reader.feed(piece);
        }
        ok = ok && reader.finish();
        if (source.left)
            source.left();
        for (qsizetype i = 0; ok && i < channels.size(); ++i) {
            const Channel &channel = channels.at(i);
            for (const QString &name : channel.names) {
                addChannel.bindValue(0, guide);
                addChannel.bindValue(1, channel.id);
                addChannel.bindValue(2, name.toLower());
                ok = ok && addChannel.exec();
            }
        }
        if (ok) {
            ++complete;
            stored = run(db, u"RELEASE SAVEPOINT guide"_s);
            continue;
        }
        m_error =
            reader.errorString().isEmpty() ? QString::fromUtf8(sqlite3_errmsg(handle)) : reader.errorString();
        qCInfo(lcCatalogue, "a programme guide could not be read: %s", qPrintable(m_error));
        databaseFailed = databaseFailed || reader.errorString().isEmpty();
        stored = run(db, u"ROLLBACK TO SAVEPOINT guide"_s) && run(db, u"RELEASE SAVEPOINT guide"_s);
        if (stored && committed) {
            QSqlQuery removePart(db);
            removePart.prepare(u"DELETE FROM programmes WHERE guide = ? AND part = ?"_s);
            removePart.addBindValue(guide);
            removePart.addBindValue(int(part));
            stored = removePart.exec();
            indexAnew = true;
        }
    }
    guidesAtFault = stored && complete == 0 && !databaseFailed;
    stored = stored && complete > 0 && db.commit();
    if (!stored) {
        db.rollback();
        return false;
    }
    if (indexAnew) {
        stored = run(db, u"DROP TABLE %1"_s.arg(titleTable(guide))) &&
                 run(db, u"CREATE VIRTUAL TABLE %1 USING fts5(title, content = '', tokenize = 'unicode61 "
                         "remove_diacritics 2', detail = none, columnsize = 0)"_s.arg(titleTable(guide))) &&
                 indexTitles(db, *addProgramme, guide, m_batch);
        if (!stored) {
            m_error = u"the guide's titles could not be indexed"_s;
            return false;
        }
    }
    addProgramme.reset();
    // The new guide takes the place of the previous one in one short step.
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    QSqlQuery previous(db);
    previous.prepare(u"SELECT id FROM guides WHERE playlist = ?"_s);
    previous.addBindValue(playlist);
    const qint64 old = previous.exec() && previous.next() ? previous.value(0).toLongLong() : 0;
    previous.finish();
    QSqlQuery release(db);
    release.prepare(u"UPDATE guides SET playlist = NULL WHERE playlist = ?"_s);
    release.addBindValue(playlist);
    QSqlQuery stamp(db);
    stamp.prepare(
        u"UPDATE guides SET playlist = ?, updated = ?, first = (SELECT min(start) FROM programmes WHERE "
        "guide = ?), last = (SELECT max(stop) FROM programmes WHERE guide = ?) WHERE id = ?"_s);
    stamp.addBindValue(playlist);
    stamp.addBindValue(QDateTime::currentSecsSinceEpoch());
    stamp.addBindValue(guide);
    stamp.addBindValue(guide);
    stamp.addBindValue(guide);
    if (!release.exec() || !stamp.exec() || !db.commit()) {
        m_error = db.lastError().text();
        db.rollback();
        return false;
    }
    swapped = true;
    replaced = true;
    if (old > 0 && !removeGuide(db, old) && checkDamage(db)) {
        m_error = u"the guide store was damaged and is made anew"_s;
        return false;
    }
    return true;
}

qint64 Store::updatedAt(const QString &playlist) const
{
    if (!follow())
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"SELECT updated FROM guides WHERE playlist = ?"_s);
    query.addBindValue(playlist);
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

std::optional<int> Store::keepOnly(const QStringList &playlists)
{
    if (!m_open)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QList<qint64> others;
    {
        const QSet<QString> kept(playlists.cbegin(), playlists.cend());
        QSqlQuery guides(db);
        if (!guides.exec(u"SELECT id, playlist FROM guides WHERE playlist IS NOT NULL"_s))
            return std::nullopt;
        while (guides.next())
            if (!kept.contains(guides.value(1).toString()))
                others << guides.value(0).toLongLong();
    }
    int removed = 0;
    for (const qint64 guide : std::as_const(others)) {
        if (!removeGuide(db, guide))
            return std::nullopt;
        ++removed;
    }
    if (removed > 0)
        qCInfo(lcCatalogue, "removed the guides of %d playlist(s) no longer listed", removed);
    return removed;
}

namespace {

// A programme is taken to last at most this long when the index is asked what runs at a time.
constexpr qint64 longestProgramme = 12 * 3600;

// The programmes behind numbers of a guide's title index: their channel ids (kept as found) and
// their stops and titles, read one by one along the programmes' key.
class TitleHits
{
public:
    TitleHits(sqlite3 *db, qint64 guide) : m_guide(guide)
    {
        if (sqlite3_prepare_v2(db, "SELECT id FROM guide_channels WHERE guide = ?1 AND number = ?2", -1, &m_channel,
                               nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT stop, title FROM programmes WHERE guide = ?1 AND channel = ?2 AND start = ?3",
                               -1, &m_programme, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_channel);
            m_channel = nullptr;
        }
    }
    ~TitleHits()
    {
        sqlite3_finalize(m_channel);
        sqlite3_finalize(m_programme);
    }
    TitleHits(const TitleHits &) = delete;
    TitleHits &operator=(const TitleHits &) = delete;

    bool isReady() const { return m_channel != nullptr; }

    // The numbers (start, channel number) of the titles holding every word of `match`, of
    // programmes that may still run at `from`.
    static std::vector<std::pair<qint64, qint64>> numbers(sqlite3 *db, qint64 guide, const QString &match, qint64 from)
    {
        std::vector<std::pair<qint64, qint64>> out;
        const QByteArray table = titleTable(guide).toLatin1();
        const QByteArray statement = "SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1";
        sqlite3_stmt *words = nullptr;
        if (sqlite3_prepare_v2(db, statement.constData(), -1, &words, nullptr) != SQLITE_OK) {
            qCWarning(lcCatalogue, "guide search: %s", sqlite3_errmsg(db));
            return out;
        }
        const QByteArray text = match.toUtf8();
        sqlite3_bind_text(words, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        while (sqlite3_step(words) == SQLITE_ROW) {
            const qint64 key = sqlite3_column_int64(words, 0);
            const qint64 start = key & 0xffffffffLL;
            if (start + longestProgramme > from)
                out.emplace_back(start, key >> 32);
        }
        sqlite3_finalize(words);
        return out;
    }

    // The programme of that number, when it is found and `keep` takes its stop.
    template <typename Keep> std::optional<FoundProgramme> read(qint64 start, qint64 number, Keep keep)
    {
        const QByteArray &id = channelOf(number);
        sqlite3_bind_int64(m_programme, 1, m_guide);
        sqlite3_bind_text(m_programme, 2, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_programme, 3, start);
        std::optional<FoundProgramme> out;
        if (sqlite3_step(m_programme) == SQLITE_ROW && keep(sqlite3_column_int64(m_programme, 0))) {
            out = FoundProgramme{QString::fromUtf8(id), start, sqlite3_column_int64(m_programme, 0),
                                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_programme, 1)),
                                                   sqlite3_column_bytes(m_programme, 1))};
        }
        sqlite3_reset(m_programme);
        return out;
    }

private:
    const QByteArray &channelOf(qint64 number)
    {
        auto id = m_channels.constFind(number);
        if (id == m_channels.cend()) {
            sqlite3_bind_int64(m_channel, 1, m_guide);
            sqlite3_bind_int64(m_channel, 2, number);
            QByteArray text;
            if (sqlite3_step(m_channel) == SQLITE_ROW)
                text = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_channel, 0)),
                                  sqlite3_column_bytes(m_channel, 0));
            sqlite3_reset(m_channel);
            id = m_channels.insert(number, text);
        }
        return *id;
    }

    qint64 m_guide;
    sqlite3_stmt *m_channel{nullptr};
    sqlite3_stmt *m_programme{nullptr};
    QHash<qint64, QByteArray> m_channels;
};

using Numbers = std::vector<std::pair<qint64, qint64>>;

// Reads those of [begin, end) in order that `keep` takes, until `found` holds `limit`.
template <typename Keep>
void readInOrder(TitleHits &hits, Numbers::const_iterator begin, Numbers::const_iterator end, qsizetype limit,
                 QList<FoundProgramme> &found, Keep keep)
{
    for (auto at = begin; at != end && found.size() < limit; ++at) {
        if (std::optional<FoundProgramme> programme = hits.read(at->first, at->second, keep))
            found.append(std::move(*programme));
    }
}

} // namespace

QList<FoundProgramme> Store::search(const QString &playlist, const QString &text, qint64 from, int limit) const
{
    return searchAround(playlist, text, from, from, limit).coming;
}

Store::Found Store::searchAround(const QString &playlist, const QString &text, qint64 now, qint64 pastFrom,
                                 int limit) const
{
    Found found;
    const QString match = titleQuery(text);
    const qint64 guide = guideId(playlist);
    sqlite3 *handle = m_open ? handleOf(QSqlDatabase::database(m_connection, false)) : nullptr;
    if (!handle || match.isEmpty() || limit <= 0 || guide == 0)
        return found;
    TitleHits hits(handle, guide);
    if (!hits.isReady())
        return found;
    // One pass over the index: those started by `now` may be on air (looked up, earliest
    // first), the later ones are taken earliest first, and those that may have ended latest
    // first.
    Numbers numbers = TitleHits::numbers(handle, guide, match, std::min(now, pastFrom));
    const auto startedBy = std::partition(numbers.begin(), numbers.end(),
                                          [now](const auto &number) { return number.first <= now; });
    const auto recent = std::partition(numbers.begin(), startedBy, [now](const auto &number) {
        return number.first + longestProgramme > now;
    });
    // Of a channel's programmes started by now, only the last can be on air: one look each.
    Numbers onAir(numbers.begin(), recent);
    std::sort(onAir.begin(), onAir.end(),
              [](const auto &a, const auto &b) { return std::tie(a.second, a.first) > std::tie(b.second, b.first); });
    onAir.erase(std::unique(onAir.begin(), onAir.end(),
                            [](const auto &a, const auto &b) { return a.second == b.second; }),
                onAir.end());
    std::sort(onAir.begin(), onAir.end());
    readInOrder(hits, onAir.cbegin(), onAir.cend(), limit, found.coming, [now](qint64 stop) { return stop > now; });
    const qsizetype later = std::min<qsizetype>(limit - found.coming.size(), numbers.end() - startedBy);
    std::partial_sort(startedBy, startedBy + later, numbers.end());
    readInOrder(hits, Numbers::const_iterator(startedBy), Numbers::const_iterator(startedBy + later), limit,
                found.coming, [](qint64) { return true; });
    if (pastFrom < now) {
        // Ended by now and started from `pastFrom`: the latest first.
        const auto past = std::partition(numbers.begin(), startedBy, [pastFrom](const auto &number) {
            return number.first >= pastFrom;
        });
        std::sort(numbers.begin(), past, std::greater<>());
        readInOrder(hits, numbers.cbegin(), Numbers::const_iterator(past), limit, found.past,
                    [now](qint64 stop) { return stop <= now; });
    }
    return found;
}

std::optional<ProgramGuide> Store::window(const QString &playlist, const QString &tvgId, const QString &name,
                                          qint64 now, std::optional<qint64> archiveFrom) const
{
    const qint64 guide = guideId(playlist);
    if (guide == 0)
        return std::nullopt;
    Lookups &statements = lookups();

    const auto read = [&](QSqlQuery &query, const QString &channel, bool archived, ProgramList &programs) {
        if (query.exec()) {
            while (query.next()) {
                ProgramModel program;
                program.startTimestamp = QString::number(query.value(0).toLongLong());
                program.stopTimestamp = QString::number(query.value(1).toLongLong());
                program.id = channel + u'-' + program.startTimestamp;
                // Titles travel in Base64, as an Xtream guide delivers them.
                program.title = QString::fromLatin1(query.value(2).toString().toUtf8().toBase64());
                program.hasArchive = archived;
                programs << program;
            }
        }
        query.finish();
    };
    const auto programmesOf = [&](const QString &channel) {
        ProgramList programs;
        if (archiveFrom) {
            statements.past.bindValue(0, guide);
            statements.past.bindValue(1, channel);
            statements.past.bindValue(2, *archiveFrom);
            statements.past.bindValue(3, now);
            read(statements.past, channel, true, programs);
        }
        // The programme on air is the last one started by now, if it has not ended; then the
        // ones to come. Each is one step along the key.
        ProgramList onAir;
        statements.started.bindValue(0, guide);
        statements.started.bindValue(1, channel);
        statements.started.bindValue(2, now);
        read(statements.started, channel, false, onAir);
        const bool hasCurrent = !onAir.isEmpty() && onAir.first().stopTimestamp.toLongLong() > now;
        if (hasCurrent)
            programs << onAir.first();
        statements.coming.bindValue(0, guide);
        statements.coming.bindValue(1, channel);
        statements.coming.bindValue(2, now);
        statements.coming.bindValue(3, hasCurrent ? 9 : 10);
        read(statements.coming, channel, false, programs);
        return programs;
    };
    ProgramList programs;
    if (!tvgId.isEmpty())
        programs = programmesOf(tvgId);
    if (programs.isEmpty() && !name.isEmpty()) {
        for (const QString &id : idsNamed(guide, name)) {
            programs = programmesOf(id);
            if (!programs.isEmpty())
                break;
        }
    }
    if (programs.isEmpty())
        return std::nullopt;
    ProgramGuide out;
    out.programs = programs;
    for (const ProgramModel &program : std::as_const(programs)) {
        if (program.stopTimestamp.toLongLong() > now) {
            if (program.startTimestamp.toLongLong() <= now)
                out.currentProgram = program;
            break;
        }
    }
    return out;
}

qint64 Store::guideId(const QString &playlist) const
{
    if (!follow())
        return 0;
    QSqlQuery &query = lookups().guide;
    query.bindValue(0, playlist);
    const qint64 id = query.exec() && query.next() ? query.value(0).toLongLong() : 0;
    query.finish();
    return id;
}

QString Store::channelKey(qint64 guide, const QString &tvgId, const QString &name) const
{
    if (!m_open || guide == 0)
        return {};
    Lookups &statements = lookups();
    const auto hasProgrammes = [&](const QString &channel) {
        statements.probe.bindValue(0, guide);
        statements.probe.bindValue(1, channel);
        const bool found = statements.probe.exec() && statements.probe.next();
        statements.probe.finish();
        return found;
    };
    if (!tvgId.isEmpty() && hasProgrammes(tvgId))
        return tvgId;
    for (const QString &id : idsNamed(guide, name)) {
        if (hasProgrammes(id))
            return id;
    }
    return {};
}

QStringList Store::idsNamed(qint64 guide, const QString &name) const
{
    QStringList ids;
    if (name.trimmed().isEmpty())
        return ids;
    QSqlQuery &names = lookups().names;
    names.bindValue(0, guide);
    names.bindValue(1, name.trimmed().toLower());
    if (names.exec()) {
        while (names.next())
            ids << names.value(0).toString();
    }
    names.finish();
    return ids;
}

namespace {

QList<Store::Block> readBlocks(QSqlQuery &query)
{
    QList<Store::Block> blocks;
    if (query.exec()) {
        while (query.next())
            blocks << Store::Block{query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toString()};
    }
    query.finish();
    return blocks;
}

} // namespace

// The programmes started by `time` that have not ended by then, by start: the last few started
// are looked at.
QList<Store::Block> Store::runningAt(qint64 guide, const QString &channel, qint64 time) const
{
    QSqlQuery &recent = lookups().recent;
    recent.bindValue(0, guide);
    recent.bindValue(1, channel);
    recent.bindValue(2, time);
    QList<Block> running = readBlocks(recent);
    running.removeIf([time](const Block &block) { return block.stop <= time; });
    std::reverse(running.begin(), running.end());
    return running;
}

std::optional<Store::Block> Store::blockAt(qint64 guide, const QString &channel, qint64 time) const
{
    if (!m_open || channel.isEmpty())
        return std::nullopt;
    const QList<Block> running = runningAt(guide, channel, time);
    if (running.isEmpty())
        return std::nullopt;
    return running.last();
}

QList<Store::Block> Store::blocks(qint64 guide, const QString &channel, qint64 from, qint64 to) const
{
    if (!m_open || channel.isEmpty() || to <= from)
        return {};
    // Those running into the window started before it: a step back along the key.
    QList<Block> out = runningAt(guide, channel, from - 1);
    out.removeIf([from](const Block &block) { return block.stop <= from; });
    QSqlQuery &within = lookups().within;
    within.bindValue(0, guide);
    within.bindValue(1, channel);
    within.bindValue(2, from);
    within.bindValue(3, to);
    out << readBlocks(within);
    return out;
}

std::optional<Store::Block> Store::neighbour(qint64 guide, const QString &channel, qint64 start, bool forward) const
{
    if (!m_open || channel.isEmpty())
        return std::nullopt;
    Lookups &statements = lookups();
    QSqlQuery &query = forward ? statements.coming : statements.started;
    query.bindValue(0, guide);
    query.bindValue(1, channel);
    query.bindValue(2, forward ? start : start - 1);
    if (forward)
        query.bindValue(3, 1);
    const QList<Block> found = readBlocks(query);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<std::pair<qint64, qint64>> Store::span(qint64 guide) const
{
    if (!m_open || guide == 0)
        return std::nullopt;
    QSqlQuery &query = lookups().span;
    query.bindValue(0, guide);
    std::optional<std::pair<qint64, qint64>> out;
    if (query.exec() && query.next() && !query.value(0).isNull())
        out = std::pair{query.value(0).toLongLong(), query.value(1).toLongLong()};
    query.finish();
    return out;
}

} // namespace Xmltv
