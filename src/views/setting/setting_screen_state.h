#pragma once

#include "app/qml_app_shell.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

class StorageRepository;
class UtilRepository;
class ContentBloc;

// What one PIN change check found: the message (word key and fallback) and the fields it
// outlines ("current", "new", "confirm"). An empty key means every check passed.
struct PinCheck
{
    QString key;
    QString fallback;
    QStringList invalid;
};

// The settings screen's seven tiles, their keyboard tables and the actions behind them: the
// PIN change, the account, the language, the three hide-category lists and clearing the
// stored data. The QML screen draws the tiles and the dialog contents.
class SettingScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(QString deviceAddress READ deviceAddress CONSTANT)
    Q_PROPERTY(QString deviceKey READ deviceKey CONSTANT)
    // The current language code.
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged)

public:
    static constexpr int tileCount = 7;
    static constexpr int clearCacheIndex = 6;
    // The longest the clearing may take before the program restarts through the splash anyway.
    static constexpr int clearLimitMs = 10000;

    explicit SettingScreenState(QObject *parent = nullptr);
    ~SettingScreenState() override;

    int focusedIndex() const { return m_focusedIndex; }
    QString deviceAddress() const;
    QString deviceKey() const;
    QString languageCode() const;

    // The tile an arrow key or Tab moves to from `from`, or -1 when there is none.
    static int keyTarget(int key, int from);
    // The PIN change checks in order; the first failure wins.
    static PinCheck checkPin(const QString &lockCode, const QString &current, const QString &newPin,
                             const QString &confirm);
    // The toast of a Clear Cache that could not clear everything.
    static QString clearFailedMessage()
    {
        return QStringLiteral("Some stored data could not be cleared; everything else was cleared");
    }
    // 50 per language plus 50, at most 500.
    Q_INVOKABLE static int languageDialogHeight(int count);

    // A key-down event; `keyboardFocusIndex` is the tile holding the keyboard focus, or -1.
    Q_INVOKABLE bool keyPressed(int key, int keyboardFocusIndex);
    // The pointer entered a tile: it takes the mark, unless a dialog is open.
    Q_INVOKABLE void hover(int index);
    // A click, or Enter on the focused tile: opens that tile's dialog.
    Q_INVOKABLE void activate(int index);
    // The screen has the keyboard again (a dialog closed): the mark and the keyboard go back to
    // the tile that opened the dialog.
    Q_INVOKABLE void keyboardBack();

    // "OK" of the PIN form. Returns the fields to outline (empty when the PIN was changed).
    Q_INVOKABLE QStringList changeLockCode(const QString &current, const QString &newPin,
                                           const QString &confirm);
    // The stored language records ("code", "name"), in stored order.
    Q_INVOKABLE QVariantList languages() const;
    Q_INVOKABLE void selectLanguage(const QString &code);
    // The categories of a kind (0 live, 1 movie, 2 series) without the pseudo-categories:
    // maps with "id" and "title".
    Q_INVOKABLE QVariantList lockCategories(int kind) const;
    // The hidden category ids of a kind (0 live, 1 movie, 2 series); each kind has its own.
    Q_INVOKABLE QStringList lockedIds(int kind) const;
    Q_INVOKABLE void saveLockedIds(int kind, const QStringList &ids);

signals:
    void focusedIndexChanged();
    void focusRequested(int index);
    void languageChanged();

private:
    void focusChange(int index);
    void openLanguages();
    void askClear();
    QCoro::Task<> clearData();

    QmlAppShell &m_shell;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    ContentBloc &m_contentBloc;
    int m_focusedIndex{-1};
    // The tile whose dialog is open, or -1.
    int m_dialogTile{-1};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
