// The date pattern reader on arbitrary patterns and texts, in a few locales: whatever it
// returns is a valid moment, and formatting with any pattern never fails.
#include "fuzz_check.h"

#include "shared/utils/date_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    static const QLocale locales[] = {DatePattern::defaultLocale(), QLocale(QStringLiteral("de")),
                                      QLocale(QStringLiteral("ru")), QLocale(QStringLiteral("ar")),
                                      QLocale(QStringLiteral("ja"))};
    const uint8_t choice = input.byte();
    const QLocale &locale = locales[choice % std::size(locales)];
    const Qt::TimeSpec zone = choice & 0x80 ? Qt::UTC : Qt::LocalTime;

    // The pattern, then a line feed, then the text.
    const QString all = QString::fromUtf8(input.rest(), qsizetype(input.restSize()));
    const qsizetype feed = all.indexOf(QLatin1Char('\n'));
    const QStringView pattern = feed < 0 ? QStringView(all) : QStringView(all).left(feed);
    const QStringView text = feed < 0 ? QStringView() : QStringView(all).mid(feed + 1);

    const std::optional<QDateTime> moment = DatePattern::parse(text, pattern, zone, locale);
    if (moment) {
        FUZZ_REQUIRE(moment->isValid(), "a read moment is valid");
        FUZZ_REQUIRE(moment->timeSpec() == zone, "a read moment is in the asked zone");
        (void)DatePattern::format(*moment, pattern, locale);
    }
    if (pattern.size() < 4096) {
        const QDateTime fixed(QDate(2024, 2, 29), QTime(23, 59, 58, 999), Qt::UTC);
        (void)DatePattern::format(fixed, pattern, locale);
        (void)DatePattern::format(fixed.date(), pattern, locale);
    }
    return 0;
}
