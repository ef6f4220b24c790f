#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"
#include "search/catalogue_search.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Registry;
struct ContentState;
class SearchScreenState;

// A programme of the guide found by its title, with the playlist channel that shows it.
struct ProgrammeHit
{
    ChannelPtr channel;
    qint64 start{0};
    qint64 stop{0};
    QString title;
    int kind{0}; // SearchScreenState::Kind: OnAir, Later or Archived
};

// The rows of the results: a header per group with its count, the group's first rows (all of
// them once opened) and a "more" row while it is closed. Rows are kinds and positions; their
// texts are read from the records when drawn.
class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search screen owns its results")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, GroupRole, TitleRole, DetailRole, IconRole, CountRole };
    Q_ENUM(Role)

    explicit SearchResultsModel(SearchScreenState &state);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    friend class SearchScreenState;
    struct Row
    {
        int kind{0}; // SearchScreenState::RowKind
        int group{0};
        int position{0}; // in the group's matches
    };
    void setRows(std::vector<Row> rows);

    SearchScreenState &m_state;
    std::vector<Row> m_rows;
};

// The one search: channels, movies, series and the guide's programmes of the playlist loaded,
// found as the user types. The matching runs on a thread of its own, a search at a time; a
// search overtaken by a newer text is never shown. Hidden categories stay out, and those for
// adults until the PIN was entered in this session. Enter opens a result: a channel plays, a film
// or series opens its page, a programme on air plays its channel, a past one with catch-up plays
// from the archive, one to come sets a reminder.
class SearchScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(SearchResultsModel *results READ results CONSTANT)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(int currentRow READ currentRow WRITE setCurrentRow NOTIFY currentRowChanged)
    // Counts per group: channels, movies, series, programmes.
    Q_PROPERTY(QList<int> counts READ counts NOTIFY resultsChanged)

public:
    enum Group { Channels = 0, Movies, Series, Programmes, GroupCount };
    Q_ENUM(Group)
    enum RowKind { HeaderRow = 0, ItemRow, MoreRow };
    Q_ENUM(RowKind)
    enum Kind { OnAir = 1, Later, Archived };
    Q_ENUM(Kind)

    // Rows a closed group shows.
    static constexpr int firstRows = 5;
    // Programmes looked for: the earliest of those on air or to come, and of the past ones.
    static constexpr int programmeLimit = 40;

    // What is searched: the lists as they are now, the scope, and the guide.
    struct Source
    {
        ChannelList channels;
        ContentList movies;
        ContentList series;
        CatalogueSearch::Scope scope;
        QString guidePath; // empty: no programmes
        QString guideKey;
        qint64 now{0};
    };
    using SourceOf = std::function<Source()>;

    explicit SearchScreenState(QObject *parent = nullptr);
    SearchScreenState(Registry &registry, QObject *parent = nullptr);
    ~SearchScreenState() override;

    void setSource(SourceOf source) { m_sourceOf = std::move(source); }
    // What the user may see of the catalogue: hidden categories out, and those for adults
    // until the PIN was entered.
    static CatalogueSearch::Scope scopeOf(Registry &registry, const ContentState &state);

    QString text() const { return m_text; }
    void setText(const QString &text);
    SearchResultsModel *results() { return &m_results; }
    bool searching() const { return m_searching; }
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);
    QList<int> counts() const;

    // Up and Down move through the result rows (headers skipped); whether taken.
    Q_INVOKABLE bool keyPressed(int key);
    // Enter or a click on a row: opens the result, or the rest of the group on a "more" row.
    Q_INVOKABLE void activate(int row);

    // The matches of the last search shown.
    const CatalogueSearch::Matches &matches() const { return *m_matches; }
    const QList<ProgrammeHit> &programmes() const { return m_programmes; }
    const Source &shownSource() const { return m_shown; }
    // Runs one search where it is called (the worker's work; also for the benchmark).
    // The folded titles of the channels, movies and series, made by the first search of a list
    // and kept while the screen is open.
    using Folded = std::array<std::shared_ptr<const CatalogueSearch::FoldedTitles>, 3>;
    struct Outcome
    {
        quint64 serial{0};
        QStringList words;
        std::shared_ptr<const CatalogueSearch::Matches> matches; // null when nothing was looked for
        QList<ProgrammeHit> programmes;
        Folded folded;
    };
    static Outcome run(const Source &source, const QString &text, const QStringList &previousWords,
                       const CatalogueSearch::Matches *previous, const Folded &folded = {});

signals:
    void textChanged();
    void searchingChanged();
    void currentRowChanged();
    void resultsChanged();
    // Play a channel, live (the screen opens the channel player).
    void playChannel(const QString &channelId);
    // A film or series page.
    void openContent(int group, int position);
    // A search ran to its end and is shown (tests wait on it).
    void shown(const QString &text);

private:
    friend class SearchResultsModel;
    static QList<ProgrammeHit> findProgrammes(const Source &source, const QString &text, const QStringList &words);
    void start();
    void finished(const Outcome &outcome);
    void rebuildRows();
    int groupSize(int group) const;
    QString detailOf(int group, int position) const;
    void openProgramme(const ProgrammeHit &hit);

    Registry *m_registry{nullptr};
    SourceOf m_sourceOf;
    SearchResultsModel m_results;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<quint64>> m_latest{std::make_shared<std::atomic<quint64>>(0)};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};

    QString m_text;
    bool m_searching{false};
    int m_currentRow{-1};
    // The search shown: its source, words and matches, and the groups opened whole.
    Source m_shown;
    QStringList m_words;
    std::shared_ptr<const CatalogueSearch::Matches> m_matches{std::make_shared<const CatalogueSearch::Matches>()};
    QList<ProgrammeHit> m_programmes;
    Folded m_folded;
    bool m_opened[GroupCount]{};
};
