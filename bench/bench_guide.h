#pragma once

// Generated XMLTV guides and the process figures the guide benchmarks print.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>

#include <zlib.h>

#include <ctime>
#include <iterator>

namespace BenchGuide {

constexpr int programmesPerDay = 48;

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
inline qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sets the peak back to the present size, so the next peak is of what follows.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// This thread's processor time.
inline double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

inline QByteArray stamp(qint64 seconds)
{
    // Local offsets as real guides carry them: +0100 for every programme.
    return QDateTime::fromSecsSinceEpoch(seconds + 3600, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
           " +0100";
}

// Writes a guide gzip-compressed, a programme at a time, for the channels `ids` (each named
// "Channel <n> HD"), `days` of half-hour programmes from `from`; returns the XML size, or -1.
inline qint64 writeGuide(const QString &path, const QList<QByteArray> &ids, int days, qint64 from)
{

    gzFile out = gzopen(QFile::encodeName(path).constData(), "wb6");
    if (!out)
        return -1;
    gzbuffer(out, 1 << 18);
    qint64 size = 0;
    const auto put = [&](const QByteArray &text) {
        gzwrite(out, text.constData(), unsigned(text.size()));
        size += text.size();
    };
    // Titles and descriptions drawn from a vocabulary, so the file compresses about as much as
    // real guides do (several times, not tens of times).
    static const char *words[] = {
        "morning",  "news",     "report",   "match",    "film",    "kids",    "music",     "talk",
        "world",    "night",    "weather",  "garden",   "quiz",    "travel",  "history",   "science",
        "nature",   "city",     "family",   "drama",    "comedy",  "crime",   "island",    "kitchen",
        "market",   "river",    "mountain", "story",    "journey", "secret",  "summer",    "winter",
        "police",   "doctor",   "school",   "football", "tennis",  "racing",  "concert",   "classic",
        "animals",  "ocean",    "desert",   "forest",   "house",   "builder", "money",     "business",
        "politics", "election", "festival", "dance",    "cooking", "bakery",  "detective", "space",
        "planet",   "engine",   "railway",  "harbour",  "village", "castle",  "legend",    "mystery"};
    constexpr int wordCount = int(std::size(words));
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto phrase = [&](QByteArray &out, int count) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out += ' ';
            out += words[next() % wordCount];
        }
    };
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
        "<tv generator-info-name=\"bench\">\n");
    for (qsizetype c = 0; c < ids.size(); ++c) {
        const QByteArray &id = ids.at(c);
        put("  <channel id=\"" + id + "\">\n    <display-name lang=\"en\">Channel " + QByteArray::number(c) +
            " HD</display-name>\n    <icon src=\"http://logos.example/" + QByteArray::number(c) +
            ".png\"/>\n  </channel>\n");
    }
    QByteArray line;
    for (const QByteArray &id : ids) {
        for (int p = 0; p < days * programmesPerDay; ++p) {
            const qint64 start = from + qint64(p) * 1800;
            line = "  <programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + 1800) +
                   "\" channel=\"" + id + "\">\n    <title lang=\"en\">";
            phrase(line, 2 + int(next() % 3));
            line += " &amp; Co</title>\n    <desc lang=\"en\">";
            phrase(line, 10 + int(next() % 12));
            line += ".</desc>\n    <category lang=\"en\">";
            phrase(line, 1);
            line += "</category>\n  </programme>\n";
            put(line);
        }
    }
    put("</tv>\n");
    gzclose(out);
    return size;
}

} // namespace BenchGuide
