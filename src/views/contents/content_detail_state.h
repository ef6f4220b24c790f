#pragma once

#include "app/qml_app_shell.h"
#include "lists/series_list_models.h"
#include "models/content_model.h"
#include "repositories/content/details_reply.h"
#include "shared/utils/contents_type.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

class ContentBloc;
class ContentRepository;
class EpisodsBloc;
class PlaylistRepository;
class UtilRepository;
struct EpisodsState;
struct EpisodsNotice;

// The detail screen of one movie or series: its details from the server, the buttons, and for
// a series the seasons and the episodes of the selected season; the keyboard map and the
// opening of the player screen. The QML screen draws and forwards keys, hovers and clicks.
class ContentDetailState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isMovie READ isMovie NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY detailsChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY likedChanged)
    Q_PROPERTY(QString poster READ poster NOTIFY detailsChanged)
    Q_PROPERTY(QString backdrop READ backdrop NOTIFY detailsChanged)
    Q_PROPERTY(QString trailer READ trailer NOTIFY detailsChanged)
    Q_PROPERTY(double rating READ rating NOTIFY itemChanged)
    Q_PROPERTY(QString plot READ plot NOTIFY detailsChanged)
    Q_PROPERTY(QString releaseDate READ releaseDate NOTIFY detailsChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY detailsChanged)
    Q_PROPERTY(QString director READ director NOTIFY detailsChanged)
    Q_PROPERTY(QString cast READ cast NOTIFY detailsChanged)
    Q_PROPERTY(SeasonListModel *seasons READ seasons CONSTANT)
    Q_PROPERTY(EpisodeListModel *episodes READ episodes CONSTANT)
    Q_PROPERTY(int selectedSeasonIndex READ selectedSeasonIndex NOTIFY selectedSeasonChanged)
    Q_PROPERTY(int selectedEpisodeIndex READ selectedEpisodeIndex NOTIFY selectedEpisodeChanged)
    // The keyboard's movie button: 0 watch, 1 trailer, 2 favourite; -1 none.
    Q_PROPERTY(int selectedButton READ selectedButton NOTIFY selectedButtonChanged)
    Q_PROPERTY(bool seasonsHaveFocus READ seasonsHaveFocus NOTIFY seasonsHaveFocusChanged)
    Q_PROPERTY(bool playerOpen READ playerOpen NOTIFY playerOpenChanged)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY likedChanged)

public:
    enum Button { WatchButton = 0, TrailerButton = 1, FavoriteButton = 2 };
    Q_ENUM(Button)

    explicit ContentDetailState(QObject *parent = nullptr);
    ~ContentDetailState() override;

    // Takes the screen's arguments and starts loading the details. `kind` is "movie" or
    // "series"; `item` holds a ContentPtr.
    Q_INVOKABLE void start(const QString &kind, const QVariant &item);
    void start(ContentsType kind, const ContentPtr &item);

    ContentPtr item() const { return m_item; }
    bool isMovie() const { return m_kind == ContentsType::movie; }
    QString title() const { return m_item ? m_item->title() : QString(); }
    bool loading() const { return m_loading; }
    bool liked() const { return m_liked; }
    QString poster() const { return m_poster; }
    QString backdrop() const { return m_backdrop; }
    QString trailer() const { return m_trailer; }
    double rating() const { return m_rating; }
    QString plot() const { return m_plot; }
    QString releaseDate() const { return m_releaseDate; }
    QString duration() const { return m_duration; }
    QString director() const { return m_director; }
    QString cast() const { return m_cast; }
    SeasonListModel *seasons() { return &m_seasons; }
    EpisodeListModel *episodes() { return &m_episodes; }
    int selectedSeasonIndex() const { return m_selectedSeason; }
    int selectedEpisodeIndex() const { return m_selectedEpisode; }
    int selectedButton() const { return m_selectedButton; }
    bool seasonsHaveFocus() const { return m_seasonsHaveFocus; }
    bool playerOpen() const { return m_playerOpen; }
    QString favoriteLabel() const;
    // The trailer's watch page on the trailer site.
    QUrl trailerUrl() const;

    // A rating text read as a number: "" and unreadable texts give 0.
    static double readRating(const QString &rating);

    Q_INVOKABLE bool keyPressed(int key);
    Q_INVOKABLE void watchMovie();
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void selectSeason(int index);
    // The mouse over episode row `row`; -1 when it left.
    Q_INVOKABLE void hoverEpisode(int row);
    Q_INVOKABLE void openEpisode(int row);
    Q_INVOKABLE void goBack();

signals:
    void itemChanged();
    void detailsChanged();
    void likedChanged();
    void selectedSeasonChanged();
    void selectedEpisodeChanged();
    void selectedButtonChanged();
    void seasonsHaveFocusChanged();
    void playerOpenChanged();
    // The episode list goes back to its first row.
    void episodesToTopRequested();
    void episodeShown(int row);

private:
    QCoro::Task<> loadDetails();
    void applyDetails(const DetailsReply &details);
    void episodsChanged(const EpisodsState &state, const EpisodsNotice &notice);
    void showSeason();
    // `show` scrolls the list to the row (keyboard moves only).
    void setSelectedEpisode(int row, bool show = true);
    void setSelectedButton(int button);
    void setPlayerOpen(bool open);
    void runButton(int button);
    bool movieKey(int key);
    bool seriesKey(int key);
    // The shown movie buttons in keyboard order.
    QList<int> shownButtons() const;

    QmlAppShell &m_shell;
    UtilRepository &m_util;
    ContentRepository &m_repository;
    PlaylistRepository &m_playlists;
    ContentBloc &m_contentBloc;
    EpisodsBloc &m_episodsBloc;
    QString m_trailerSite;
    ContentsType m_kind{ContentsType::movie};
    ContentPtr m_item;
    bool m_loading{true};
    bool m_liked{false};
    QString m_poster;
    QString m_backdrop;
    QString m_trailer;
    double m_rating{0.0};
    QString m_plot;
    QString m_releaseDate;
    QString m_duration;
    QString m_director;
    QString m_cast;
    SeasonListModel m_seasons;
    EpisodeListModel m_episodes;
    int m_selectedSeason{0};
    int m_selectedEpisode{-1};
    int m_selectedButton{-1};
    bool m_seasonsHaveFocus{true};
    bool m_playerOpen{false};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
