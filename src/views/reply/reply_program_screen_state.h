#pragma once

#include "lists/program_list_model.h"
#include "models/channel_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

class ContentBloc;
class ContentRepository;
class QmlAppShell;
class UtilRepository;

// The programme screen of one archived channel: the days its guide covers, the programmes of
// the selected day (with the programme on air under every day), the keyboard map of the two
// columns, and playing a programme through the channel player in catch-up mode.
class ReplyProgramScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Set by the screen's route; the guide is requested once it is known.
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelChanged)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY channelChanged)
    Q_PROPERTY(QString channelIcon READ channelIcon NOTIFY channelChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // The days of the guide, "yyyy-MM-dd", in the order they first appear.
    Q_PROPERTY(QStringList days READ days NOTIFY daysChanged)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY selectedDayChanged)
    // The selected day's programmes.
    Q_PROPERTY(ProgramListModel *programs READ programs CONSTANT)
    // The content state's selected programme, -1 for none.
    Q_PROPERTY(int selectedProgram READ selectedProgram NOTIFY selectedProgramChanged)
    // Whether the programme column has the keyboard (else the day column).
    Q_PROPERTY(bool programColumn READ programColumn NOTIFY programColumnChanged)

public:
    static constexpr int focusDelayMs = 50;
    // Rows PageUp and PageDown move in either column.
    static constexpr int pageRows = 8;
    static constexpr auto unavailableMessage = "Unavailable to play the program";

    // What a key does in the two columns.
    struct KeyAction
    {
        enum Kind { None, Close, SelectDay, SelectProgram, Play };
        Kind kind{None};
        int index{-1};
        bool operator==(const KeyAction &) const = default;
    };
    // The keyboard map: `programColumn` tells which column is active; `selectedProgram` is -1
    // while none is selected. PageUp and PageDown move by a page within the active column.
    static KeyAction keyAction(int key, bool programColumn, int selectedDay, int dayCount,
                               int selectedProgram, int programCount);
    // The badge of a programme row: "live" on air, "archive" with an archive, "" otherwise.
    static QString badgeOf(bool onAir, bool hasArchive);
    // The weekday of a "yyyy-MM-dd" day in the language `code`, English when there is no
    // such locale; and its month and day ("MMM dd") in English.
    static QString weekdayName(const QString &day, const QString &code);
    static QString monthDay(const QString &day);

    explicit ReplyProgramScreenState(QObject *parent = nullptr);
    ~ReplyProgramScreenState() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString channelTitle() const { return m_channel ? m_channel->title() : QString(); }
    QString channelIcon() const { return m_channel ? m_channel->icon() : QString(); }
    bool loaded() const { return m_loaded; }
    QStringList days() const { return m_days; }
    int selectedDay() const { return m_selectedDay; }
    ProgramListModel *programs() { return &m_programs; }
    int selectedProgram() const;
    bool programColumn() const { return m_programColumn; }

    // Seconds since 1970-01-01 now; tests set their own clock.
    void setClock(std::function<qint64()> now);
    // Takes the guide's programmes in the server's order: builds the days and selects today's.
    void setGuide(const ProgramList &programs);

    Q_INVOKABLE QString weekday(const QString &day) const;
    Q_INVOKABLE QString monthAndDay(const QString &day) const { return monthDay(day); }
    // The programme row's start time in the user's clock format and its badge.
    Q_INVOKABLE QString startTime(int row) const;
    Q_INVOKABLE QString badgeAt(int row) const;

    Q_INVOKABLE void selectDay(int index);
    Q_INVOKABLE void selectProgram(int index);
    // Plays the programme at `row` of the day, or says that it has no archive.
    Q_INVOKABLE void clickProgram(int row);
    // A key-down event; returns whether the key was taken.
    Q_INVOKABLE bool keyPressed(int key);

signals:
    void channelChanged();
    void loadedChanged();
    void daysChanged();
    void selectedDayChanged();
    void selectedProgramChanged();
    void programColumnChanged();
    // Give the keyboard focus to a day row or a programme row (after the short focus delay).
    void dayFocusRequested(int index);
    void programFocusRequested(int index);
    // Scroll the programme list to its top; scroll the day list so that `index` is at its top.
    void programsScrollToTop();
    void daysScrollTo(int index);

private:
    QCoro::Task<> loadProgram();
    ProgramList dayPrograms() const;
    void setProgramColumn(bool active);
    QCoro::Task<> play(int row);

    QmlAppShell &m_shell;
    UtilRepository &m_util;
    ContentBloc &m_contentBloc;
    ContentRepository &m_repository;
    QString m_channelId;
    ChannelPtr m_channel;
    ProgramListModel m_programs;
    QStringList m_days;
    int m_selectedDay{0};
    bool m_programColumn{false};
    bool m_loaded{false};
    bool m_requested{false};
    std::function<qint64()> m_now;
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
