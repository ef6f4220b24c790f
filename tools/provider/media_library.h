#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The media the provider serves, made once with ffmpeg into a cache folder and then reused:
// a short live loop cut into MPEG-TS segments, a movie with two audio and two subtitle
// tracks, an episode and a catch-up recording. Generation runs on a thread of its own so the
// API answers at once; media requests wait for it.
class MediaLibrary
{
public:
    struct Segment
    {
        QByteArray data;
        double duration{0};
        QHash<int, qint64> firstPacket; // per PID: payload packets in the segments before this one
    };

    explicit MediaLibrary(QString cacheDir);
    ~MediaLibrary();

    void startPreparing();
    // Waits up to the given time; false when the media is not (yet) there.
    bool waitReady(std::chrono::milliseconds timeout) const;
    QString error() const;

    QByteArray movie() const { return m_movie; }
    QByteArray episode() const { return m_episode; }
    QByteArray archive() const { return m_archive; }

    // The live loop, seen as an endless sequence of segments numbered from the provider's
    // start: segment n of that sequence with its timestamps and continuity counters moved on
    // so it follows segment n - 1 seamlessly.
    double segmentDuration() const { return m_segmentDuration; }
    QByteArray liveSegment(qint64 sequence) const;
    // The sequence number on air now.
    qint64 liveSequence() const;
    // How many times as fast as the clock the live loop goes on air (1: a broadcast's pace). A
    // change carries on from the segment on air, so the numbers never go back.
    void setLiveRate(double rate);
    double liveRate() const;
    // Bytes a second of the live loop at its own pace (what a broadcast of it sends).
    double liveBytesPerSecond() const;

    static QString ffmpegVersionFolder() { return QStringLiteral("media-v2"); }

private:
    void prepare();
    bool generate(const QString &dir, QString &error) const;
    bool loadFrom(const QString &dir, QString &error);

    QString m_cacheDir{};
    std::thread m_worker{};
    std::atomic<bool> m_abort{false};
    mutable std::mutex m_mutex{};
    mutable std::condition_variable m_readyChanged{};
    bool m_finished{false};
    bool m_ready{false};
    QString m_error{};

    QByteArray m_movie{};
    QByteArray m_episode{};
    QByteArray m_archive{};
    QVector<Segment> m_segments{};
    QHash<int, qint64> m_loopPackets{};
    qint64 m_loopTicks{0};
    double m_segmentDuration{2.56};
    std::chrono::steady_clock::time_point m_epoch{std::chrono::steady_clock::now()};
    // The live clock: loop seconds on air at m_epoch, going on at m_liveRate from there.
    double m_liveSecondsAtEpoch{0};
    double m_liveRate{1};
};
