/*
 * Maps each ContentsType to its lowercase name, which is the enumerator spelled exactly as
 * written.
 */
#pragma once

#include <QString>

// Which kind of catalogue item an operation is about.
enum class ContentsType { movie, episod, series, channel, program, none, m3u };

inline QString contentsTypeName(ContentsType type)
{
    switch (type) {
    case ContentsType::movie:
        return QStringLiteral("movie");
    case ContentsType::episod:
        return QStringLiteral("episod");
    case ContentsType::series:
        return QStringLiteral("series");
    case ContentsType::channel:
        return QStringLiteral("channel");
    case ContentsType::program:
        return QStringLiteral("program");
    case ContentsType::none:
        return QStringLiteral("none");
    case ContentsType::m3u:
        return QStringLiteral("m3u");
    }
    // Reached only for a value outside the enumerators, such as a cast integer, and gives an empty
    // string.
    return {};
}
