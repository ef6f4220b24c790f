/*
 * Holds what a player shows as a kind plus a shared pointer to one record: a film or other
 * content, an episode, or a channel. Each constructor sets exactly one pointer, and a default item
 * sets none. Every accessor checks the content, then the episode, then the channel, and answers
 * with the first one present, or an empty value when there is none. contentsTypeFrom turns a
 * kind's name back into its kind.
 */
#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/series_model.h"
#include "platform/mpv/stream_headers.h"
#include "shared/utils/contents_type.h"

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The item a player shows, handed between the players, their control bars and the in-player
// search: a movie (kind movie), an episode (episod) or a channel (channel, and program for
// catch-up, where the channel is the item). Copies share the record.
class PlayedItem
{
    // As a gadget, QML reads these as value properties; they are CONSTANT because an item never
    // changes after it is built.
    Q_GADGET
    QML_VALUE_TYPE(playedItem)
    Q_PROPERTY(bool valid READ isValid CONSTANT)
    Q_PROPERTY(QString kind READ kindName CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QString number READ number CONSTANT)
    Q_PROPERTY(QString numberedTitle READ numberedTitle CONSTANT)
    Q_PROPERTY(bool liked READ liked CONSTANT)

public:
    PlayedItem() = default;
    // The caller gives the kind, so a content pointer can stand for a movie or any other kind it
    // names.
    PlayedItem(ContentsType kind, ContentPtr content) : m_kind(kind), m_content(std::move(content)) {}
    PlayedItem(EpisodPtr episod) : m_kind(ContentsType::episod), m_episod(std::move(episod)) {}
    // The kind tells a live channel apart from a catch-up programme, since both hold the channel.
    PlayedItem(ContentsType kind, ChannelPtr channel) : m_kind(kind), m_channel(std::move(channel)) {}

    // A default item is invalid: its kind is none and it has no record.
    bool isValid() const { return m_content || m_episod || m_channel; }
    ContentsType kind() const { return m_kind; }
    QString kindName() const { return contentsTypeName(m_kind); }
    const ContentPtr &content() const { return m_content; }
    const EpisodPtr &episod() const { return m_episod; }
    const ChannelPtr &channel() const { return m_channel; }

    QString id() const
    {
        return m_content   ? m_content->id()
               : m_episod  ? m_episod->id()
               : m_channel ? m_channel->id()
                           : QString();
    }
    QString title() const
    {
        return m_content   ? m_content->title()
               : m_episod  ? m_episod->title()
               : m_channel ? m_channel->title()
                           : QString();
    }
    QString icon() const
    {
        return m_content   ? m_content->icon()
               : m_episod  ? m_episod->icon()
               : m_channel ? m_channel->icon()
                           : QString();
    }
    QString number() const { return m_channel ? m_channel->number() : QString(); }
    // Only channels have numbers; any other record falls back to its plain title.
    QString numberedTitle() const { return m_channel ? m_channel->numberedTitle() : title(); }
    bool liked() const
    {
        return m_content   ? m_content->liked
               : m_episod  ? m_episod->liked
               : m_channel ? m_channel->liked
                           : false;
    }
    // A channel has no saved progress, so it gives 0, the same as an empty item.
    double progress() const { return m_content ? m_content->progress : m_episod ? m_episod->progress : 0.0; }
    QString extension() const
    {
        return m_content   ? m_content->extension()
               : m_episod  ? m_episod->extension()
               : m_channel ? m_channel->extension()
                           : QString();
    }
    QString m3uUrl() const
    {
        return m_content   ? m_content->m3uUrl()
               : m_episod  ? m_episod->m3uUrl()
               : m_channel ? m_channel->m3uUrl()
                           : QString();
    }

    // The request headers a playlist's item names for its stream; none for other records.
    StreamHeaders streamHeaders() const
    {
        // The record may have no playlist entry, and then no headers are sent.
        const M3uEntry *entry = m_content   ? m_content->entry()
                                : m_episod  ? m_episod->entry()
                                : m_channel ? m_channel->entry()
                                            : nullptr;
        return entry ? entry->streamHeaders() : StreamHeaders();
    }

    // Same record (not only the same id).
    friend bool operator==(const PlayedItem &a, const PlayedItem &b)
    {
        // Compares pointers, so two items loaded separately with the same id are not equal, and
        // setters that test equality still take the new one.
        return a.m_kind == b.m_kind && a.m_content == b.m_content && a.m_episod == b.m_episod &&
               a.m_channel == b.m_channel;
    }

private:
    ContentsType m_kind{ContentsType::none};
    ContentPtr m_content;
    EpisodPtr m_episod;
    ChannelPtr m_channel;
};

// Lets QVariant carry the item between QML and C++.
Q_DECLARE_METATYPE(PlayedItem)

// "movie", "episod", "channel", "program"...; none for anything else.
inline ContentsType contentsTypeFrom(const QString &name)
{
    // Matches each listed kind's name, so "program" gives ContentsType::program. A name that
    // matches none of them falls through to none.
    for (ContentsType type : {ContentsType::movie, ContentsType::episod, ContentsType::series,
                              ContentsType::channel, ContentsType::program, ContentsType::m3u})
        if (contentsTypeName(type) == name)
            return type;
    return ContentsType::none;
}
