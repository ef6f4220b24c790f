/*
 * The event records that ContentBloc's handlers take, each holding only the arguments of one
 * request, with defaults for a request that leaves a field out; the two empty records stand for
 * requests that carry nothing.
 */
#pragma once

#include "models/channel_model.h"
#include "shared/utils/contents_type.h"

#include <QString>

struct LoadContents
{
    QString m3uUrl; // empty: the selected Xtream Codes account
};

struct LikedContent
{
    ContentsType contentsType{ContentsType::none};
    QString id;
    bool liked{false};
};

struct WatchedContent
{
    ContentsType contentsType{ContentsType::none};
    QString id;
};

struct AddToContinueMovies
{
    QString id;
    double progress{0.0};
};

struct SelectChannel
{
    bool isCategory{false};
    int index{0};
};

struct UpdatePrograms
{
    ProgramList programs;
};

struct SelectProgram
{
    int index{0};
};

struct ClearContentSearch
{};

struct ClearContents
{};

struct ClearLocalContent
{
    ContentsType contentsType{ContentsType::none};
};
