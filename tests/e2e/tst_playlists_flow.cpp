// The playlist screen driven like a user against the local provider: add an M3U list, switch to
// it, delete it again, with the provider's own record checked at each step.
#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "repositories/util/util_repository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>

class PlaylistsFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void playlistsAddSwitchDelete();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }
    QQuickItem *waitFor(const QString &name, int timeoutMs = 10000) const
    {
        return m_app.waitFor(name, timeoutMs);
    }
    void shoot(const QString &name) const { QVERIFY(m_app.shoot(name)); }
    void pressKey(Qt::Key key) { m_app.pressKey(key); }
    void click(QQuickItem *item) { QVERIFY(m_app.click(item)); }
    void typeText(const QString &text) { m_app.typeText(text); }
    // The number of playlists the playlist screen shows.
    int playlistCount() const;
    // Back on the home screen, with the playlist screen gone from the stack.
    void waitForHome();
    void openPlaylists();
    // The names of the playlists the provider keeps for this device, from its state file.
    QStringList providerPlaylistNames();

    AppDriver m_app;
};

void PlaylistsFlowTest::initTestCase()
{
    QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
    waitForHome();
}

void PlaylistsFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void PlaylistsFlowTest::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    m_app.closeAllDialogs();
}

int PlaylistsFlowTest::playlistCount() const
{
    QQuickItem *screen = find(QStringLiteral("playlistScreen"));
    QObject *state = screen ? screen->findChild<QObject *>(QStringLiteral("playlistState")) : nullptr;
    return state ? int(state->property("playlists").toList().size()) : -1;
}

