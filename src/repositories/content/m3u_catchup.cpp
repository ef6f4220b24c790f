/*
 * Turns catch-up attributes into addresses in two stages. of() resolves an entry's Info from its
 * own attributes over the header's defaults. address() then builds one archive address per mode:
 * standard and append expand the source with expand(), which asks placeholder() for each brace
 * token; shift expands a fixed query; flussonic and xtream rewrite the live path, split by
 * splitAuthority(). A "|name=value" suffix is taken off the live address first and put back only
 * on a result that is a network stream. canPlay() probes address() with a one-hour programme, and
 * archived() and canPlayAny() answer without that probe where the mode alone decides.
 */
#include "repositories/content/m3u_catchup.h"

#include "repositories/content/m3u_line.h"
#include "shared/utils/stream_address.h"

#include <QByteArrayView>
#include <QDateTime>

using namespace Qt::StringLiterals;

namespace M3uCatchUp {

namespace {

// Matches the same names as modeOf, but compares the entry's bytes case-insensitively without
// first building a QString.
Mode modeOfBytes(QByteArrayView text)
{
    const QByteArrayView mode = text.trimmed();
    const auto is = [&](const char *name) { return qstrnicmp(mode.data(), mode.size(), name) == 0; };
    if (is("default"))
        return Mode::standard;
    if (is("append"))
        return Mode::append;
    if (is("shift"))
        return Mode::shift;
    if (is("flussonic") || is("fs") || is("flussonic-hls") || is("flussonic-ts"))
        return Mode::flussonic;
    if (is("xc"))
        return Mode::xtream;
    return Mode::none;
}

// Zero, negative or non-numeric text gives nothing, so the caller keeps its current days: " 3 "
// gives 3, while "0" and "abc" give nothing.
std::optional<int> daysOf(QStringView text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    if (!ok || days <= 0)
        return std::nullopt;
    return days;
}

QString twoDigits(int value)
{
    // Pads to at least two digits: 5 gives "05", while 12 stays "12".
    return QString::number(value).rightJustified(2, u'0');
}

// FORMAT of a placeholder: the letters Y m d H M S become the parts of `moment` (UTC).
QString formatTime(QStringView format, qint64 moment)
{
    // Built in UTC, so the parts do not depend on the machine's zone.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(moment, Qt::UTC);
    const QDate date = time.date();
    const QTime clock = time.time();
    QString out;
    for (const QChar c : format) {
        switch (c.unicode()) {
        case 'Y':
            out += QString::number(date.year()).rightJustified(4, u'0');
            break;
        case 'm':
            out += twoDigits(date.month());
            break;
        case 'd':
            out += twoDigits(date.day());
            break;
        case 'H':
            out += twoDigits(clock.hour());
            break;
        case 'M':
            out += twoDigits(clock.minute());
            break;
        case 'S':
            out += twoDigits(clock.second());
            break;
        default:
            // Any other character is copied as it is: "Y-m-d" at moment 0 gives "1970-01-01".
            out += c;
        }
    }
    return out;
}

// The value of one placeholder `name` (with `argument` after a colon), or null when unknown.
QString placeholder(QStringView name, QStringView argument, bool hasArgument, qint64 start, qint64 stop,
                    qint64 now)
{
    // Without an argument the value is the raw seconds; with one, the argument is a FORMAT for
    // formatTime.
    const auto moment = [&](qint64 seconds) {
        return hasArgument ? formatTime(argument, seconds) : QString::number(seconds);
    };
    // Here the argument is a divisor. A non-numeric or non-positive one leaves the seconds
    // undivided: 3600 with ":60" gives "60", and with ":0" gives "3600".
    const auto divided = [&](qint64 seconds) {
        if (!hasArgument)
            return QString::number(seconds);
        bool ok = false;
        const qint64 divisor = argument.toLongLong(&ok);
        return QString::number(ok && divisor > 0 ? seconds / divisor : seconds);
    };
    if (name == "utc"_L1 || name == "start"_L1)
        return moment(start);
    if (name == "utcend"_L1 || name == "end"_L1)
        return moment(stop);
    if (name == "lutc"_L1 || name == "now"_L1 || name == "timestamp"_L1)
        return moment(now);
    if (name == "duration"_L1)
        return divided(stop - start);
    if (name == "offset"_L1)
        return divided(now - start);
    // A bare single letter such as {H} formats the start with that letter alone.
    if (!hasArgument && name.size() == 1 && QStringView(u"YmdHMS").contains(name.front()))
        return formatTime(name, start);
    // A null string, not just an empty one, tells expand the name is unknown, so its text is kept.
    return {};
}

// The live address without its "|name=value" header suffix, and the suffix.
std::pair<QString, QString> splitHeaders(const QString &live)
{
    const qsizetype bar = live.indexOf(u'|');
    if (bar < 0)
        return {live, QString()};
    return {live.left(bar), live.mid(bar)};
}

QString withQuery(const QString &address, QString query)
{
    if (query.startsWith(u'?') && address.contains(u'?'))
        query[0] = u'&';
    return address + query;
}

// "scheme://host[:port]" and the path and query after it.
bool splitAuthority(const QString &address, QString &authority, QString &path, QString &query)
{
    const qsizetype scheme = address.indexOf("://"_L1);
    if (scheme <= 0)
        return false;
    const qsizetype slash = address.indexOf(u'/', scheme + 3);
    if (slash < 0)
        return false;
    authority = address.left(slash);
    const qsizetype mark = address.indexOf(u'?', slash);
    path = mark < 0 ? address.mid(slash) : address.mid(slash, mark - slash);
    query = mark < 0 ? QString() : address.mid(mark);
    return true;
}

QString flussonicAddress(const QString &live, qint64 start, qint64 stop)
{
    QString authority, path, query;
    if (!splitAuthority(live, authority, path, query))
        return {};
    // A last slash at index 0 ("/index.m3u8") means no stream name comes before the file.
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    // A stream name before the file: "/NAME/index.m3u8", "/NAME/mpegts".
    if (lastSlash <= 0)
        return {};
    const QString file = path.mid(lastSlash + 1);
    // Start and length in seconds: start 1000 and stop 4600 give "1000-3600".
    const QString times = QString::number(start) + u'-' + QString::number(stop - start);
    QString archive;
    // The size check keeps a bare ".m3u8" out. "/ch1/index.m3u8" becomes
    // "/ch1/index-1000-3600.m3u8", and "/ch1/mpegts" becomes "/ch1/archive-1000-3600.ts".
    if (file.endsWith(".m3u8"_L1, Qt::CaseInsensitive) && file.size() > 5)
        archive = file.chopped(5) + u'-' + times + ".m3u8"_L1;
    else if (file == "mpegts"_L1 || file.endsWith(".ts"_L1, Qt::CaseInsensitive))
        archive = "archive-"_L1 + times + ".ts"_L1;
    else
        return {};
    return authority + path.left(lastSlash + 1) + archive + query;
}

QString xtreamAddress(const QString &live, qint64 start, qint64 stop, qint64 serverTimeOffset)
{
    QString authority, path, query;
    if (!splitAuthority(live, authority, path, query))
        return {};
    // "/live/user/pass/123.ts" and "/user/pass/123.ts" both leave the three parts user, pass and
    // 123.ts.
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() == 4 && parts.first() == "live"_L1)
        parts.removeFirst();
    if (parts.size() != 3)
        return {};
    const QString &file = parts.at(2);
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString id = dot < 0 ? file : file.left(dot);
    // A file with no dot keeps its whole name as the id and gets the extension "ts".
    const QString extension = dot < 0 ? u"ts"_s : file.mid(dot + 1);
    if (id.isEmpty() || extension.isEmpty())
        return {};
    // The server reads the start in its own clock: the instant less the server's clock offset,
    // shown in the local zone (the offset is 0 when the server's clock is not known).
    const QString startText =
        QDateTime::fromSecsSinceEpoch(start - serverTimeOffset).toLocalTime().toString(u"yyyy-MM-dd:HH-mm"_s);
    // The duration is in whole minutes, rounded down: 3600 seconds gives 60, and 90 seconds gives
    // 1.
    return authority + "/timeshift/"_L1 + parts.at(0) + u'/' + parts.at(1) + u'/' +
           QString::number((stop - start) / 60) + u'/' + startText + u'/' + id + u'.' + extension + query;
}

} // namespace

