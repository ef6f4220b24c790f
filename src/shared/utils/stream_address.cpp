/*
 * Decides which addresses the player may open, and rewrites addresses for logs with their
 * credentials hidden. checkAddress serves text and byte views alike, with codeOf giving each
 * element as an unsigned code. forLog masks three things: the authority's user info, the Xtream
 * account segments through maskedPath, and credential query values through maskedQuery. forLogText
 * finds each "://" in free text, widens it to a whole address and hands that address to forLog.
 */
#include "shared/utils/stream_address.h"

#include <QStringList>

#include <array>
#include <string_view>

namespace StreamAddress {

namespace {

// The protocols live TV arrives by; libmpv hands each to FFmpeg's network code.
constexpr std::array<std::string_view, 8> schemes{
    "http",  // playlists, panels (Xtream Codes), HLS and MPEG-TS over HTTP
    "https", // the same over TLS
    "rtmp",  // Flash-era live origins many playlists still list
    "rtmps", // RTMP over TLS
    "rtsp",  // cameras and IPTV head-ends
    "udp",   // multicast IPTV inside operator networks (udp://@239.x.x.x:port)
    "rtp",   // multicast IPTV carried in RTP
    "mms",   // Windows Media live streams of older broadcasters
};

unsigned int codeOf(QChar c)
{
    return c.unicode();
}

// Goes through unsigned char, so bytes 0x80 to 0xFF read as 128 to 255, the same codes those
// Latin-1 characters have as QChar.
unsigned int codeOf(char c)
{
    return static_cast<unsigned char>(c);
}

// Only ASCII capitals are folded. Codes at or above 0x80 become '\0', which no scheme letter
// equals, so non-ASCII letters never match a scheme.
char lowerAscii(unsigned int code)
{
    if (code >= 'A' && code <= 'Z')
        return char(code - 'A' + 'a');
    return code < 0x80 ? char(code) : '\0';
}

template <typename View> bool checkAddress(View address)
{
    qsizetype separator = -1;
    for (std::string_view scheme : schemes) {
        const qsizetype size = qsizetype(scheme.size());
        if (address.size() < size + 3)
            continue;
        bool same = codeOf(address[size]) == ':' && codeOf(address[size + 1]) == '/' &&
                    codeOf(address[size + 2]) == '/';
        for (qsizetype i = 0; same && i < size; ++i)
            same = lowerAscii(codeOf(address[i])) == scheme[size_t(i)];
        if (same) {
            separator = size;
            break;
        }
    }
    if (separator < 0)
        return false;
    // A line break would end the request line early; other control characters have no place
    // in an address either.
    for (qsizetype i = separator + 3; i < address.size(); ++i) {
        const unsigned int code = codeOf(address[i]);
        if (code < 0x20 || code == 0x7f)
            return false;
    }
    return true;
}

// A case-insensitive substring test, so "username", "apiKey", "access_token" and "Signature" all
// count as credential keys.
bool isCredentialKey(QStringView key)
{
    static const QStringList words{QStringLiteral("user"),  QStringLiteral("pass"),  QStringLiteral("pwd"),
                                   QStringLiteral("token"), QStringLiteral("key"),   QStringLiteral("auth"),
                                   QStringLiteral("sig"),   QStringLiteral("secret")};
    for (const QString &word : words) {
        if (key.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Keeps each credential pair's key and "=" and masks only the value: "user=bob&id=7" becomes
// "user=***&id=7". A pair with no "=", or with an empty key, is copied unchanged, and empty pairs
// from "&&" keep their separators.
QString maskedQuery(QStringView query)
{
    QStringList pairs;
    for (QStringView pair : query.split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0 && isCredentialKey(pair.first(equals)))
            pairs << pair.first(equals + 1).toString() + QStringLiteral("***");
        else
            pairs << pair.toString();
    }
    return pairs.join(u'&');
}

// Xtream Codes paths carry the account as two segments: "/KIND/USER/PASS/..." (below the
// server's own path, if it has one) and the short "/USER/PASS/ID" of panel playlists.
QString maskedPath(QStringView path)
{
    const QList<QStringView> segments = path.split(u'/');
    // segments[0] is the empty text before the leading "/".
    static const QStringList kinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                   QStringLiteral("timeshift")};
    qsizetype first = -1;
    // Needs three segments after the kind: user, password and one more. "/live/u/p/1.ts" splits
    // into "", "live", "u", "p", "1.ts", so segments 2 and 3 become "***". A leading server path
    // is stepped over.
    for (qsizetype i = 1; first < 0 && i + 3 < segments.size(); ++i) {
        if (kinds.contains(segments.at(i).toString(), Qt::CaseInsensitive))
            first = i + 1;
    }
    if (first < 0 && segments.size() == 4 && !segments.at(3).isEmpty() && segments.at(3).front().isDigit())
        first = 1;
    if (first < 0)
        return path.toString();
    QStringList out;
    for (qsizetype i = 0; i < segments.size(); ++i)
        out << (i == first || i == first + 1 ? QStringLiteral("***") : segments.at(i).toString());
    return out.join(u'/');
}

} // namespace

bool isNetworkStream(QStringView address)
{
    return checkAddress(address);
}

bool isNetworkStream(QByteArrayView address)
{
    return checkAddress(address);
}

QString refusedMessage()
{
    return QStringLiteral("This address cannot be played: only network streams (http, https, rtmp, rtmps, "
                          "rtsp, udp, rtp, mms) are opened");
}

QString forLog(const QString &address)
{
    const qsizetype separator = address.indexOf(QLatin1String("://"));
    // With no "://", or nothing before it, the address is returned unchanged. The authority ends
    // at the first "/", "?" or "#" after the separator.
    if (separator <= 0)
        return address;
    const qsizetype authorityAt = separator + 3;
    qsizetype authorityEnd = address.size();
    for (QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = address.indexOf(stop, authorityAt);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    QString out = address.left(authorityAt);
    const QStringView authority = QStringView(address).sliced(authorityAt, authorityEnd - authorityAt);
    const qsizetype at = authority.lastIndexOf(u'@');
    out += at < 0 ? authority.toString() : QStringLiteral("***") + authority.sliced(at).toString();

    const QStringView rest = QStringView(address).sliced(authorityEnd);
    // The fragment is cut off first, so a "?" inside it is not taken for the query. The fragment
    // is then appended unmasked.
    const qsizetype fragmentAt = rest.indexOf(u'#');
    const QStringView beforeFragment = fragmentAt < 0 ? rest : rest.first(fragmentAt);
    const qsizetype queryAt = beforeFragment.indexOf(u'?');
    const QStringView path = queryAt < 0 ? beforeFragment : beforeFragment.first(queryAt);
    out += maskedPath(path);
    if (queryAt >= 0)
        out += u'?' + maskedQuery(beforeFragment.sliced(queryAt + 1));
    if (fragmentAt >= 0)
        out += rest.sliced(fragmentAt).toString();
    return out;
}

QString forLogText(const QString &text)
{
    qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator < 0)
        return text;
    QString out;
    qsizetype copied = 0;
    while (separator >= 0) {
        qsizetype start = separator;
        // The start moves back over scheme characters (letters, digits, "+", "-", "."), but never
        // into text already copied, so two addresses side by side stay apart.
        while (start > copied) {
            const QChar c = text.at(start - 1);
            if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
                break;
            --start;
        }
        qsizetype end = separator + 3;
        while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u'"' && text.at(end) != u'\'')
            ++end;
        out += QStringView(text).sliced(copied, start - copied);
        out += forLog(text.sliced(start, end - start));
        copied = end;
        separator = text.indexOf(QLatin1String("://"), end);
    }
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace StreamAddress
