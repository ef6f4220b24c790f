#pragma once

#include "app/qml_app_shell.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

class StorageRepository;
class UtilRepository;
class PlaylistRepository;
class PlayListBloc;
class ContentBloc;

// The playlist screen's grid (the device's playlists, the highlight, the selected one), its
// keyboard map, switching, adding, deleting and reloading. The QML screen draws the grid and
// the dialogs and forwards keys, hovers and clicks.
class PlaylistScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One map per playlist, in list order: "id", "name", "selected" (the selected playlist).
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY playlistsChanged)
    // The highlighted grid item, or -1.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int columns READ columnCount CONSTANT)
    // The maker's playlist-management page.
    Q_PROPERTY(QString pageUrl READ pageUrl CONSTANT)
    Q_PROPERTY(QString deviceAddress READ deviceAddress CONSTANT)
    Q_PROPERTY(QString deviceKey READ deviceKey CONSTANT)

public:
    static constexpr int columns = 3;
    // The longest a switch keeps the screen open while the catalogue loads.
    static constexpr int switchLimitMs = 10000;

    explicit PlaylistScreenState(QObject *parent = nullptr);
    ~PlaylistScreenState() override;

    QVariantList playlists() const;
    int selectedIndex() const { return m_selectedIndex; }
    bool loading() const { return m_loading; }
    int columnCount() const { return columns; }
    QString pageUrl() const { return managementPageUrl(); }
    // The maker's playlist-management page: the configured site and "/mylist".
    static QString managementPageUrl();
    QString deviceAddress() const;
    QString deviceKey() const;

    // Where an arrow key or Tab moves the highlight from `selected` among `count` playlists,
    // or -1 when it does not move.
    static int keyTarget(int key, int selected, int count);
    // The address an add sends: the typed address for M3U; for Xtream Codes the typed address,
    // "/get.php?username=", the user name and "&password=" with the password, both
    // percent-encoded. A typed address without a scheme gets "http://"; one that still is no
    // http(s) address with a host gives an empty text (nothing to send).
    Q_INVOKABLE static QString playlistAddress(bool m3u, const QString &address, const QString &username,
                                               const QString &password);
    // The typed server or list address with "http://" added when it names no scheme, or an
    // empty text when it is no http(s) address with a host.
    static QString webAddress(const QString &typed);
    // What the user is told when the typed address cannot be used.
    static QString refusedAddressMessage();
    // The fields of the add form left empty: "title", "address", and for Xtream Codes also
    // "username" and "password".
    Q_INVOKABLE static QStringList missingFields(bool m3u, const QString &title, const QString &address,
                                                 const QString &username, const QString &password);

    // A key-down event; returns whether the key was taken. Enter switches to the highlighted
    // playlist, as a click does.
    Q_INVOKABLE bool keyPressed(int key);
    // A click on grid item `index`: highlights it and switches to it unless it is already
    // selected. (The pointer passing over an item changes its look only.)
    Q_INVOKABLE void activate(int index);
    // The catalogue of the selected playlist emptied, then everything loaded through the splash.
    Q_INVOKABLE void reload();
    // Asks whether to delete the highlighted playlist, naming it; Yes deletes that playlist,
    // wherever the highlight is by then. With nothing highlighted a toast says to choose one.
    Q_INVOKABLE void askDelete();
    Q_INVOKABLE void deleteHighlighted();
    // The question that names the playlist to delete.
    static QString deleteQuestion(const QString &name);
    // Sends a filled add form; false (nothing sent) when a needed field is empty, the address
    // is refused (a toast says why) or an add or delete is still on its way. The result arrives
    // as addFinished.
    Q_INVOKABLE bool submitAdd(bool m3u, const QString &title, const QString &address,
                               const QString &username, const QString &password);

signals:
    void playlistsChanged();
    void selectedIndexChanged();
    void loadingChanged();
    // Give the keyboard focus to grid item `index` (after the short focus delay).
    void focusRequested(int index);
    void addFinished(bool ok);
    // A switch is over (the catalogue loaded or failed, or the time limit passed).
    void switchDone();

private:
    void highlight(int index);
    void rebuild();
    void setLoading(bool loading);
    QCoro::Task<> changePlaylist(int index, bool isAdd);
    QCoro::Task<> runDelete(QString id);
    QCoro::Task<> runAdd(QString name, QString url);

    QmlAppShell &m_shell;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    PlaylistRepository &m_repository;
    PlayListBloc &m_playlistBloc;
    ContentBloc &m_contentBloc;
    int m_selectedIndex{-1};
    bool m_loading{false};
    bool m_switching{false};
    // An add or a delete is on its way; another one is not sent meanwhile.
    bool m_busy{false};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
