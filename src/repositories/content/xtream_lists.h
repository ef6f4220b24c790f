#pragma once

#include "repositories/content/xtream_client.h"

namespace XtreamClient {

// The list readers of one instruction set. Every set gives the same lists for the same reply.
struct ListReaders
{
    Parsed<CategoryList> (*categories)(const QByteArray &body);
    Parsed<ContentList> (*contents)(const QByteArray &body, ContentsType type, const HistoryMarks &marks);
    Parsed<ChannelList> (*channels)(const QByteArray &body, const HistoryMarks &marks);
};

// The fastest readers this processor runs.
const ListReaders &listReaders();
// The readers for any processor the build targets.
const ListReaders &baselineListReaders();
// The readers built for AVX2 processors, when they were built and this processor runs them;
// otherwise null.
const ListReaders *avx2ListReaders();

} // namespace XtreamClient
