#pragma once

#include "app/qml_app_shell.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class StorageRepository;
class UserBloc;

// The home screen's selection, keyboard chains, the screens its buttons open and the account
// expiry it shows. The QML screen draws the eight buttons (0-4 tiles, 5 reload, 6 settings,
// 7 recordings) and forwards keys and hovers; the shell's route guard keeps a double click from opening a
// screen twice.
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(bool exitRequested READ exitRequested NOTIFY exitRequestedChanged)
    // The screens of the five tiles, by tile index (the tile's kind).
    Q_PROPERTY(QList<int> tileScreens READ tileScreens CONSTANT)
    // The selected account's expiry as shown: "yyyy-MM-dd", or "Unlimited".
    Q_PROPERTY(QString expiryDate READ expiryDate NOTIFY expiryDateChanged)

public:
    static constexpr int buttonCount = 8;
    static constexpr int tileCount = 5;
    static constexpr int reloadIndex = 5;
    static constexpr int settingsIndex = 6;
    static constexpr int recordingsIndex = 7;

    // Takes the shell, the user state holder and the store from the interface's registry.
    explicit HomeScreenState(QObject *parent = nullptr);

    int focusedIndex() const { return m_focusedIndex; }
    bool exitRequested() const { return m_exitRequested; }
    QList<int> tileScreens() const;
    QString expiryDate() const { return m_expiryDate; }

    // The screen button `index` opens, or -1 for the reload button and out-of-range indexes.
    static int screenOf(int index);

    // A key-down event; `keyboardFocusIndex` is the button holding the keyboard focus, or -1.
    // Returns whether the key was taken.
    Q_INVOKABLE bool keyPressed(int key, int keyboardFocusIndex);
    // The pointer moved onto a button.
    Q_INVOKABLE void hover(int index);
    // A click, or Enter on the focused button.
    Q_INVOKABLE void activate(int index);
    // The exit question was answered (false also when it was dismissed).
    Q_INVOKABLE void exitAnswered(bool yes);

    // The target of an arrow move through the chains, or -1 when no chain gives one.
    static int chainTarget(const QList<QList<int>> &chains, int from, int step);
    static const QList<QList<int>> &verticalChains();
    static const QList<QList<int>> &horizontalChains();

    // "yyyy-MM-dd" of the account's expiry (epoch seconds, local time), or "Unlimited".
    static QString formatExpiry(const QString &expiry);

signals:
    void focusedIndexChanged();
    void exitRequestedChanged();
    void expiryDateChanged();
    // Give the keyboard focus to button `index` (after the short focus delay).
    void focusRequested(int index);
    void exitDialogRequested();
    void exitNow();

private:
    void focusChange(int index);
    bool focusCheck(int keyboardFocusIndex);
    void arrow(const QList<QList<int>> &chains, int step, int keyboardFocusIndex);
    void setExitRequested(bool requested);
    void setExpiry(const QString &expiry);

    QmlAppShell &m_shell;
    StorageRepository &m_storage;
    int m_focusedIndex{-1};
    bool m_exitRequested{false};
    QString m_expiryDate;
};
