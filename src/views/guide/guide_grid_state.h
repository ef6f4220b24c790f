#pragma once

#include "lists/channel_list_model.h"
#include "repositories/content/xmltv_guide.h"

#include <QHash>
#include <QIdentityProxyModel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ContentBloc;
class GuideGridState;
class QmlAppShell;
class Registry;
class RecordingSchedule;
class ReminderBook;
class UtilRepository;

// The grid's rows: the channels of a channel list, as they are, plus each row's programmes in
// the state's time window, asked of the guide only when a row is drawn.
class GuideRowsModel : public QIdentityProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The guide grid owns its rows")

public:
    // The blocks of a row: [{start, stop, title, kind, reminded, recorded}], `kind` a
    // GuideGridState::Kind, `recorded` whether its recording is scheduled.
    static constexpr int ProgrammesRole = ChannelListModel::ArchivedRole + 100;

    explicit GuideRowsModel(GuideGridState &grid);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Tells the views that the programmes of `first`..`last` are to be read again.
    void programmesChanged(int first, int last);

private:
    GuideGridState &m_grid;
};

// The TV guide grid over the live screen: the shown channels down, time across. It reads the
// stored guide (M3U header guides and the Xtream account's guide alike) a few rows and hours at a
// time: a row's programmes are looked up when the row is drawn and kept while the time window
// holds them. The keyboard moves a focus mark from programme to programme; Enter plays the
// channel (programme on air), plays a past programme from the archive, or sets a reminder; R
// schedules the recording of a programme on air or to come.
class GuideGridState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GuideRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    // The time at the grid's left edge (seconds since 1970, on a half hour) and the span shown.
    Q_PROPERTY(double viewStart READ viewStartValue NOTIFY viewChanged)
    // The day in view, as the header names it: the local day half an hour into the view (the
    // present's day when the grid opens, also between midnight and half past).
    Q_PROPERTY(QString dayText READ dayText NOTIFY viewChanged)
    Q_PROPERTY(int viewSpan READ viewSpan WRITE setViewSpan NOTIFY viewChanged)
    Q_PROPERTY(double now READ nowValue NOTIFY nowChanged)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY focusChanged)
    // The focused programme's start and stop; both 0 on a row with no programme there.
    Q_PROPERTY(double focusStart READ focusStartValue NOTIFY focusChanged)
    Q_PROPERTY(double focusStop READ focusStopValue NOTIFY focusChanged)
    Q_PROPERTY(QString focusTitle READ focusTitle NOTIFY focusChanged)
    // Follows the clock too: the focused programme comes on air, then ends.
    Q_PROPERTY(int focusKind READ focusKind NOTIFY focusKindChanged)
    Q_PROPERTY(int pageRows READ pageRows WRITE setPageRows NOTIFY pageRowsChanged)

