#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

// Date and time texts in the CLDR pattern language the rest of the program speaks
// ("yyyy-MM-dd HH", "hh:mm a", "EEEE", "MMM dd", ...). Qt's own format letters mean different
// things ("a" is lower-case am/pm, "hh" switches to 12 hours only next to an AP marker), so the
// patterns are interpreted here rather than handed to QDateTime::toString.
//
// Supported letters: y (yy = two-digit year), M (M/MM number, MMM short name, MMMM long name),
// d, E (E to EEE short weekday, EEEE long), H (0-23), k (1-24), h (1-12), K (0-11), m, s,
// S (fraction of a second), a (AM/PM marker). Text between single quotes is literal, '' is a
// quote; every other character stands for itself. Digits are always ASCII.
namespace DatePattern {

// English (United States): the locale of the markers and names unless a caller picks another.
QLocale defaultLocale();

// The locale of an interface language code ("de", "fr", ...) when Qt knows that language,
// otherwise defaultLocale().
QLocale localeForLanguage(const QString &code);

// Formats the fields of `moment` as they read in the moment's own time zone.
QString format(const QDateTime &moment, QStringView pattern, const QLocale &locale = defaultLocale());
QString format(const QDate &date, QStringView pattern, const QLocale &locale = defaultLocale());

// Reads `text` with `pattern`. The whole text must match; fields missing from the pattern
// default to 1970-01-01 00:00:00. With a 12-hour field (h or K) the AM/PM marker chooses the
// half of the day; with a 24-hour field the marker is read but does not change the hour.
// Returns nothing when the text does not match or names an impossible date or time.
std::optional<QDateTime> parse(QStringView text, QStringView pattern, Qt::TimeSpec spec = Qt::LocalTime,
                               const QLocale &locale = defaultLocale());

} // namespace DatePattern
