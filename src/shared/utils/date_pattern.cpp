/*
 * Formats and parses dates and times by a pattern of letters such as yyyy, MM, dd, HH and mm, with
 * text in single quotes taken literally. tokenize splits a pattern into runs of one letter and
 * merged literal text. formatTokens writes each run from the date and time, while parse walks the
 * same runs over the input, reading fixed or bounded digit counts and locale names. parse builds a
 * QDateTime only when the whole text was used and the date and time are valid. localeForLanguage
 * falls back to US English for an empty or unknown code.
 */
#include "shared/utils/date_pattern.h"

#include <QList>

#include <array>

namespace {

// One run of the pattern: a letter repeated `count` times, or literal text with count 0.
struct Token
{
    QChar letter; // null for literal text
    int count{0};
    QString literal;
};

// Only these letters are fields; any other character, such as '-' or ':', is literal text without
// quoting.
bool isPatternLetter(QChar c)
{
    switch (c.unicode()) {
    case 'y':
    case 'M':
    case 'd':
    case 'E':
    case 'H':
    case 'k':
    case 'h':
    case 'K':
    case 'm':
    case 's':
    case 'S':
    case 'a':
        return true;
    default:
        return false;
    }
}

QList<Token> tokenize(QStringView pattern)
{
    QList<Token> tokens;
    // Merges consecutive literal pieces into one token so that parse matches them in one piece;
    // for example, "HH-'h'" yields HH and the single literal "-h".
    auto appendLiteral = [&](const QString &text) {
        if (!tokens.isEmpty() && tokens.back().letter.isNull())
            tokens.back().literal += text;
        else
            tokens.append(Token{QChar(), 0, text});
    };
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                appendLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString quoted;
            ++i;
            // Inside quotes, two quotes make one quote and a single quote ends the text; a missing
            // closing quote makes the rest of the pattern literal.
            while (i < pattern.size()) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                        quoted += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += pattern[i++];
            }
            appendLiteral(quoted);
        } else if (isPatternLetter(c)) {
            qsizetype end = i;
            // Counts the run, so "yyyy" gives y with count 4; a different letter starts a new
            // token, so "HHmm" is two tokens.
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            tokens.append(Token{c, int(end - i), {}});
            i = end;
        } else {
            appendLiteral(QString(c));
            ++i;
        }
    }
    return tokens;
}

QString padded(int value, int width)
{
    // Left-pads with zeros to at least `width` digits, and longer numbers are not cut: padded(7,
    // 2) is "07" and padded(15, 1) is "15".
    return QString::number(value).rightJustified(width, u'0');
}

QLocale::FormatType nameFormat(int count)
{
    // One to three letters give short names, four give long names, and five or more give narrow
    // names.
    if (count >= 5)
        return QLocale::NarrowFormat;
    return count == 4 ? QLocale::LongFormat : QLocale::ShortFormat;
}

QString formatTokens(const QList<Token> &tokens, const QDate &date, const QTime &time, const QLocale &locale)
{
    QString out;
    for (const Token &token : tokens) {
        const int n = token.count;
        switch (token.letter.unicode()) {
        case 0:
            out += token.literal;
            break;
        case 'y':
            out += n == 2 ? padded(date.year() % 100, 2) : padded(date.year(), n);
            break;
        case 'M':
            out += n <= 2 ? padded(date.month(), n) : locale.monthName(date.month(), nameFormat(n));
            break;
        case 'd':
            out += padded(date.day(), n);
            break;
        case 'E':
            out += locale.dayName(date.dayOfWeek(), nameFormat(n));
            break;
        case 'H':
            out += padded(time.hour(), n);
            break;
        case 'k':
            // k counts hours 1 to 24, so hour 0 prints 24; below, h counts 1 to 12 (hours 0 and 12
            // print 12, hour 13 prints 1) and K counts 0 to 11.
            out += padded(time.hour() == 0 ? 24 : time.hour(), n);
            break;
        case 'h':
            out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, n);
            break;
        case 'K':
            out += padded(time.hour() % 12, n);
            break;
        case 'm':
            out += padded(time.minute(), n);
            break;
        case 's':
            out += padded(time.second(), n);
            break;
        case 'S':
            // Fraction digits are the milliseconds as three digits, cut or zero-filled to n; msec
            // 45 gives "0" for S, "045" for SSS and "0450" for SSSS.
            out += padded(time.msec(), 3).left(n).leftJustified(n, u'0');
            break;
        case 'a':
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            break;
        }
    }
    return out;
}

