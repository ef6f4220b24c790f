/*
 * Builds each next EpisodsState from the current one and decides when two states are equal, which
 * is what StateHolder::publish uses to skip a publication that changes nothing.
 */
#include "blocs/episods/episods_state.h"

namespace {

// Two seasons count as the same when title, cover and number all match.
bool sameSeason(const SeasonModel &a, const SeasonModel &b)
{
    return a.title == b.title && a.cover == b.cover && a.number == b.number;
}

} // namespace

EpisodsState EpisodsState::copyWith(EpisodsProcessStatus newStatus, EpisodsChanges changes) const
{
    // Starts from a copy so every field left out of `changes` keeps its current value; an index
    // given as 0 or -1 still overwrites, since the optional tells set from unset.
    EpisodsState next = *this;
    next.status = newStatus;
    if (changes.seasons)
        next.seasons = std::move(*changes.seasons);
    if (changes.episods)
        next.episods = std::move(*changes.episods);
    if (changes.selectedSeasonIndex)
        next.selectedSeasonIndex = *changes.selectedSeasonIndex;
    if (changes.selectedEpisodIndex)
        next.selectedEpisodIndex = *changes.selectedEpisodIndex;
    return next;
}

bool EpisodsState::operator==(const EpisodsState &other) const
{
    // The four-iterator std::equal returns false when the season lists differ in length, so a
    // season added or removed always counts as a change.
    return status == other.status && episods == other.episods &&
           std::equal(seasons.cbegin(), seasons.cend(), other.seasons.cbegin(), other.seasons.cend(),
                      sameSeason);
}

QString EpisodsState::toString() const
{
    return QStringLiteral("state is {") + ::toString(status) + QStringLiteral("}");
}
