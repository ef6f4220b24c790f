#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/process_status.h"
#include "shared/utils/contents_type.h"

#include <QString>

#include <optional>

// The fields a change replaces; the omitted ones keep their values.
struct ContentChanges
{
    std::optional<CategoryList> movieCategories;
    std::optional<CategoryList> seriesCategories;
    std::optional<CategoryList> channelCategories;
    std::optional<ContentList> movies;
    std::optional<ContentList> series;
    std::optional<ChannelList> channels;
    std::optional<int> selectedChannelCategoryIndex;
    std::optional<int> selectedChannelIndex;
    std::optional<std::optional<ProgramList>> programs;
    std::optional<int> selectedProgramIndex;
};

// What one publication changed, so that a list shown from the state can reset only when its
// list was replaced and otherwise update just the rows whose marks changed.
struct ContentNotice
{
    enum List : quint8 {
        MovieCategories = 1,
        SeriesCategories = 2,
        ChannelCategories = 4,
        Movies = 8,
        Series = 16,
        Channels = 32,
    };

    quint8 replaced{0};                          // the lists (List bits) that are new lists
    ContentsType markedType{ContentsType::none}; // whose list `markedRows` are positions in
    QList<int> markedRows;                       // records whose liked/watched/progress changed
    bool allMarksChanged{false};                 // every record's marks changed (history cleared)

    bool replacedAny(quint8 lists) const { return (replaced & lists) != 0; }
    // The list bit of a catalogue kind (movie, series, channel); 0 for any other kind.
    static quint8 listOf(ContentsType type);
};

// The loaded catalogue, the live-channel selection and the guide of the selected channel.
struct ContentState
{
    ContentProcessStatus status{ContentProcessStatus::INIT};
    CategoryList movieCategories;
    CategoryList seriesCategories;
    CategoryList channelCategories;
    ContentList movies;
    ContentList series;
    ChannelList channels;
    int selectedChannelCategoryIndex{0};
    int selectedChannelIndex{0};
    std::optional<ProgramList> programs;
    int selectedProgramIndex{-1};

    ContentState copyWith(ContentProcessStatus newStatus, ContentChanges changes = {}) const;

    // Records are compared by identity; the guide and its index take no part.
    bool operator==(const ContentState &other) const;
    QString toString() const;
};
