#pragma once

#include "models/record_texts.h"
#include "models/series_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <memory>

// A movie or a series. Held through ContentPtr so that state copies share the record and
// liked/watched/progress can be changed in place.
class ContentModel
{
public:
    struct Texts
    {
        QString id;
        QString categoryId;
        QString title;
        QString icon;
        QString rating;    // 0 to 10 as text
        QString extension; // container of the movie's play address
        QString added;     // seconds since 1970-01-01 as text
        QString m3uUrl;
        QString trailer; // video code on the trailer site

        static constexpr std::array fields{&Texts::id,    &Texts::categoryId, &Texts::title,
                                           &Texts::icon,  &Texts::rating,     &Texts::extension,
                                           &Texts::added, &Texts::m3uUrl,     &Texts::trailer};
        // Kept in one block of UTF-8 by records read from a list (see KeptTexts).
        static constexpr std::array packed{&Texts::id, &Texts::icon, &Texts::added, &Texts::m3uUrl,
                                           &Texts::trailer};

        static Texts fromEntry(const M3uEntry &entry);
    };

    ContentModel() = default;
    explicit ContentModel(Texts texts) : m_texts(std::move(texts)) {}
    // Texts kept beside the record (makeRecord).
    explicit ContentModel(const KeptTexts<Texts> *kept) : m_texts(kept) {}
    // A movie or series of a playlist text (the entry's kind says which).
    explicit ContentModel(const M3uEntry &entry) : m_texts(entry) {}

    QString id() const;
    QString categoryId() const;
    QString title() const;
    QString icon() const;
    QString rating() const;
    QString extension() const;
    QString added() const;
    QString m3uUrl() const;
    QString trailer() const;
    // Where the record was read from, when it comes from a playlist text.
    const M3uEntry *entry() const { return m_texts.entry(); }

    double progress{0.0};
    bool liked{false};
    bool watched{false};
    // Only series read from an M3U playlist carry these; empty otherwise.
    SeasonList seasons;
    EpisodList episods;

    static ContentModel fromJson(const QJsonObject &json);

private:
    RecordTexts<Texts> m_texts;
};

using ContentPtr = std::shared_ptr<ContentModel>;
using ContentList = QList<ContentPtr>;
