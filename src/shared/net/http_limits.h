#pragma once

#include <QtGlobal>

#include <chrono>

// What a server's reply may take before it is refused. Each time limit of zero turns that
// limit off.
struct HttpLimits
{
    // Less than this arriving within the stall time counts as a server that stopped sending.
    static constexpr qint64 progressBytes{1024};

    // Connecting and the first byte of the reply.
    std::chrono::milliseconds firstByte{15000};
    // Once the reply has begun: the longest time in which less than `progressBytes` arrive.
    std::chrono::milliseconds stall{60000};
    // The largest body of a list (a catalogue, a playlist, a guide) and of any other reply (a
    // login, details), counted as it arrives, handed on in pieces or, when compressed, inflated.
    qint64 listBytes{qint64(1) << 30};
    qint64 answerBytes{qint64(16) << 20};
};
