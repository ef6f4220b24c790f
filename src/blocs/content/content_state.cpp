/*
 * Implements ContentState's copy with changes, its equality and its log text, and maps a catalogue
 * kind to its ContentNotice list bit. copyWith starts from a full copy of the current state and
 * replaces only the fields a ContentChanges holds, so a caller names just what changed and every
 * other field keeps its value.
 */
#include "blocs/content/content_state.h"

ContentState ContentState::copyWith(ContentProcessStatus newStatus, ContentChanges changes) const
{
    ContentState next = *this;
    next.status = newStatus;
    // `changes` is taken by value, so its lists can be moved out instead of copied again.
    if (changes.movieCategories)
        next.movieCategories = std::move(*changes.movieCategories);
    if (changes.seriesCategories)
        next.seriesCategories = std::move(*changes.seriesCategories);
    if (changes.channelCategories)
        next.channelCategories = std::move(*changes.channelCategories);
    if (changes.movies)
        next.movies = std::move(*changes.movies);
    if (changes.series)
        next.series = std::move(*changes.series);
    if (changes.channels)
        next.channels = std::move(*changes.channels);
    if (changes.selectedChannelCategoryIndex)
        next.selectedChannelCategoryIndex = *changes.selectedChannelCategoryIndex;
    if (changes.selectedChannelIndex)
        next.selectedChannelIndex = *changes.selectedChannelIndex;
    // The doubled optional lets a change clear the guide: an engaged outer value holding an empty
    // inner one, such as programs = std::optional<ProgramList>{}, resets next.programs, while an
    // unset outer one keeps it.
    if (changes.programs)
        next.programs = std::move(*changes.programs);
    if (changes.selectedProgramIndex)
        next.selectedProgramIndex = *changes.selectedProgramIndex;
    return next;
}

bool ContentState::operator==(const ContentState &other) const
{
    // The guide and selectedProgramIndex are left out, so two states that differ only in the guide
    // compare equal.
    return status == other.status && movieCategories == other.movieCategories &&
           seriesCategories == other.seriesCategories && channelCategories == other.channelCategories &&
           movies == other.movies && series == other.series && channels == other.channels &&
           selectedChannelCategoryIndex == other.selectedChannelCategoryIndex &&
           selectedChannelIndex == other.selectedChannelIndex;
}

QString ContentState::toString() const
{
    return QStringLiteral("state is {") + ::toString(status) + QStringLiteral("}");
}

quint8 ContentNotice::listOf(ContentsType type)
{
    switch (type) {
    case ContentsType::movie:
        return Movies;
    case ContentsType::series:
        return Series;
    case ContentsType::channel:
        return Channels;
    default:
        // Episodes and any other kind give 0, for which replacedAny(0) is false, so no list is
        // taken as replaced.
        return 0;
    }
}
