#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cmath>
#include <optional>

// Numbers and clock texts as panels send them, read without trusting their range.
namespace PanelValues {

// The whole number a JSON double holds, or nothing when it is fractional, NaN, infinite or
// outside qint64 (casting such a double is undefined).
inline std::optional<qint64> wholeNumber(double number)
{
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(number) || number != std::floor(number) || number < -limit || number >= limit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Reads "yyyy-MM-dd HH:mm:ss" as a wall-clock time in the local zone. A time the zone skips (the
// hour left out when clocks go forward) is read with the offset in force just before the change,
// so 02:30 in a gap from 02:00 to 03:00 is 03:30: the moment a clock not yet put forward shows it.
inline std::optional<QDateTime> readLocalWallClock(const QString &text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(space), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(space + 1), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment(date, time);
    if (moment.isValid() && moment.date() == date && moment.time() == time)
        return moment;
    // In a gap: the offset a day earlier is the one before the change (changes are months apart).
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const int before = QDateTime::fromMSecsSinceEpoch(wall - 86400000).offsetFromUtc();
    const QDateTime resolved = QDateTime::fromMSecsSinceEpoch(wall - qint64(before) * 1000);
    if (!resolved.isValid())
        return std::nullopt;
    return resolved;
}

} // namespace PanelValues
