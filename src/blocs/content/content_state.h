#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/process_status.h"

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
