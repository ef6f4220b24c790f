#pragma once

#include "lists/catalogue_lists.h"
#include "platform/mpv/mpv_player.h"
#include "repositories/content/xtream_client.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ContentBloc;
class QmlAppShell;
class RecordingSchedule;
class Registry;
class UtilRepository;
struct ContentNotice;
struct ContentState;

// The live channels screen: the shown categories and channels of the content state, the
// selected channel with its guide window, the favourite button, the switch between the lists
// and the full-window player, and the keyboard map (Escape, plus arrows, Enter, pages and
// channel numbers so that a keyboard or remote drives the whole screen); G asks for the TV guide
// grid. Right from the channels reaches the programme lines, where R schedules a recording.
//
// The selected channel stays selected across a category change although the new list may not
// show it; next and previous step from its row in the shown list, found by its id.
class ChannelsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CategoryListModel *categories READ categories CONSTANT)
    Q_PROPERTY(ChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int selectedCategoryIndex READ selectedCategoryIndex NOTIFY selectionChanged)
    Q_PROPERTY(int selectedChannelIndex READ selectedChannelIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedChannelId READ selectedChannelId NOTIFY selectionChanged)
    // "number. title" of the selected channel.
    Q_PROPERTY(QString selectedChannelText READ selectedChannelText NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedLiked READ selectedLiked NOTIFY selectionChanged)
    // The first four programmes of the window: {startTimestamp, stopTimestamp, title,
    // highlighted, recorded}; `recorded` when its recording is scheduled.
    Q_PROPERTY(QVariantList programmeLines READ programmeLines NOTIFY programmesChanged)
    Q_PROPERTY(int programmeCount READ programmeCount NOTIFY programmesChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool fullWindow READ fullWindow NOTIFY fullWindowChanged)
    Q_PROPERTY(bool listsShown READ listsShown NOTIFY fullWindowChanged)
    // The list holding the keyboard: -1 none (the search box), 0 categories, 1 channels, 2 the
    // programme lines.
    Q_PROPERTY(int focusRegion READ focusRegion NOTIFY keyboardChanged)
    Q_PROPERTY(int categoryFocusRow READ categoryFocusRow NOTIFY keyboardChanged)
    Q_PROPERTY(int channelFocusRow READ channelFocusRow NOTIFY keyboardChanged)
    Q_PROPERTY(int programmeFocusRow READ programmeFocusRow NOTIFY keyboardChanged)
    // Rows a page key moves; the screen sets it from its list heights.
    Q_PROPERTY(int pageRows READ pageRows WRITE setPageRows NOTIFY keyboardChanged)
    // The channel number being typed, shown while it is typed.
    Q_PROPERTY(QString typedNumber READ typedNumber NOTIFY typedNumberChanged)
    // The channel Next would play; after a Previous, the one Previous would play. Empty at the
    // end of the shown list.
    Q_PROPERTY(QString neighbourChannelId READ neighbourChannelId NOTIFY neighbourChanged)
    // The engine showing the selected channel: a channel change while it records asks first.
    Q_PROPERTY(MpvPlayer *player MEMBER m_player NOTIFY playerChanged)