public:
    enum Kind { NoInformation = 0, Past, Archived, OnAir, Coming };
    Q_ENUM(Kind)

    // Where the grid reads programmes: the guide store and the guide's number in it; the
    // content repository's for the playlist loaded unless a test says.
    struct Guide
    {
        const Xmltv::Store *store{nullptr};
        qint64 id{0};
    };
    using GuideSource = std::function<Guide()>;
    // A past programme from the archive; the content state and the channel player route unless
    // a test says.
    using CatchUp = std::function<void(const ChannelPtr &, const Xmltv::Store::Block &)>;

    static constexpr int halfHour = 1800;
    // Hours read on either side of the shown span, so that short moves read nothing.
    static constexpr int margin = 2 * 3600;

    explicit GuideGridState(QObject *parent = nullptr);
    GuideGridState(Registry &registry, QObject *parent = nullptr);
    ~GuideGridState() override;

    void setGuideSource(GuideSource source) { m_guideSource = std::move(source); }
    void setCatchUp(CatchUp catchUp) { m_catchUp = std::move(catchUp); }
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Follows the clock, and a guide stored anew (every 30 s while open).
    void tick();

    GuideRowsModel *rows() { return &m_rows; }
    bool isOpen() const { return m_open; }
    qint64 viewStart() const { return m_viewStart; }
    double viewStartValue() const { return double(m_viewStart); }
    QDate shownDay() const;
    QString dayText() const;
    int viewSpan() const { return m_viewSpan; }
    void setViewSpan(int seconds);
    qint64 now() const { return m_now; }
    double nowValue() const { return double(m_now); }
    int focusRow() const { return m_focusRow; }
    qint64 focusStart() const { return m_focus ? m_focus->start : 0; }
    double focusStartValue() const { return double(focusStart()); }
    double focusStopValue() const { return m_focus ? double(m_focus->stop) : 0.0; }
    QString focusTitle() const { return m_focus ? m_focus->title : QString(); }
    int focusKind() const;
    int pageRows() const { return m_pageRows; }
    void setPageRows(int rows);

    // Opens the grid over `channels` (the live screen's shown list) at the channel with
    // `channelId`, the programme on air in view and focused.
    Q_INVOKABLE void open(ChannelListModel *channels, const QString &channelId);
    Q_INVOKABLE void close();
    // A key of the grid (Qt key and modifiers); whether it was taken.
    Q_INVOKABLE bool keyPressed(int key, int modifiers = 0);
    // A click on a programme block (or the row's empty part, `start` 0): focus it, then do what
    // Enter does.
    Q_INVOKABLE void clickBlock(int row, double start);
    // A click on a row at `time`: on the programme running then, else on the row's empty part.
    Q_INVOKABLE void clickAt(int row, double time);
    // Moves the window by `halfHours` (the wheel with Shift).
    Q_INVOKABLE void scrollTime(int halfHours);
    // Home: back to the present.
    Q_INVOKABLE void goToNow();
    // Enter on the focused programme.
    Q_INVOKABLE void activate();
    // R on the focused programme: schedules its recording, or takes it off the schedule.
    Q_INVOKABLE void record();

    // The blocks of a row in the window read (cached while the window holds).
    const QList<Xmltv::Store::Block> &blocksOf(int row);
    QVariantList blockList(int row);
    Kind kindOf(const ChannelPtr &channel, const Xmltv::Store::Block &block) const;
    ChannelPtr channelAt(int row) const;
    // The first start and last stop of the guide, when it has programmes.
    std::optional<std::pair<qint64, qint64>> guideSpan() const { return m_span; }

signals:
    void openChanged();
    void viewChanged();
    void nowChanged();
    // The focus moved to another programme or row.
    void focusChanged();
    void focusKindChanged();
    void pageRowsChanged();
    // Play the channel in the full-window player (the live screen does it).
    void playRequested(const QString &channelId);

private:
    Guide guide() const;
    QString keyOf(const ChannelPtr &channel);
    void setView(qint64 start);
    // Focus the programme of `row` on air at `time`, else the first one starting within the
    // shown span after it, else nothing (the row's "No information").
    void focusAt(int row, qint64 time);
    void setFocus(int row, std::optional<Xmltv::Store::Block> block);
    // Brings the focused programme into view.
    void reveal();
    void stepProgramme(bool forward);
    void stepDay(bool forward);
    void forgetBlocks();
    void showToast(const QString &message);

    Registry *m_registry{nullptr};
    GuideRowsModel m_rows;
    GuideSource m_guideSource;
    CatchUp m_catchUp;
    std::function<qint64()> m_clock;
    QPointer<ChannelListModel> m_channels;
    ReminderBook *m_reminders{nullptr};
    RecordingSchedule *m_schedule{nullptr};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};

    bool m_open{false};
    Guide m_guide;
    std::optional<std::pair<qint64, qint64>> m_span;
    qint64 m_now{0};
    qint64 m_viewStart{0};
    int m_viewSpan{3 * 3600};
    int m_pageRows{8};
    // The window read: [m_readFrom, m_readTo).
    qint64 m_readFrom{0};
    qint64 m_readTo{0};
    QHash<int, QList<Xmltv::Store::Block>> m_blocks;
    QHash<QString, QString> m_keys; // channel id → the guide's channel id ("" when none)
    int m_focusRow{-1};
    std::optional<Xmltv::Store::Block> m_focus;
    // The time Up and Down look for on the neighbouring rows.
    qint64 m_anchor{0};
    QTimer m_clockTimer;
};
