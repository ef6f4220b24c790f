#pragma once

#include "shared/utils/date_pattern.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// A clock-time formatter with one of the two user-selectable patterns.
class TimeFormat
{
public:
    static constexpr auto pattern24 = "HH:mm a";
    static constexpr auto pattern12 = "hh:mm a";

    explicit TimeFormat(QString pattern, QLocale locale = DatePattern::defaultLocale())
        : m_pattern(std::move(pattern)), m_locale(std::move(locale))
    {}

    // The pattern for a "time-format" setting: "24-hour" selects 24 hours, anything else 12.
    static TimeFormat forSetting(const QString &setting)
    {
        return TimeFormat(QString::fromLatin1(setting == QLatin1String("24-hour") ? pattern24 : pattern12));
    }

    const QString &pattern() const { return m_pattern; }
    QString format(const QDateTime &moment) const { return DatePattern::format(moment, m_pattern, m_locale); }

private:
    QString m_pattern;
    QLocale m_locale;
};