Mode modeOf(QStringView text)
{
    // Trims and lowercases first, so " Flussonic " is read as flussonic.
    const QString mode = text.trimmed().toString().toLower();
    if (mode == "default"_L1)
        return Mode::standard;
    if (mode == "append"_L1)
        return Mode::append;
    if (mode == "shift"_L1)
        return Mode::shift;
    if (mode == "flussonic"_L1 || mode == "fs"_L1 || mode == "flussonic-hls"_L1 || mode == "flussonic-ts"_L1)
        return Mode::flussonic;
    if (mode == "xc"_L1)
        return Mode::xtream;
    return Mode::none;
}

Info headerDefaults(QByteArrayView text)
{
    Info info;
    const QByteArrayView line = M3uLine::header(text);
    if (line.isNull())
        return info;
    const QString source = QString::fromUtf8(M3uLine::attribute(line, "catchup-source")).trimmed();
    info.mode = modeOf(QString::fromUtf8(M3uLine::attribute(line, "catchup")));
    // A header with a source but no mode gets the default mode.
    if (info.mode == Mode::none && !source.isEmpty())
        info.mode = Mode::standard;
    info.source = source;
    info.days = daysOf(QString::fromUtf8(M3uLine::attribute(line, "catchup-days"))).value_or(defaultDays);
    return info;
}