void PlaylistsFlowTest::waitForHome()
{
    QVERIFY(waitFor(QStringLiteral("homeScreen"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playlistScreen")) && !find(QStringLiteral("splashScreen")),
                             5000);
}

void PlaylistsFlowTest::openPlaylists()
{
    click(find(QStringLiteral("homeButton4")));
    QVERIFY(waitFor(QStringLiteral("playlistScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("homeScreen")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("playlistScreen"))->hasActiveFocus(), 5000);
}

QStringList PlaylistsFlowTest::providerPlaylistNames()
{
    QFile file(m_app.provider().dataDir() + QStringLiteral("/provider-state.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no provider state>")};
    const QJsonObject devices = QJsonDocument::fromJson(file.readAll()).object().value("devices").toObject();
    const QString device = m_app.fixture().get<UtilRepository>().session().deviceAddress.toLower();
    QStringList names;
    for (const QJsonValue &url : devices.value(device).toObject().value("urls").toArray())
        names << url.toObject().value("name").toString();
    return names;
}

void PlaylistsFlowTest::playlistsAddSwitchDelete()
{
    PlayListBloc &playlists = m_app.get<PlayListBloc>();
    QSignalSpy toasts(m_app.shell().toasts(), &ToastQueue::shown);
    const auto toasted = [&toasts](const QString &message) {
        return std::any_of(toasts.cbegin(), toasts.cend(),
                           [&](const QList<QVariant> &toast) { return toast.at(0).toString() == message; });
    };
    openPlaylists();
    const int before = playlistCount();
    QVERIFY(before > 0);
    QVERIFY(find(QStringLiteral("playlistPageLink"))
                ->property("text")
                .toString()
                .contains(QStringLiteral("/mylist")));
    QCOMPARE(find(QStringLiteral("playlistDeviceAddress"))->property("text").toString(),
             m_app.get<UtilRepository>().session().deviceAddress);
    QVERIFY(!providerPlaylistNames().contains(QStringLiteral("Demo")));
    // The keyboard highlights the first playlist.
    pressKey(Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("playlistItem0"))->hasActiveFocus(), 5000);
    shoot(QStringLiteral("playlists"));

    // The Xtream Codes form has four fields; sent empty, all four are outlined.
    click(find(QStringLiteral("addXtreamButton")));
    QVERIFY(waitFor(QStringLiteral("addPlaylistWidget")));
    click(find(QStringLiteral("addOkButton")));
    for (const char *field : {"addTitleField", "addAddressField", "addUserField", "addPasswordField"})
        QTRY_VERIFY_WITH_TIMEOUT(!find(QString::fromLatin1(field))->property("valid").toBool(), 5000);
    shoot(QStringLiteral("dialog_add_xtream_invalid"));
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("addPlaylistWidget")), 5000);

    // An M3U list of the provider: only title and address are needed.
    click(find(QStringLiteral("addM3uButton")));
    QVERIFY(waitFor(QStringLiteral("addPlaylistWidget")));
    QQuickItem *title = find(QStringLiteral("addTitleField"));
    click(title);
    QTRY_VERIFY_WITH_TIMEOUT(title->property("input").value<QQuickItem *>()->hasActiveFocus(), 5000);
    typeText(QStringLiteral("Demo"));
    // Enter moves on to the address; Enter there, the form's last field, sends it.
    pressKey(Qt::Key_Return);
    QQuickItem *address = find(QStringLiteral("addAddressField"));
    QTRY_VERIFY_WITH_TIMEOUT(address->property("input").value<QQuickItem *>()->hasActiveFocus(), 5000);
    typeText(m_app.provider().m3uPlaylistUrl());
    shoot(QStringLiteral("dialog_add_m3u"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("addPlaylistWidget")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playlistCount(), before + 1, 5000);
    const PlayListModel added = playlists.state().playlists->last();
    QCOMPARE(added.playlistName, QStringLiteral("Demo"));
    QCOMPARE(added.url, m_app.provider().m3uPlaylistUrl());
    QVERIFY(!added.id.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(toasted(QStringLiteral("Success to add playlist")), 10000);
    QVERIFY(providerPlaylistNames().contains(QStringLiteral("Demo")));

    // Enter switches to the highlighted playlist; the screen closes once its catalogue is in.
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("playlistScreen"))->hasActiveFocus(), 5000);
    for (int i = 0; i < before; ++i)
        pressKey(Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("playlistItem%1").arg(before))->hasActiveFocus(), 5000);
    pressKey(Qt::Key_Return);
    QVERIFY(waitFor(QStringLiteral("playlistLoading")));
    shoot(QStringLiteral("playlists_switching"));
    waitForHome();
    QCOMPARE(playlists.state().selectedPlaylistId.value_or(QString()), added.id);
    // The live channels are now the M3U list's: each carries its own play address.
    const ChannelList channels = m_app.get<ContentBloc>().state().channels;
    QVERIFY(!channels.isEmpty());
    QVERIFY(std::all_of(channels.cbegin(), channels.cend(), [](const ChannelPtr &channel) {
        return channel->m3uUrl().startsWith(QStringLiteral("http://127.0.0.1"));
    }));

    // Delete: the question, then the toast; the provider no longer keeps the list.
    openPlaylists();
    for (int i = 0; i <= before; ++i)
        pressKey(Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("playlistItem%1").arg(before))->hasActiveFocus(), 5000);
    // The pointer crossing another playlist on its way to Delete changes nothing.
    QQuickItem *crossed = find(QStringLiteral("playlistItem0"));
    QTest::mouseMove(m_app.window(),
                     crossed->mapToScene(QPointF(crossed->width() / 2, crossed->height() / 2)).toPoint());
    click(find(QStringLiteral("deleteButton")));
    QVERIFY(waitFor(QStringLiteral("dialog_yesno")));
    QCOMPARE(m_app.textOf(QStringLiteral("dialogTitle")), QStringLiteral("Delete Playlist"));
    QCOMPARE(m_app.textOf(QStringLiteral("dialogMessage")),
             QStringLiteral("Click Ok to delete the playlist \"Demo\". Click Cancel to keep it."));
    shoot(QStringLiteral("dialog_delete_playlist"));
    click(find(QStringLiteral("okButton")));
    QTRY_VERIFY_WITH_TIMEOUT(toasted(QStringLiteral("Success to delete playlist")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playlistCount(), before, 5000);
    QVERIFY(!providerPlaylistNames().contains(QStringLiteral("Demo")));
    QCOMPARE(providerPlaylistNames().size(), before + 1); // the stock record's unusable local file
    const PlayListModels left = playlists.state().playlists.value_or(PlayListModels{});
    QVERIFY(
        std::none_of(left.cbegin(), left.cend(), [&](const PlayListModel &p) { return p.id == added.id; }));
    QVERIFY(find(QStringLiteral("playlistScreen")));
}

QTEST_MAIN(PlaylistsFlowTest)
#include "tst_playlists_flow.moc"
