#include "repositories/content/m3u_headers.h"

#include "models/record_texts.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Bytes = QByteArrayView;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the last entry mark ("#EXTINF:-" and a digit) of a line starts, or -1.
qsizetype lastMarkIn(Bytes line)
{
    constexpr Bytes mark("#EXTINF:-");
    for (qsizetype at = line.lastIndexOf(mark); at >= 0; at = at > 0 ? line.lastIndexOf(mark, at - 1) : -1) {
        if (at + mark.size() < line.size() && isDigit(line.at(at + mark.size())))
            return at;
    }
    return -1;
}

Bytes withoutReturn(Bytes line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

QString decoded(Bytes text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toByteArray()));
}

// "Name=value&Name=value", percent-encoded.
void readQuery(Bytes query, StreamHeaders &out)
{
    while (!query.isEmpty()) {
        const qsizetype amp = query.indexOf('&');
        const Bytes pair = amp < 0 ? query : query.first(amp);
        query = amp < 0 ? Bytes() : query.sliced(amp + 1);
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0)
            out.set(decoded(pair.first(equals)), decoded(pair.sliced(equals + 1)));
    }
}

// The value of `name="..."` on the #EXTINF line, the name standing as a word of its own.
void readAttribute(Bytes line, Bytes name, const char *header, StreamHeaders &out)
{
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        if (at > 0 && line.at(at - 1) != ' ' && line.at(at - 1) != '\t')
            continue;
        const qsizetype from = at + name.size();
        const qsizetype close = line.indexOf('"', from);
        if (close < 0)
            return;
        out.set(QString::fromLatin1(header), QString::fromUtf8(line.sliced(from, close - from)));
        return;
    }
}

void readOptionLine(Bytes line, StreamHeaders &out)
{
    if (line.startsWith("#EXTVLCOPT:")) {
        const Bytes option = line.sliced(11);
        for (const char *name : {"http-user-agent=", "http-referrer=", "http-referer="}) {
            if (option.startsWith(name)) {
                const bool agent = name[5] == 'u';
                out.set(QString::fromLatin1(agent ? "User-Agent" : "Referer"),
                        QString::fromUtf8(option.sliced(qstrlen(name))));
                return;
            }
        }
    } else if (line.startsWith("#EXTHTTP:")) {
        const QJsonDocument json = QJsonDocument::fromJson(line.sliced(9).toByteArray());
        const QJsonObject headers = json.object();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it.value().isString())
                out.set(it.key(), it.value().toString());
        }
    } else if (line.startsWith("#KODIPROP:inputstream.adaptive.stream_headers=")) {
        readQuery(line.sliced(46), out);
    }
}

// The #EXTINF line of the entry whose address line starts at `addressAt`, from its entry mark
// on, and the option lines between the two (when asked for). Null when the address does not
// start a line or no entry line comes before it.
Bytes entryLineOf(Bytes text, qsizetype addressAt, QList<Bytes> *options)
{
    if (addressAt <= 0 || addressAt > text.size() || text.at(addressAt - 1) != '\n')
        return {};
    // Back from the address line: its option lines, then the line holding the entry's mark
    // (an option line never holds one: the scan ends it there).
    for (qsizetype lineEnd = addressAt - 1; lineEnd >= 0 && text.at(lineEnd) == '\n';) {
        qsizetype start = lineEnd;
        while (start > 0 && text.at(start - 1) != '\n')
            --start;
        const Bytes line = withoutReturn(text.sliced(start, lineEnd - start));
        const qsizetype mark = lastMarkIn(line);
        if (mark >= 0)
            return line.sliced(mark);
        if (options)
            options->prepend(line);
        lineEnd = start - 1;
    }
    return {};
}

} // namespace

QByteArrayView m3uEntryLine(QByteArrayView text, qsizetype addressAt)
{
    return entryLineOf(text, addressAt, nullptr);
}

StreamHeaders m3uStreamHeaders(QByteArrayView text, qsizetype addressAt, qsizetype addressSize)
{
    StreamHeaders out;
    if (addressAt + addressSize > text.size())
        return out;
    QList<Bytes> options;
    const Bytes entryLine = entryLineOf(text, addressAt, &options);
    if (entryLine.isNull())
        return out;
    readAttribute(entryLine, "http-user-agent=\"", "User-Agent", out);
    readAttribute(entryLine, "http-referrer=\"", "Referer", out);
    for (const Bytes &line : std::as_const(options))
        readOptionLine(line, out);

    // The address's suffix runs to the end of its line: a line feed or the next entry mark.
    const qsizetype suffix = addressAt + addressSize;
    if (suffix < text.size() && text.at(suffix) == '|') {
        qsizetype end = text.indexOf('\n', suffix);
        if (end < 0)
            end = text.size();
        Bytes rest = text.sliced(suffix + 1, end - suffix - 1);
        for (qsizetype at = rest.indexOf("#EXTINF:-"); at >= 0; at = rest.indexOf("#EXTINF:-", at + 1)) {
            if (at + 9 < rest.size() && isDigit(rest.at(at + 9))) {
                rest = rest.first(at);
                break;
            }
        }
        readQuery(withoutReturn(rest), out);
    }
    return out;
}

StreamHeaders M3uEntry::streamHeaders() const
{
    if (!part || !part->text)
        return {};
    return m3uStreamHeaders(QByteArrayView(part->text, part->size), addressAt, addressSize);
}

QByteArrayView M3uEntry::line() const
{
    if (!part || !part->text)
        return {};
    return m3uEntryLine(QByteArrayView(part->text, part->size), addressAt);
}
