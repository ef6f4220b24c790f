#pragma once

#include "models/channel_model.h"

#include <QString>

class Registry;

// What the guide's screens do with a programme or channel the user picked: the grid, the
// reminders' notices and the one search share them.
namespace GuideActions {

// An Xtream channel's archive length is not kept with it: the usual week is assumed.
constexpr int accountArchiveDays = 7;

// Whether a past programme of the channel that started at `start` is still in its catch-up
// archive at `now` (an M3U entry's catchup-days, else a week).
bool inArchive(const ChannelPtr &channel, qint64 start, qint64 now);

// The channel live in the channel player route.
void playLive(Registry &registry, const QString &channelId);
// A past programme of the channel from its archive, in the channel player route.
void playCatchUp(Registry &registry, const ChannelPtr &channel, qint64 start, qint64 stop, const QString &title);
// Sets or clears the reminder of a programme to come and says so in a notice; whether it is set.
bool toggleReminder(Registry &registry, const ChannelPtr &channel, qint64 start, qint64 stop, const QString &title);
// Schedules the recording of a programme on air or to come, or takes it off the schedule, and
// says so in a notice; whether it is now scheduled.
bool toggleRecording(Registry &registry, const ChannelPtr &channel, qint64 start, qint64 stop,
                     const QString &title);

} // namespace GuideActions