// Reads digits at `pos`: exactly `count` of them for padded fields, one up to `maxDigits` for
// single-letter ones.
std::optional<int> readNumber(QStringView text, qsizetype &pos, int count, int maxDigits)
{
    // A single letter reads digits greedily and without backtracking, so "Hmm" on "930" reads H as
    // 93 and then fails the hour range.
    const int minDigits = count >= 2 ? count : 1;
    const int limit = count >= 2 ? count : maxDigits;
    qsizetype end = pos;
    while (end < text.size() && end - pos < limit && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    if (end - pos < minDigits)
        return std::nullopt;
    const int value = text.mid(pos, end - pos).toInt();
    pos = end;
    return value;
}

// Matches the longest of `names` at `pos`, ignoring case; returns its index.
std::optional<int> readName(QStringView text, qsizetype &pos, const QStringList &names)
{
    int best = -1;
    qsizetype bestLength = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        // Only a strictly longer name replaces the best, so among names of equal length the first
        // wins; empty names never match.
        if (name.isEmpty() || name.size() <= bestLength)
            continue;
        if (text.mid(pos).startsWith(name, Qt::CaseInsensitive)) {
            best = i;
            bestLength = name.size();
        }
    }
    if (best < 0)
        return std::nullopt;
    pos += bestLength;
    return best;
}

} // namespace

namespace DatePattern {

QLocale defaultLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QLocale localeForLanguage(const QString &code)
{
    // QLocale gives the C locale for a code it does not know, and that case is treated like an
    // empty code.
    const QLocale locale(code);
    if (code.isEmpty() || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return defaultLocale();
    return locale;
}

QString format(const QDateTime &moment, QStringView pattern, const QLocale &locale)
{
    return formatTokens(tokenize(pattern), moment.date(), moment.time(), locale);
}

QString format(const QDate &date, QStringView pattern, const QLocale &locale)
{
    // A bare date formats as midnight, so H prints 0, k prints 24 and h prints 12.
    return formatTokens(tokenize(pattern), date, QTime(0, 0), locale);
}

std::optional<QDateTime> parse(QStringView text, QStringView pattern, Qt::TimeSpec spec,
                               const QLocale &locale)
{
    // Fields the pattern lacks keep these defaults, so a time-only pattern yields 1 January 1970.
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    std::optional<bool> afternoon;
    bool twelveHour = false;
    qsizetype pos = 0;
    for (const Token &token : tokenize(pattern)) {
        const int n = token.count;
        std::optional<int> value;
        switch (token.letter.unicode()) {
        case 0:
            if (!text.mid(pos).startsWith(token.literal))
                return std::nullopt;
            pos += token.literal.size();
            continue;
        case 'y':
            value = readNumber(text, pos, n, 4);
            if (value)
                year = n == 2 ? 2000 + *value : *value;
            break;
        case 'M':
            if (n <= 2) {
                value = readNumber(text, pos, n, 2);
            } else {
                QStringList names;
                for (int m = 1; m <= 12; ++m)
                    names << locale.monthName(m, nameFormat(n));
                value = readName(text, pos, names);
                if (value)
                    ++*value;
            }
            if (value)
                month = *value;
            break;
        case 'd':
            value = readNumber(text, pos, n, 2);
            if (value)
                day = *value;
            break;
        case 'E': {
            QStringList names;
            for (int d = 1; d <= 7; ++d)
                names << locale.dayName(d, nameFormat(n));
            value = readName(text, pos, names); // the date fields decide the day
            break;
        }
        case 'H':
        case 'k':
        case 'h':
        case 'K':
            value = readNumber(text, pos, n, 2);
            if (!value)
                break;
            // Each hour letter has its own range, and a value outside it fails the parse rather
            // than wrapping.
            if (token.letter == u'H' && *value > 23)
                return std::nullopt;
            if (token.letter == u'k' && (*value < 1 || *value > 24))
                return std::nullopt;
            if (token.letter == u'h' && (*value < 1 || *value > 12))
                return std::nullopt;
            if (token.letter == u'K' && *value > 11)
                return std::nullopt;
            // The last hour token decides the clock; 12 with h and 24 with k both become 0 here.
            twelveHour = token.letter == u'h' || token.letter == u'K';
            hour = *value % (twelveHour ? 12 : 24);
            break;
        case 'm':
            value = readNumber(text, pos, n, 2);
            if (value)
                minute = *value;
            break;
        case 's':
            value = readNumber(text, pos, n, 2);
            if (value)
                second = *value;
            break;
        case 'S': {
            const qsizetype start = pos;
            value = readNumber(text, pos, n, 9);
            if (value) {
                const QString digits = text.mid(start, pos - start).toString();
                // Only the first three fraction digits count, zero-filled on the right: "5" gives
                // 500 ms and "123456" gives 123.
                msec = digits.left(3).leftJustified(3, u'0').toInt();
            }
            break;
        }
        case 'a':
            value = readName(text, pos, {locale.amText(), locale.pmText()});
            if (value)
                afternoon = *value == 1;
            break;
        }
        // Any field that fails to read ends the parse, including a day name whose value is
        // otherwise discarded.
        if (!value)
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // An h or K hour with no marker stays in the morning, so "3" with h is 03:00; with PM, 12
    // becomes 12:00 and 3 becomes 15:00.
    if (twelveHour && afternoon.value_or(false))
        hour += 12;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // QDate and QTime check ranges, so 31 April or minute 61 fails here rather than rolling over.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, spec);
}

} // namespace DatePattern
