#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The home screen's selection, keyboard chains and open guard. The QML screen draws the seven
// buttons (0-4 tiles, 5 reload, 6 settings), forwards keys and hovers, and carries out what
// the signals ask.
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(bool openAllowed READ openAllowed NOTIFY openAllowedChanged)
    Q_PROPERTY(bool exitRequested READ exitRequested NOTIFY exitRequestedChanged)

public:
    static constexpr int buttonCount = 7;
    static constexpr int reloadIndex = 5;
    static constexpr int settingsIndex = 6;

    enum Screen { LiveTv = 0, Movies = 1, Replay = 2, Series = 3, Playlists = 4, Settings = 6 };
    Q_ENUM(Screen)

    explicit HomeScreenState(QObject *parent = nullptr);

    int focusedIndex() const { return m_focusedIndex; }
    bool openAllowed() const { return m_openAllowed; }
    bool exitRequested() const { return m_exitRequested; }

    // A key-down event; `keyboardFocusIndex` is the button holding the keyboard focus, or -1.
    // Returns whether the key was taken.
    Q_INVOKABLE bool keyPressed(int key, int keyboardFocusIndex);
    // The pointer moved onto a button.
    Q_INVOKABLE void hover(int index);
    // A click, or Enter on the focused button.
    Q_INVOKABLE void activate(int index);
    // The screen opened by activate() has left the stack.
    Q_INVOKABLE void screenClosed();
    // The exit question was answered (false also when it was dismissed).
    Q_INVOKABLE void exitAnswered(bool yes);

    // The target of an arrow move through the chains, or -1 when no chain gives one.
    static int chainTarget(const QList<QList<int>> &chains, int from, int step);
    static const QList<QList<int>> &verticalChains();
    static const QList<QList<int>> &horizontalChains();

    // "yyyy-MM-dd" of the account's expiry (epoch seconds, local time), or "Unlimited".
    Q_INVOKABLE static QString expiryDate(const QString &expiry);

signals:
    void focusedIndexChanged();
    void openAllowedChanged();
    void exitRequestedChanged();
    // Give the keyboard focus to button `index` (after the short focus delay).
    void focusRequested(int index);
    void openScreen(int screen);
    void reloadRequested();
    void exitDialogRequested();
    void exitNow();

private:
    void focusChange(int index);
    bool focusCheck(int keyboardFocusIndex);
    void arrow(const QList<QList<int>> &chains, int step, int keyboardFocusIndex);
    void setOpenAllowed(bool allowed);
    void setExitRequested(bool requested);

    int m_focusedIndex{-1};
    bool m_openAllowed{true};
    bool m_exitRequested{false};
};