public:
    enum Region { NoRegion = -1, CategoryRegion = 0, ChannelRegion = 1, ProgrammeRegion = 2 };
    Q_ENUM(Region)

    using GuideSource = std::function<QCoro::Task<std::optional<ProgramGuide>>(ChannelPtr)>;

    // Takes the content state, the guide and the dialogs from the interface's registry.
    explicit ChannelsScreenState(QObject *parent = nullptr);
    ChannelsScreenState(Registry &registry, QObject *parent = nullptr);
    ~ChannelsScreenState() override;

    // Where the guide of a channel comes from (the content repository unless a test says).
    void setGuideSource(GuideSource source) { m_guideSource = std::move(source); }
    // How long a typed channel number waits for more digits.
    void setNumberDelay(int milliseconds) { m_numberTimer.setInterval(milliseconds); }

    CategoryListModel *categories() { return m_lists.categories(); }
    ChannelListModel *channels() { return m_lists.channels(); }
    bool loading() const { return m_loading; }
    int selectedCategoryIndex() const { return m_selectedCategoryIndex; }
    int selectedChannelIndex() const { return m_selectedChannelIndex; }
    bool hasChannel() const { return bool(m_selected); }
    ChannelPtr selectedChannel() const { return m_selected; }
    QString selectedChannelId() const;
    QString selectedChannelText() const;
    bool selectedLiked() const { return m_selected && m_selected->liked; }
    const ProgramList &programmes() const { return m_programmes; }
    QVariantList programmeLines() const;
    int programmeCount() const { return int(m_programmes.size()); }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool fullWindow() const { return m_fullWindow; }
    bool listsShown() const { return m_listsShown; }
    int focusRegion() const { return m_focusRegion; }
    int categoryFocusRow() const { return m_categoryFocusRow; }
    int channelFocusRow() const { return m_channelFocusRow; }
    int programmeFocusRow() const { return m_programmeFocusRow; }
    int pageRows() const { return m_pageRows; }
    void setPageRows(int rows);
    QString typedNumber() const { return m_typedNumber; }
    QString neighbourChannelId() const;

    // A key-down event of the screen (list view or full window); whether it was taken.
    Q_INVOKABLE bool keyPressed(int key, const QString &text = {});
    // A click on a category row: behind the PIN when the category is for adults.
    Q_INVOKABLE void selectCategory(int row);
    // A click on a channel row. A click on the selected channel opens the full window; the
    // channel is compared by id, since the row may show another channel after a search.
    Q_INVOKABLE void selectChannel(int row);
    // A click on a programme line: the keyboard goes to it.
    Q_INVOKABLE void focusProgramme(int line);
    // R on the focused programme line: schedules its recording, or takes it off the schedule.
    Q_INVOKABLE void recordFocusedProgramme();
    // Next or previous channel of the shown list.
    Q_INVOKABLE void onSkip(bool next);
    Q_INVOKABLE void toggleFavorite();
    // Escape or the back button: leaves the screen while the lists are shown.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void showFullWindow();
    // Back from the full window; `scroll` puts the selected channel near the top of the list.
    Q_INVOKABLE void showLists(bool scroll = true);
    // A channel chosen in the full window's search.
    Q_INVOKABLE void pickChannel(const QString &id);
    Q_INVOKABLE void afterFirstLayout();
    // Plays the channel with the typed number in the shown list, if there is one.
    Q_INVOKABLE void commitNumber();

    // The guide window: from the programme on air, up to ten programmes; empty without one.
    static ProgramList programWindow(const ProgramGuide &guide);

signals:
    void loadingChanged();
    void selectionChanged();
    void programmesChanged();
    void searchTextChanged();
    void fullWindowChanged();
    void keyboardChanged();
    void typedNumberChanged();
    void neighbourChanged();
    // Scroll a list so that `row` is at its top, after `delayMs`, over `durationMs`.
    void scrollCategories(int row, int delayMs, int durationMs);
    void scrollChannels(int row, int delayMs, int durationMs);
    // The screen is done: the QML side leaves it.
    void closeRequested();
    // G: the TV guide grid over the shown channels.
    void guideRequested();
    void playerChanged();

private:
    void follow(const ContentState &state, const ContentNotice &notice);
    // Derives the shown lists from the content state.
    void derive();
    void changeCategory(int row);
    void choose(int row);
    // While the shown channel records, asks before `change` (which then runs once the
    // recording stopped); false when nothing records and the change may go on.
    bool askedToStopRecording(const std::function<void()> &change);
    void setSelected(const ChannelPtr &channel, int row);
    void clearGuide();
    QCoro::Task<> fetchGuide();
    void setFullWindow(bool fullWindow);
    void moveFocus(int region, int row);
    // The channel list's keyboard row, whichever list holds the keyboard.
    void setChannelFocusRow(int row);
    // The first shown channel, when none is selected yet.
    void selectFirstIfNone();
    // The selected channel's row in the shown list (-1 when it is not shown).
    int selectedRow() const;
    void activateFocused();
    void typeDigit(const QString &digit);
    void clearNumber();

    int shownProgrammeCount() const;

    Registry *m_registry{nullptr};
    RecordingSchedule *m_schedule{nullptr};
    ContentBloc &m_contents;
    UtilRepository &m_util;
    CatalogueLists m_lists;
    GuideSource m_guideSource;
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};

    bool m_loading{false};
    int m_selectedCategoryIndex{0};
    int m_selectedChannelIndex{0};
    ChannelPtr m_selected;
    ProgramList m_programmes;
    bool m_guideLoaded{false};
    QString m_searchText;
    bool m_fullWindow{false};
    bool m_listsShown{true};
    int m_focusRegion{NoRegion};
    int m_categoryFocusRow{-1};
    int m_channelFocusRow{-1};
    int m_programmeFocusRow{-1};
    int m_pageRows{10};
    QString m_typedNumber;
    QTimer m_numberTimer;
    // The last step went forward (Next), or back.
    bool m_steppedForward{true};
    QPointer<MpvPlayer> m_player;
};
