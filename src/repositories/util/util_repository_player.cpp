/*
 * Player helpers: the subtitle size read from the core setting and the position text shown in the
 * control bar.
 */
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"

double UtilRepository::getSubtitleSize() const
{
    return subtitleSizeFrom(m_storage.getCoreData(QStringLiteral("subtitle-size")));
}

double UtilRepository::subtitleSizeFrom(const QString &stored)
{
    constexpr double defaultSize = 40.0;
    bool ok = false;
    // Trimming lets " 32 " read as 32; "0", "-5", "abc" or empty all give 40.
    const double size = stored.trimmed().toDouble(&ok);
    // A value that is not a positive number would leave the players without readable subtitles.
    return ok && size > 0 ? size : defaultSize;
}

QString UtilRepository::getTimeStrFromSeconds(qint64 seconds)
{
    // Example: 3725 seconds gives 1 hour, 2 minutes and 5 seconds, shown as "01 : 02 : 05"; 125
    // gives "02 : 05".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    QString out;
    if (hours >= 1)
        out = QStringLiteral("%1 : ").arg(hours, 2, 10, QLatin1Char('0'));
    return out +
           QStringLiteral("%1 : %2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}
