/*
 * Checks a date-pattern formatter and parser, and a time format chosen from a setting, through Qt
 * Test's data-driven slots. Each *_data slot adds named rows of columns, and the slot of the same
 * name fetches them with QFETCH and compares. Formatting is checked with English names by default,
 * and in other languages through a locale looked up from a language code. Parsing is checked for
 * accepted texts, for the local time spec of its result, for round trips through format, for UTC
 * input, and for a list of texts it must refuse.
 */
#include "shared/utils/date_pattern.h"
#include "shared/utils/time_format.h"

#include <QtTest>

class DatePatternTest : public QObject
{
    Q_OBJECT
private slots:
    // Three moments: an afternoon hour, the hour after midnight and the hour after noon. This lets
    // the 12-hour rows see both points where the hour wraps: 14 becomes 02, 0 becomes 12 with AM,
    // and 12 stays 12 with PM.
    void formats_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QDateTime afternoon(QDate(2024, 5, 1), QTime(14, 15, 9));
        const QDateTime morning(QDate(2024, 1, 7), QTime(0, 15, 0));
        const QDateTime noon(QDate(2024, 12, 31), QTime(12, 5, 0));
        QTest::addRow("date") << afternoon << "yyyy-MM-dd"
                              << "2024-05-01";
        QTest::addRow("date and hour") << afternoon << "yyyy-MM-dd HH"
                                       << "2024-05-01 14";
        QTest::addRow("date and hour, early") << morning << "yyyy-MM-dd HH"
                                              << "2024-01-07 00";
        QTest::addRow("full stamp") << afternoon << "yyyy-MM-dd HH:mm:ss"
                                    << "2024-05-01 14:15:09";
        QTest::addRow("catch-up start") << afternoon << "yyyy-MM-dd:HH-mm"
                                        << "2024-05-01:14-15";
        // The marker a follows the hour of day even when HH prints that hour on the 24-hour clock,
        // so 14:15 reads 14:15 PM and 00:15 reads 00:15 AM.
        QTest::addRow("24-hour clock") << afternoon << "HH:mm a"
                                       << "14:15 PM";
        QTest::addRow("12-hour clock") << afternoon << "hh:mm a"
                                       << "02:15 PM";
        QTest::addRow("12-hour past midnight") << morning << "hh:mm a"
                                               << "12:15 AM";
        QTest::addRow("24-hour past midnight") << morning << "HH:mm a"
                                               << "00:15 AM";
        QTest::addRow("12-hour past noon") << noon << "hh:mm a"
                                           << "12:05 PM";
        // Day and month names come out in English when no locale is given; 2024-05-01 is a
        // Wednesday and 2024-01-07 a Sunday.
        QTest::addRow("weekday") << afternoon << "EEEE"
                                 << "Wednesday";
        QTest::addRow("short weekday") << morning << "EEE"
                                       << "Sun";
        QTest::addRow("month and day") << afternoon << "MMM dd"
                                       << "May 01";
        QTest::addRow("long month") << noon << "MMMM d"
                                    << "December 31";
        QTest::addRow("two-digit year") << afternoon << "yy"
                                        << "24";
        // Text between single quotes is copied as it stands, and two quotes in a row print one
        // quote character.
        QTest::addRow("quoted text") << afternoon << "'at' HH'h'"
                                     << "at 14h";
        QTest::addRow("escaped quote") << afternoon << "HH''mm"
                                       << "14'15";
    }
    // Runs once for each row of formats_data, with that row's moment, pattern and expected text
    // fetched by column name.
    void formats()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(DatePattern::format(moment, pattern), expected);
    }

    // The language code picks the locale that supplies the names; the code zz and an empty code
    // both end up with English names.
    void formatsInAnotherLanguage()
    {
        const QDate date(2024, 5, 1);
        QCOMPARE(DatePattern::format(date, u"EEEE", DatePattern::localeForLanguage(QStringLiteral("de"))),
                 QStringLiteral("Mittwoch"));
        // A code Qt does not know falls back to English.
        QCOMPARE(DatePattern::format(date, u"EEEE", DatePattern::localeForLanguage(QStringLiteral("zz"))),
                 QStringLiteral("Wednesday"));
        QCOMPARE(DatePattern::format(date, u"EEEE", DatePattern::localeForLanguage(QString())),
                 QStringLiteral("Wednesday"));
    }

    // An empty setting means the 12-hour clock. Only the exact text 24-hour selects HH, so 12-hour
    // and 24-HOUR both stay on 12 hours.
    void timeFormatFollowsSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::addRow("24-hour afternoon") << "24-hour" << QTime(14, 15) << "14:15 PM";
        QTest::addRow("12-hour afternoon") << "" << QTime(14, 15) << "02:15 PM";
        QTest::addRow("other setting") << "12-hour" << QTime(14, 15) << "02:15 PM";
        QTest::addRow("setting differs in case") << "24-HOUR" << QTime(14, 15) << "02:15 PM";
        QTest::addRow("12-hour after midnight") << "" << QTime(0, 15) << "12:15 AM";
        QTest::addRow("24-hour after midnight") << "24-hour" << QTime(0, 15) << "00:15 AM";
    }
    void timeFormatFollowsSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        // The date is fixed because only the time of day reaches the output.
        QCOMPARE(TimeFormat::forSetting(setting).format(QDateTime(QDate(2024, 5, 1), time)), expected);
    }

    // Patterns without a date part leave the date at 1970-01-01, and time parts the pattern lacks
    // are zero. The marker is matched in any case, as 12:15 pm shows. An HH hour is kept whatever
    // marker follows it, so 14:15 PM stays 14:15.
    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("expected");
        QTest::addRow("server clock")
            << "2024-05-01 14:15:09"
            << "yyyy-MM-dd HH:mm:ss" << QDateTime(QDate(2024, 5, 1), QTime(14, 15, 9));
        QTest::addRow("refresh stamp") << "2024-05-01 13"
                                       << "yyyy-MM-dd HH" << QDateTime(QDate(2024, 5, 1), QTime(13, 0));
        QTest::addRow("date only") << "2024-02-29"
                                   << "yyyy-MM-dd" << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
        QTest::addRow("catch-up start") << "2024-05-01:14-15"
                                        << "yyyy-MM-dd:HH-mm" << QDateTime(QDate(2024, 5, 1), QTime(14, 15));
        QTest::addRow("12-hour afternoon") << "02:15 PM"
                                           << "hh:mm a" << QDateTime(QDate(1970, 1, 1), QTime(14, 15));
        QTest::addRow("12-hour midnight") << "12:15 AM"
                                          << "hh:mm a" << QDateTime(QDate(1970, 1, 1), QTime(0, 15));
        QTest::addRow("12-hour noon") << "12:15 pm"
                                      << "hh:mm a" << QDateTime(QDate(1970, 1, 1), QTime(12, 15));
        QTest::addRow("24-hour keeps hour") << "14:15 PM"
                                            << "HH:mm a" << QDateTime(QDate(1970, 1, 1), QTime(14, 15));
        QTest::addRow("month name") << "May 01"
                                    << "MMM dd" << QDateTime(QDate(1970, 5, 1), QTime(0, 0));
    }
    // Besides matching the value, each parse must come back in local time when no time spec is
    // passed.
    void parses()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QDateTime, expected);
        const auto parsed = DatePattern::parse(text, pattern);
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, expected);
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    }

    // A moment late in the day, 23:59:58, must survive format, then parse, then format again, for
    // each pattern. Comparing texts rather than moments lets the hour-only pattern drop minutes
    // and seconds without failing.
    void parseRoundTripsFormat()
    {
        const QDateTime moment(QDate(2023, 11, 5), QTime(23, 59, 58));
        for (const char *pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd:HH-mm", "yyyy-MM-dd HH"}) {
            const QString text = DatePattern::format(moment, QString::fromLatin1(pattern));
            const auto parsed = DatePattern::parse(text, QString::fromLatin1(pattern));
            QVERIFY2(parsed.has_value(), pattern);
            QCOMPARE(DatePattern::format(*parsed, QString::fromLatin1(pattern)), text);
        }
    }

    // With Qt::UTC passed, the fields are read as UTC, so the seconds since the epoch do not
    // depend on the machine's time zone.
    void parsesInUtc()
    {
        const auto parsed = DatePattern::parse(u"2024-05-01 14:15:09", u"yyyy-MM-dd HH:mm:ss", Qt::UTC);
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->toSecsSinceEpoch(), qint64(1714572909));
    }

    // Each row must make parse return an empty optional. The rows cover leftover text, too few
    // fields, another separator, a field with too few digits, a month, day or hour out of range,
    // an hour of 13 on the 12-hour clock, a missing AM or PM marker, and letters where digits
    // belong.
    void refusesMalformedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addRow("empty") << ""
                               << "yyyy-MM-dd";
        QTest::addRow("trailing text") << "2024-05-01 13"
                                       << "yyyy-MM-dd";
        QTest::addRow("missing field") << "2024-05"
                                       << "yyyy-MM-dd";
        QTest::addRow("wrong separator") << "2024/05/01"
                                         << "yyyy-MM-dd";
        QTest::addRow("short field") << "2024-5-01"
                                     << "yyyy-MM-dd";
        QTest::addRow("month 13") << "2024-13-01"
                                  << "yyyy-MM-dd";
        QTest::addRow("february 30") << "2024-02-30"
                                     << "yyyy-MM-dd";
        QTest::addRow("hour 24") << "2024-05-01 24"
                                 << "yyyy-MM-dd HH";
        QTest::addRow("12-hour 13") << "13:00 PM"
                                    << "hh:mm a";
        QTest::addRow("no marker") << "02:15"
                                   << "hh:mm a";
        QTest::addRow("letters for digits") << "20x4-05-01"
                                            << "yyyy-MM-dd";
    }
    void refusesMalformedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QVERIFY(!DatePattern::parse(text, pattern).has_value());
    }
};

// Runs the slots without creating a GUI application object.
QTEST_GUILESS_MAIN(DatePatternTest)
#include "tst_util_date_pattern.moc"
