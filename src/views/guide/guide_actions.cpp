/*
 * Free functions behind the program guide's actions: playing a channel live, playing a past
 * programme from its archive, and toggling a reminder or a scheduled recording. Each looks up its
 * service in the registry and first checks that the service is registered, so a call with a
 * missing service does nothing or returns false. Catch-up playback hands the player a single built
 * programme: it is given to the content state, selected at index 0, and the channel player is
 * opened with that same index.
 */
#include "guide/guide_actions.h"

#include "app/qml_app_shell.h"
#include "blocs/content/content_bloc.h"
#include "repositories/content/m3u_catchup.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/util/reminder_book.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace GuideActions {

bool inArchive(const ChannelPtr &channel, qint64 start, qint64 now)
{
    if (!channel || !channel->tvArchived)
        return false;
    const M3uEntry *entry = channel->entry();
    // The archive depth comes from the channel's own playlist catch-up entry when it has one, else
    // from the account-wide default.
    const int days = entry ? M3uCatchUp::of(*entry).days : accountArchiveDays;
    // Times are in seconds: with 3 days and now = 1,000,000 the window starts at 1,000,000 -
    // 259,200 = 740,800, so only programmes starting at or after that are playable.
    return start >= now - qint64(days) * 24 * 3600;
}

void playLive(Registry &registry, const QString &channelId)
{
    if (!registry.isRegistered<QmlAppShell>())
        return;
    registry.get<QmlAppShell>().open(
        QmlAppShell::ChannelPlayer,
        {{u"kind"_s, contentsTypeName(ContentsType::channel)}, {u"channelId"_s, channelId}},
        std::function<void()>());
}

void playCatchUp(Registry &registry, const ChannelPtr &channel, qint64 start, qint64 stop, const QString &title)
{
    if (!channel)
        return;
    ProgramModel program;
    program.startTimestamp = QString::number(start);
    program.stopTimestamp = QString::number(stop);
    // The id is the channel id, a dash, and the start timestamp.
    program.id = channel->id() + u'-' + program.startTimestamp;
    // The player reads titles in Base64, as an Xtream guide delivers them.
    program.title = QString::fromLatin1(title.toUtf8().toBase64());
    program.hasArchive = true;
    ContentBloc &contents = registry.get<ContentBloc>();
    // The content state is updated even when no shell is registered to open the player.
    contents.updatePrograms({program});
    // Index 0 here must match the programIndex passed to the player below.
    contents.selectProgram(0);
    if (!registry.isRegistered<QmlAppShell>())
        return;
    registry.get<QmlAppShell>().open(QmlAppShell::ChannelPlayer,
                                     {{u"kind"_s, contentsTypeName(ContentsType::program)},
                                      {u"channelId"_s, channel->id()},
                                      {u"programIndex"_s, 0}},
                                     std::function<void()>());
}

bool toggleReminder(Registry &registry, const ChannelPtr &channel, qint64 start, qint64 stop, const QString &title)
{
    if (!channel || !registry.isRegistered<ReminderBook>())
        return false;
    const bool set =
        registry.get<ReminderBook>().toggle(Reminder{channel->id(), channel->numberedTitle(), title, start, stop});
    // The toast reports the outcome of the toggle, so it must come after it.
    if (registry.isRegistered<UtilRepository>()) {
        const QString time = QDateTime::fromSecsSinceEpoch(start).toString(u"HH:mm"_s);
        registry.get<UtilRepository>().showToast(
            set ? u"Reminder set: %1 at %2"_s.arg(title, time) : u"Reminder removed"_s, 500);
    }
    return set;
}

bool toggleRecording(Registry &registry, const ChannelPtr &channel, qint64 start, qint64 stop,
                     const QString &title)
{
    if (!channel || !registry.isRegistered<RecordingSchedule>())
        return false;
    const RecordingSchedule::Toggle done = registry.get<RecordingSchedule>().toggle(
        ScheduledRecording{channel->id(), channel->numberedTitle(), title, start, stop});
    if (registry.isRegistered<UtilRepository>()) {
        // Neither added nor removed means the programme has already ended.
        const QString message =
            done == RecordingSchedule::Toggle::added
                ? u"Recording scheduled: %1 (the app records only while it runs)"_s.arg(title)
            : done == RecordingSchedule::Toggle::removed
                ? u"Recording no longer scheduled: %1"_s.arg(title)
                : u"%1 has ended and cannot be recorded"_s.arg(title);
        registry.get<UtilRepository>().showToast(message, 640);
    }
    // True only when the toggle scheduled a recording.
    return done == RecordingSchedule::Toggle::added;
}

} // namespace GuideActions
