// Reading and writing programme-guide stamps: DatePattern against Qt's own format strings,
// which serve as the baseline measured in the same run.
#include "shared/utils/date_pattern.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

// Runs the work once and returns its wall-clock time in milliseconds.
template <typename Work> double millisecondsFor(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main()
{
    constexpr int count = 100000;
    QStringList stamps;
    stamps.reserve(count);
    // The stamps are half an hour apart in local time, so the last is 99999 * 1800 s (about 2083
    // days) after the start.
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i)
        stamps << start.addSecs(qint64(i) * 1800).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // DatePattern's results are added and Qt's subtracted, so the printed check is 0 when both
    // parse every stamp to the same instant. Printing it also keeps the loops from being optimised
    // away.
    qint64 sum = 0;
    const double ours = millisecondsFor([&] {
        for (const QString &stamp : stamps)
            sum += DatePattern::parse(stamp, u"yyyy-MM-dd HH:mm:ss")->toSecsSinceEpoch();
    });
    const double qt = millisecondsFor([&] {
        for (const QString &stamp : stamps)
            sum -= QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch();
    });
    std::printf(
        "parse %d stamps:  DatePattern %.1f ms, QDateTime::fromString %.1f ms, ratio %.2f (check %lld)\n",
        count, ours, qt, ours / qt, static_cast<long long>(sum));

    QDateTime moment = start;
    qsizetype length = 0;
    // Each iteration formats the moment i seconds later. The check adds DatePattern's lengths and
    // subtracts Qt's for "hh:mm AP", so it ends at 0 when every pair has the same length.
    const double oursFormat = millisecondsFor([&] {
        for (int i = 0; i < count; ++i)
            length += DatePattern::format(moment.addSecs(i), u"hh:mm a").size();
    });
    const double qtFormat = millisecondsFor([&] {
        for (int i = 0; i < count; ++i)
            length -= moment.addSecs(i).toString(QStringLiteral("hh:mm AP")).size();
    });
    std::printf(
        "format %d times: DatePattern %.1f ms, QDateTime::toString %.1f ms, ratio %.2f (check %lld)\n", count,
        oursFormat, qtFormat, oursFormat / qtFormat, static_cast<long long>(length));
    return 0;
}
