#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

// Broken answers on purpose, so the player's failure paths can be seen and tested.
// A fault is "MODE" (every route) or "MODE:ROUTE"; ROUTE names a service endpoint
// ("playlist_information"), a player API action ("get_live_streams", "login" for the plain
// login), or a path prefix ("/movie/").
class Faults
{
public:
    // Stall: headers, then no body; Trickle: a byte of the body a second; Endless: a body that
    // never ends; Bomb: a gzip guide that inflates a thousand times; OpenComment: a guide whose
    // last comment is never closed.
    enum class Mode {
        Slow,
        ServerError,
        Garbage,
        Truncated,
        Hang,
        Stall,
        Trickle,
        Endless,
        Bomb,
        OpenComment
    };

    struct Fault
    {
        Mode mode{Mode::Slow};
        QString route{};
    };

    // How long a hang lasts at most, and how long "slow" delays an answer.
    static constexpr std::chrono::seconds hangLimit{30};
    static constexpr std::chrono::milliseconds slowDelay{3000};
    // What the bomb inflates to, and the text after an unclosed comment.
    static constexpr qsizetype bombSize{qsizetype(256) << 20};
    static constexpr qsizetype openCommentSize{qsizetype(8) << 20};

    static std::optional<Fault> parse(const QString &text);
    static QString modeNames();

    void add(const Fault &fault);
    void clear();
    // The first fault that applies to the request, if any.
    std::optional<Mode> match(const httplib::Request &request) const;

    // Answers the request broken as the mode says. Waiting modes end early when `stopping`
    // turns true. Returns false when the request should go on normally (after a delay).
    static bool apply(Mode mode, httplib::Response &response, const std::atomic<bool> &stopping);

private:
    static bool applies(const Fault &fault, const httplib::Request &request);

    mutable std::mutex m_mutex{};
    QVector<Fault> m_faults{};
};
