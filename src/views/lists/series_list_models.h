/*
 * Declares the season and episode list models over IndexedListModel. Each holds its own copy of
 * its list and rebuilds when given a new one. Each is kept current by follow, which reads an
 * EpisodsState and an EpisodsNotice.
 */
#pragma once

#include "lists/indexed_list_model.h"
#include "models/series_model.h"

#include <QtQml/qqmlregistration.h>

struct EpisodsState;
struct EpisodsNotice;

// The seasons of the open series.
class SeasonListModel : public IndexedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")

public:
    // Roles start above Qt::UserRole; roleNames gives their QML names, and Qt::DisplayRole also
    // returns the title.
    enum Role { TitleRole = Qt::UserRole + 1, NumberRole, CoverRole };
    Q_ENUM(Role)

    explicit SeasonListModel(QObject *parent = nullptr);

    void setSeasons(const SeasonList &seasons);
    // Copies the state's seasons only when the notice says they were replaced.
    void follow(const EpisodsState &state, const EpisodsNotice &notice);
    // A default-constructed season for a row outside the list.
    SeasonModel seasonAt(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    int sourceSize() const override { return int(m_seasons.size()); }
    void selectRows(std::vector<int> &rows) const override;

private:
    SeasonList m_seasons;
};

// The episodes of one season of the open series, in the order delivered.
class EpisodeListModel : public IndexedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")
    Q_PROPERTY(QString season READ season WRITE setSeason NOTIFY seasonChanged)

public:
    // WatchedRole and ProgressRole are the only roles re-signalled when an episode's marks change
    // in place.
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        IconRole,
        SeasonRole,
        WatchedRole,
        ProgressRole,
    };
    Q_ENUM(Role)

    explicit EpisodeListModel(QObject *parent = nullptr);

    void setEpisods(const EpisodList &episods);
    // A replaced episode list resets the model; otherwise the notice's marked positions get
    // dataChanged for watched and progress.
    void follow(const EpisodsState &state, const EpisodsNotice &notice);
    // The season number whose episodes are shown; an empty number shows none.
    QString season() const { return m_season; }
    void setSeason(const QString &season);
    // A null pointer for a row outside the shown rows.
    EpisodPtr episodAt(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void seasonChanged();

protected:
    int sourceSize() const override { return int(m_episods.size()); }
    void selectRows(std::vector<int> &rows) const override;

private:
    EpisodList m_episods;
    QString m_season;
};
