#pragma once

#include "models/record_texts.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// One programme of a channel's guide. Xtream guides deliver the title in Base64; it is kept
// as delivered and decoded for display.
struct ProgramModel
{
    QString id;
    QString title;
    QString startTimestamp; // seconds since 1970-01-01, decimal text
    QString stopTimestamp;
    bool hasArchive{false};

    static ProgramModel fromJson(const QJsonObject &json);
};

using ProgramList = QList<ProgramModel>;

// A live channel. Held through ChannelPtr so that state copies share the record and the flags
// can be changed in place.
class ChannelModel
{
public:
    struct Texts
    {
        QString id;
        QString title;
        QString icon;
        QString number;
        QString extension;
        QString categoryId;
        QString m3uUrl;
        QString epgChannelId; // the channel's id in programme guides

        static constexpr std::array fields{&Texts::id,     &Texts::title,       &Texts::icon,
                                           &Texts::number, &Texts::extension,   &Texts::categoryId,
                                           &Texts::m3uUrl, &Texts::epgChannelId};
        // Kept in one block of UTF-8 by records read from a list (see KeptTexts).
        static constexpr std::array packed{&Texts::id, &Texts::icon, &Texts::number, &Texts::m3uUrl,
                                           &Texts::epgChannelId};

        static Texts fromEntry(const M3uEntry &entry);
    };

    ChannelModel() = default;
    explicit ChannelModel(Texts texts) : m_texts(std::move(texts)) {}
    // Texts kept beside the record (makeRecord).
    explicit ChannelModel(const KeptTexts<Texts> *kept) : m_texts(kept) {}
    explicit ChannelModel(const M3uEntry &entry) : m_texts(entry) {}

    QString id() const;
    QString title() const;
    QString icon() const;
    QString number() const;
    // "number. title" as lists and bars show a channel; the title alone when it has no number
    // (a playlist's channels have none).
    QString numberedTitle() const;
    QString extension() const;
    QString categoryId() const;
    QString m3uUrl() const;
    // The id that programme guides know the channel by (an M3U entry's tvg-id), or empty.
    QString epgChannelId() const;
    const M3uEntry *entry() const { return m_texts.entry(); }

    // Set at run time by the live channels screen: up to ten programmes from the one on air.
    std::optional<ProgramList> programs;
    std::shared_ptr<ProgramModel> currentProgram;
    bool tvArchived{false};
    bool liked{false};
    bool watched{false};

    static ChannelModel fromJson(const QJsonObject &json);

private:
    RecordTexts<Texts> m_texts;
};

using ChannelPtr = std::shared_ptr<ChannelModel>;
using ChannelList = QList<ChannelPtr>;