Info of(const M3uEntry &entry, const Info &defaults)
{
    // The entry's own attributes win over the defaults. A mode text, even an unknown one, replaces
    // the header's mode, so an unknown value turns catch-up off. A source alone makes the mode
    // standard, even where the header says append.
    Info info = defaults;
    const QByteArrayView line = entry.line();
    const QByteArrayView mode = M3uLine::attribute(line, "catchup").trimmed();
    const QString source = QString::fromUtf8(M3uLine::attribute(line, "catchup-source")).trimmed();
    if (!source.isEmpty())
        info.source = source;
    if (!mode.isEmpty())
        info.mode = modeOfBytes(mode);
    else if (!source.isEmpty())
        info.mode = Mode::standard;
    // Days that are missing or invalid on the entry keep the defaults' days.
    if (const auto days = daysOf(QString::fromLatin1(M3uLine::attribute(line, "catchup-days"))))
        info.days = *days;
    return info;
}

bool archived(const M3uEntry &entry, const Info &defaults)
{
    // The same decision as canPlay(of(entry, defaults), entry.address()), without texts for the
    // modes that need none (a record's address is a network stream, never empty). A source is
    // read whole: its expansion must be an address the player opens.
    const QByteArrayView line = entry.line();
    const QByteArrayView modeText = M3uLine::attribute(line, "catchup").trimmed();
    const bool ownSource = !M3uLine::attribute(line, "catchup-source").trimmed().isEmpty();
    // Resolves the mode exactly as of() does.
    Mode mode = defaults.mode;
    if (!modeText.isEmpty())
        mode = modeOfBytes(modeText);
    else if (ownSource)
        mode = Mode::standard;
    switch (mode) {
    case Mode::none:
        return false;
    case Mode::standard:
    case Mode::append:
        // Standard and append modes with no source on either the entry or the header can make no
        // address.
        if (!ownSource && defaults.source.isEmpty())
            return false;
        break;
    case Mode::shift:
        return true;
    case Mode::flussonic:
    case Mode::xtream:
        break;
    }
    // The remaining cases need the full Info and the live address's form, so they probe with
    // canPlay().
    return canPlay(of(entry, defaults), entry.address());
}

