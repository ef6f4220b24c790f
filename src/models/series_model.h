#pragma once

#include "models/record_texts.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <memory>

struct SeasonModel
{
    QString title;
    QString cover;
    QString number;

    static SeasonModel fromJson(const QJsonObject &json);
    static SeasonModel fromM3u(const QString &title, const QString &number)
    {
        return {title, QString(), number};
    }
};

using SeasonList = QList<SeasonModel>;

// One episode of a series. Held through EpisodPtr so that the flags and the progress can be
// changed in place by the episode state.
class EpisodModel
{
public:
    struct Texts
    {
        QString id;
        QString seriesId;
        QString title;
        QString icon;
        QString season;
        QString extension;
        QString m3uUrl;

        static constexpr std::array fields{&Texts::id,     &Texts::seriesId,  &Texts::title, &Texts::icon,
                                           &Texts::season, &Texts::extension, &Texts::m3uUrl};
        // Kept in one block of UTF-8 by records read from a list (see KeptTexts).
        static constexpr std::array packed{&Texts::id, &Texts::icon, &Texts::m3uUrl};

        static Texts fromEntry(const M3uEntry &entry);
    };

    EpisodModel() = default;
    explicit EpisodModel(Texts texts) : m_texts(std::move(texts)) {}
    // Texts kept beside the record (makeRecord).
    explicit EpisodModel(const KeptTexts<Texts> *kept) : m_texts(kept) {}
    explicit EpisodModel(const M3uEntry &entry) : m_texts(entry) {}

    QString id() const;
    QString seriesId() const;
    QString title() const;
    QString icon() const;
    QString season() const;
    QString extension() const;
    QString m3uUrl() const;
    const M3uEntry *entry() const { return m_texts.entry(); }

    double progress{0.0};
    bool liked{false};
    bool watched{false};

    static EpisodModel fromJson(const QJsonObject &json);

private:
    RecordTexts<Texts> m_texts;
};

using EpisodPtr = std::shared_ptr<EpisodModel>;
using EpisodList = QList<EpisodPtr>;
