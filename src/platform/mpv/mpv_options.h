#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// How a new engine is configured. The defaults are the program's; tests and benchmarks turn on
// the silent/untimed switches, either here or through the environment (QEV_MPV_AO=null,
// QEV_MPV_UNTIMED=1, QEV_MPV_OPTIONS=name=value,...) so that players built deep inside the interface pick
// them up too.
struct MpvOptions
{
    // "libmpv" draws through a render context of a video item; "null" decodes without drawing
    // (engine-only tests and benchmarks).
    QByteArray videoOutput{"libmpv"};
    // Audio output driver; empty lets libmpv choose. "null" where there is no sound card.
    QByteArray audioOutput;
    // Decode and present as fast as possible instead of in real time (tests playing to the end).
    bool untimed{false};
    // Start-up tuning: short stream probing and low-latency demuxing for live streams.
    bool fastStart{true};
    // Extra options applied last, in order (experiments and the benchmark's baseline).
    QList<QPair<QByteArray, QByteArray>> extra;

    static MpvOptions fromEnvironment();

    friend bool operator==(const MpvOptions &, const MpvOptions &) = default;
};