Info of(const M3uEntry &entry)
{
    // With no part, an empty view stands for the playlist text.
    return of(entry, headerDefaults(entry.part ? QByteArrayView(entry.part->text, entry.part->size)
                                               : QByteArrayView()));
}

QString address(const Info &info, const QString &live, qint64 start, qint64 stop, qint64 now,
                qint64 serverTimeOffset)
{
    // An empty or reversed programme never gets an address.
    if (stop <= start)
        return {};
    const auto [base, headers] = splitHeaders(live);
    QString out;
    switch (info.mode) {
    case Mode::none:
        return {};
    case Mode::standard:
        if (info.source.isEmpty())
            return {};
        out = expand(info.source, start, stop, now);
        break;
    case Mode::append:
        if (info.source.isEmpty() || base.isEmpty())
            return {};
        out = withQuery(base, expand(info.source, start, stop, now));
        break;
    case Mode::shift:
        if (base.isEmpty())
            return {};
        // Gives the live address with "?utc=START&lutc=NOW" added, or those values after '&' when
        // it already has a query.
        out = withQuery(base, expand(u"?utc={utc}&lutc={lutc}", start, stop, now));
        break;
    case Mode::flussonic:
        out = flussonicAddress(base, start, stop);
        break;
    case Mode::xtream:
        out = xtreamAddress(base, start, stop, serverTimeOffset);
        break;
    }
    // A template is the playlist's text like any address: "file://", "edl://" and the like are
    // not opened.
    if (!StreamAddress::isNetworkStream(out))
        return {};
    // Header suffix goes back only after the check, so it never affects whether the result counts
    // as a network stream.
    return out + headers;
}

bool canPlay(const Info &info, const QString &live)
{
    // Only the emptiness of the result matters, so a fixed programme [0, 3600) asked at 3600
    // serves every caller.
    return !address(info, live, 0, 3600, 3600).isEmpty();
}

std::optional<bool> canPlayAny(const Info &info)
{
    switch (info.mode) {
    case Mode::none:
        return false;
    case Mode::standard:
    case Mode::append:
        // The expanded source decides, whichever network address it goes with.
        return canPlay(info, u"http://host/live"_s);
    case Mode::shift:
        return true;
    case Mode::flussonic:
    case Mode::xtream:
        break;
    }
    // For flussonic and xc the answer depends on each live address's path.
    return std::nullopt;
}

QString expand(QStringView pattern, qint64 start, qint64 stop, qint64 now)
{
    QString out;
    out.reserve(pattern.size() + 32);
    qsizetype at = 0;
    while (at < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', at);
        if (open < 0)
            break;
        const qsizetype close = pattern.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        // A '$' just before the brace is dropped along with the placeholder, so "${start}" and
        // "{start}" give the same text.
        const bool dollar = open > 0 && pattern.at(open - 1) == u'$';
        const QStringView token = pattern.sliced(open + 1, close - open - 1);
        const qsizetype colon = token.indexOf(u':');
        const QStringView name = colon < 0 ? token : token.first(colon);
        const QStringView argument = colon < 0 ? QStringView() : token.sliced(colon + 1);
        const QString value = placeholder(name, argument, colon >= 0, start, stop, now);
        // Unknown token: the text up to and including '{' is copied, and scanning resumes just
        // after it. So "{foo}" stays as it is, and a later '{' inside the token is still tried.
        if (value.isNull()) {
            out += pattern.sliced(at, open + 1 - at);
            at = open + 1;
            continue;
        }
        out += pattern.sliced(at, (dollar ? open - 1 : open) - at);
        out += value;
        at = close + 1;
    }
    // Text after the last replacement, or after an unclosed brace, is copied unchanged.
    out += pattern.sliced(at);
    return out;
}

} // namespace M3uCatchUp
