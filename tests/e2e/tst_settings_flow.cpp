// A first start on a device without playlists, then the settings, driven like a user against the
// local provider: the splash's message and its add form, the PIN change (the provider receives
// it, also by keyboard alone), every dialog taking the keyboard, the account dialog, a hidden
// live category, French, and Clear Cache.
#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "lists/category_list_model.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>

class SettingsFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void firstStartWithoutPlaylists();
    void changePin();
    void changePinByKeyboard();
    void dialogsTakeTheKeyboard_data();
    void dialogsTakeTheKeyboard();
    void dialogsGiveTheKeyboardBackToTheirTile_data();
    void dialogsGiveTheKeyboardBackToTheirTile();
    void accountDialog();
    void hideLiveCategory();
    void frenchTiles();
    void clearCacheStartsOver();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }
    QQuickItem *waitFor(const QString &name, int timeoutMs = 10000) const
    {
        return m_app.waitFor(name, timeoutMs);
    }
    QString textOf(const QString &name) const { return m_app.textOf(name); }
    void shoot(const QString &name) const { QVERIFY(m_app.shoot(name)); }
    void pressKey(Qt::Key key) { m_app.pressKey(key); }
    void click(QQuickItem *item) { QVERIFY(m_app.click(item)); }
    void typeText(const QString &text) { m_app.typeText(text); }
    bool toasted(const QString &message) const;
    void waitForHome();
    void openSettings();
    void openTile(int index, const QString &content);
    // Clicks a PIN field of the form and types into it.
    void typeInto(const QString &field, const QString &text);
    // The provider's record of this device, from its state file.
    QJsonObject providerDevice();
    // Whether the provider holds `pin` as this device's PIN.
    bool providerHasPin(const QString &pin);
    // The item holding the keyboard, or null.
    QQuickItem *keyboardItem() const { return m_app.window()->activeFocusItem(); }
    // Whether the keyboard is on `item` or inside it.
    bool keyboardIn(QQuickItem *item) const;
    // The live category ids a list of the catalogue shows, with the stored hidden ones left out.
    QStringList shownLiveCategories();

    AppDriver m_app;
    std::unique_ptr<QSignalSpy> m_toasts;
};

// Every text shown under `item`, in tree order.
static QStringList textsUnder(QQuickItem *item)
{
    QStringList texts;
    if (!item)
        return texts;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem *child : item->childItems())
        texts << textsUnder(child);
    return texts;
}

void SettingsFlowTest::initTestCase()
{
    QVERIFY2(m_app.start({QStringLiteral("--no-stock-playlists")}), qPrintable(m_app.errorString()));
    m_toasts = std::make_unique<QSignalSpy>(m_app.shell().toasts(), &ToastQueue::shown);
}

void SettingsFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void SettingsFlowTest::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    m_app.closeAllDialogs();
}

bool SettingsFlowTest::toasted(const QString &message) const
{
    return std::any_of(m_toasts->cbegin(), m_toasts->cend(),
                       [&](const QList<QVariant> &toast) { return toast.at(0).toString() == message; });
}

void SettingsFlowTest::waitForHome()
{
    QVERIFY(waitFor(QStringLiteral("homeScreen"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("settingScreen")) && !find(QStringLiteral("splashScreen")),
                             5000);
}

void SettingsFlowTest::openSettings()
{
    click(find(QStringLiteral("homeButton6")));
    QVERIFY(waitFor(QStringLiteral("settingScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("homeScreen")), 5000);
}

void SettingsFlowTest::openTile(int index, const QString &content)
{
    click(find(QStringLiteral("settingTile%1").arg(index)));
    QVERIFY(waitFor(content));
}

void SettingsFlowTest::typeInto(const QString &field, const QString &text)
{
    QQuickItem *input = find(field)->findChild<QQuickItem *>(QStringLiteral("pinInput"));
    QVERIFY(input);
    click(input);
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    typeText(text);
}

QJsonObject SettingsFlowTest::providerDevice()
{
    QFile file(m_app.provider().dataDir() + QStringLiteral("/provider-state.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject devices = QJsonDocument::fromJson(file.readAll()).object().value("devices").toObject();
    return devices.value(m_app.get<UtilRepository>().session().deviceAddress.toLower()).toObject();
}

bool SettingsFlowTest::providerHasPin(const QString &pin)
{
    const QJsonObject device = providerDevice();
    if (!device.contains(QStringLiteral("pin_sha256")))
        return false;
    const QByteArray hash = QCryptographicHash::hash((device.value("pin_salt").toString() + pin).toUtf8(),
                                                     QCryptographicHash::Sha256);
    return device.value("pin_sha256").toString() == QString::fromLatin1(hash.toHex());
}

bool SettingsFlowTest::keyboardIn(QQuickItem *item) const
{
    for (QQuickItem *at = keyboardItem(); item && at; at = at->parentItem()) {
        if (at == item)
            return true;
    }
    return false;
}

QStringList SettingsFlowTest::shownLiveCategories()
{
    CategoryListModel model;
    model.setCategories(ContentsType::channel, m_app.get<ContentBloc>().state().channelCategories);
    model.setHiddenIds(m_app.get<StorageRepository>().getLockedCategories(ContentsType::channel));
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.idAt(row);
    return ids;
}

void SettingsFlowTest::firstStartWithoutPlaylists()
{
    // The provider knows no playlist of this device: the load ends on the splash, which says
    // what to do and stays.
    QVERIFY(find(QStringLiteral("splashScreen")));
    QQuickItem *panel = waitFor(QStringLiteral("firstStartPanel"), 30000);
    QVERIFY(panel);
    const SessionValues &session = m_app.get<UtilRepository>().session();
    QVERIFY(!session.deviceAddress.isEmpty() && !session.deviceKey.isEmpty());
    QVERIFY(textOf(QStringLiteral("firstStartPage")).contains(QStringLiteral("/mylist")));
    const QString credentials = textOf(QStringLiteral("firstStartCredentials"));
    QVERIFY2(credentials.contains(session.deviceAddress), qPrintable(credentials + " / " + session.deviceAddress));
    QVERIFY(credentials.contains(session.deviceKey));
    QVERIFY(find(QStringLiteral("deviceBlock")));
    QVERIFY(!m_app.get<PlayListBloc>().state().playlists.value_or(PlayListModels{}).size());
    shoot(QStringLiteral("splash_first_start"));

    // Enter runs the load again; with still nothing there the message stays.
    QObject *state =
        find(QStringLiteral("splashScreen"))->findChild<QObject *>(QStringLiteral("splashState"));
    QSignalSpy loading(state, SIGNAL(loadingChanged()));
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("splashScreen"))->hasActiveFocus(), 5000);
    pressKey(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(loading.count(), 2, 20000);
    QVERIFY(state->property("stuck").toBool());
    QVERIFY(find(QStringLiteral("firstStartPanel")));

    // Add playlist: the form with the kind to choose; an M3U list of the provider.
    click(find(QStringLiteral("splashAddButton")));
    QVERIFY(waitFor(QStringLiteral("addPlaylistWidget")));
    QVERIFY(find(QStringLiteral("addUserField")));
    click(find(QStringLiteral("addKindM3u")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("addUserField")), 5000);
    click(find(QStringLiteral("addOkButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("addTitleField"))->property("valid").toBool(), 5000);
    QQuickItem *title = find(QStringLiteral("addTitleField"));
    click(title);
    QTRY_VERIFY_WITH_TIMEOUT(title->property("input").value<QQuickItem *>()->hasActiveFocus(), 5000);
    typeText(QStringLiteral("First"));
    find(QStringLiteral("addAddressField"))->setProperty("text", m_app.provider().m3uPlaylistUrl());
    shoot(QStringLiteral("dialog_add_from_splash"));
    click(find(QStringLiteral("addOkButton")));
    QTRY_VERIFY_WITH_TIMEOUT(toasted(QStringLiteral("Success to add playlist")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("firstStartPanel")), 10000);

    // The usual load selects the new playlist and hands over to the home screen.
    waitForHome();
    const PlayListState &playlists = m_app.get<PlayListBloc>().state();
    QCOMPARE(playlists.playlists->size(), 1);
    QCOMPARE(playlists.playlists->first().playlistName, QStringLiteral("First"));
    QCOMPARE(playlists.selectedPlaylistId.value_or(QString()), playlists.playlists->first().id);
    QCOMPARE(providerDevice().value("urls").toArray().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.get<ContentBloc>().state().channels.isEmpty(), 20000);
}

void SettingsFlowTest::changePin()
{
    openSettings();
    shoot(QStringLiteral("settings"));
    openTile(0, QStringLiteral("settingLockWidget"));
    QCOMPARE(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Parent control"));

    // A missing confirmation outlines that field and says so; nothing is stored.
    typeInto(QStringLiteral("currentPinField"), QStringLiteral("7391"));
    typeInto(QStringLiteral("newPinField"), QStringLiteral("2468"));
    click(find(QStringLiteral("pinOkButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("confirmPinField"))->property("valid").toBool(), 5000);
    QVERIFY(find(QStringLiteral("newPinField"))->property("valid").toBool());
    // The word table of the service is shown as it comes.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_toasts->cbegin(), m_toasts->cend(),
                                         [](const QList<QVariant> &toast) {
                                             return toast.at(0).toString().endsWith(
                                                 QStringLiteral("PIN code is required"));
                                         }),
                             5000);
    shoot(QStringLiteral("dialog_parent_control_invalid"));

    typeInto(QStringLiteral("confirmPinField"), QStringLiteral("2468"));
    shoot(QStringLiteral("dialog_parent_control"));
    click(find(QStringLiteral("pinOkButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("settingLockWidget")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(toasted(QStringLiteral("Your parent account password changed successfully")),
                             5000);
    QCOMPARE(m_app.get<UtilRepository>().getLockCode(), QStringLiteral("2468"));

    // The provider keeps a salted hash of the PIN it was sent.
    QTRY_VERIFY_WITH_TIMEOUT(providerDevice().contains(QStringLiteral("pin_sha256")), 10000);
    QVERIFY(providerHasPin(QStringLiteral("2468")));
}

void SettingsFlowTest::changePinByKeyboard()
{
    QQuickItem *screen = find(QStringLiteral("settingScreen"));
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(keyboardIn(screen), 5000);
    // Keys reach the screen once the last dialog has finished closing.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.shell().openDialogs(), 0, 5000);
    // Left leads from any tile to the first (the pointer resting on a tile may have selected
    // it); with none selected, the first key selects the first. Enter opens it, and the current
    // PIN field has the keyboard.
    QObject *state = screen->findChild<QObject *>(QStringLiteral("settingState"));
    QQuickItem *tile = find(QStringLiteral("settingTile0"));
    for (int step = 0; step < 5 && !tile->hasActiveFocus(); ++step) {
        pressKey(Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(
            keyboardIn(find(QStringLiteral("settingTile%1").arg(state->property("focusedIndex").toInt()))), 5000);
    }
    QVERIFY(tile->hasActiveFocus());
    pressKey(Qt::Key_Return);
    QVERIFY(waitFor(QStringLiteral("settingLockWidget")));
    const auto input = [this](const char *field) {
        QQuickItem *item = find(QString::fromLatin1(field));
        return item ? item->findChild<QQuickItem *>(QStringLiteral("pinInput")) : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(input("currentPinField") && input("currentPinField")->hasActiveFocus(), 5000);

    // Enter moves from field to field, Tab too; Enter in the last field sends the form.
    typeText(QStringLiteral("2468"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(input("newPinField")->hasActiveFocus(), 5000);
    typeText(QStringLiteral("1357"));
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(input("confirmPinField")->hasActiveFocus(), 5000);
    typeText(QStringLiteral("1357"));
    shoot(QStringLiteral("dialog_parent_control_keyboard"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("settingLockWidget")), 5000);
    QCOMPARE(m_app.get<StorageRepository>().getCoreData(QStringLiteral("lock-code")), QStringLiteral("1357"));
    QTRY_VERIFY_WITH_TIMEOUT(providerHasPin(QStringLiteral("1357")), 10000);
    // The keyboard is back on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(keyboardIn(find(QStringLiteral("settingScreen"))), 5000);
}

void SettingsFlowTest::dialogsTakeTheKeyboard_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("first");
    QTest::addRow("parent control") << 0 << "settingLockWidget" << "currentPinField";
    QTest::addRow("language") << 2 << "settingLanguageWidget" << "languageList";
    QTest::addRow("hide live") << 3 << "lockCategoryList" << "lockCategoryRows";
    QTest::addRow("hide vod") << 4 << "lockCategoryList" << "lockCategoryRows";
    QTest::addRow("hide series") << 5 << "lockCategoryList" << "lockCategoryRows";
    QTest::addRow("clear cache") << 6 << "dialog_yesno" << "okButton";
}

void SettingsFlowTest::dialogsTakeTheKeyboard()
{
    QFETCH(int, tile);
    QFETCH(QString, content);
    QFETCH(QString, first);
    QVERIFY(find(QStringLiteral("settingScreen")));
    openTile(tile, content);
    QTRY_VERIFY_WITH_TIMEOUT(keyboardIn(find(first)), 5000);
    // Escape closes it without any action, and the screen has the keyboard again.
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(content), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app.shell().openDialogs(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(keyboardIn(find(QStringLiteral("settingScreen"))), 5000);
    QCOMPARE(m_app.get<StorageRepository>().getCoreData(QStringLiteral("lock-code")), QStringLiteral("1357"));
}

void SettingsFlowTest::dialogsGiveTheKeyboardBackToTheirTile_data()
{
    // How the dialog ends: "escape"; "pin" sends the PIN form (the same PIN again); "enter"
    // presses Enter in it; "tab enter" moves on with Tab and presses Enter there.
    QTest::addColumn<int>("tile");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("ending");
    QTest::addRow("parent control, Escape") << 0 << "settingLockWidget" << "escape";
    QTest::addRow("parent control, sent") << 0 << "settingLockWidget" << "pin";
    QTest::addRow("account, Escape") << 1 << "settingAccountWidget" << "escape";
    QTest::addRow("language, Escape") << 2 << "settingLanguageWidget" << "escape";
    QTest::addRow("language, chosen") << 2 << "settingLanguageWidget" << "enter";
    QTest::addRow("hide live, Escape") << 3 << "lockCategoryList" << "escape";
    QTest::addRow("hide vod, OK") << 4 << "lockCategoryList" << "tab enter";
    QTest::addRow("hide series, Escape") << 5 << "lockCategoryList" << "escape";
    QTest::addRow("clear cache, Escape") << 6 << "dialog_yesno" << "escape";
    QTest::addRow("clear cache, Cancel") << 6 << "dialog_yesno" << "tab enter";
}

void SettingsFlowTest::dialogsGiveTheKeyboardBackToTheirTile()
{
    QFETCH(int, tile);
    QFETCH(QString, content);
    QFETCH(QString, ending);
    QQuickItem *screen = find(QStringLiteral("settingScreen"));
    QVERIFY(screen);
    QObject *state = screen->findChild<QObject *>(QStringLiteral("settingState"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.shell().openDialogs(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(keyboardIn(screen), 5000);
    const auto tileItem = [this](int index) { return find(QStringLiteral("settingTile%1").arg(index)); };
    // The pointer moves to the middle of the window, onto a tile ("User Account") that every
    // dialog covers, and rests there. By keys: Left to the first tile, Tab on to the wanted one.
    const QPoint middle(m_app.window()->width() / 2, m_app.window()->height() / 2);
    QTest::mouseMove(m_app.window(), middle - QPoint(10, 0));
    QTest::mouseMove(m_app.window(), middle);
    QTRY_COMPARE_WITH_TIMEOUT(state->property("focusedIndex").toInt(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(tileItem(1)->hasActiveFocus(), 5000);
    for (int step = 0; step < 5 && !tileItem(0)->hasActiveFocus(); ++step) {
        pressKey(Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIn(tileItem(state->property("focusedIndex").toInt())), 5000);
    }
    QVERIFY(tileItem(0)->hasActiveFocus());
    for (int step = 0; step < tile; ++step) {
        pressKey(Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(tileItem(step + 1)->hasActiveFocus(), 5000);
    }
    pressKey(Qt::Key_Return);
    QVERIFY(waitFor(content));
    QTRY_VERIFY_WITH_TIMEOUT(!keyboardIn(screen), 5000);

    if (ending == u"escape") {
        pressKey(Qt::Key_Escape);
    } else if (ending == u"pin") {
        const QString pin = m_app.get<UtilRepository>().getLockCode();
        for (int field = 0; field < 3; ++field) {
            typeText(pin);
            pressKey(Qt::Key_Return);
        }
    } else {
        if (ending == u"tab enter")
            pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Return);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!find(content), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app.shell().openDialogs(), 0, 5000);
    // The keyboard mark and the keyboard are back on the tile that opened the dialog.
    QVERIFY(find(QStringLiteral("settingScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(tileItem(tile)->hasActiveFocus(), 5000);
    QCOMPARE(state->property("focusedIndex").toInt(), tile);
    QVERIFY(tileItem(tile)->property("selected").toBool());
    QCOMPARE(m_app.get<StorageRepository>().getCoreData(QStringLiteral("lock-code")), QStringLiteral("1357"));
}

void SettingsFlowTest::accountDialog()
{
    QVERIFY(find(QStringLiteral("settingScreen")));
    openTile(1, QStringLiteral("settingAccountWidget"));
    const QStringList texts = textsUnder(find(QStringLiteral("settingAccountWidget")));
    QVERIFY(texts.contains(m_app.get<UtilRepository>().session().deviceKey));
    shoot(QStringLiteral("dialog_user_account"));
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("settingAccountWidget")), 5000);
}

void SettingsFlowTest::hideLiveCategory()
{
    QVERIFY(find(QStringLiteral("settingScreen")));
    const QStringList before = shownLiveCategories();

    // The movie and series lists open on the same stored set; Cancel keeps it as it was.
    openTile(4, QStringLiteral("lockCategoryList"));
    QCOMPARE(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Hide Vod Categories"));
    shoot(QStringLiteral("dialog_hide_vod"));
    click(find(QStringLiteral("lockCancelButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("lockCategoryList")), 5000);
    openTile(5, QStringLiteral("lockCategoryList"));
    QCOMPARE(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Hide Series Categories"));
    shoot(QStringLiteral("dialog_hide_series"));
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("lockCategoryList")), 5000);

    openTile(3, QStringLiteral("lockCategoryList"));
    QCOMPARE(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Hide Live Categories"));
    QObject *state =
        find(QStringLiteral("settingScreen"))->findChild<QObject *>(QStringLiteral("settingState"));
    QVariantList categories;
    QVERIFY(QMetaObject::invokeMethod(state, "lockCategories", Q_RETURN_ARG(QVariantList, categories),
                                      Q_ARG(int, 0)));
    QVERIFY(!categories.isEmpty());
    const QString hidden = categories.first().toMap().value(QStringLiteral("id")).toString();
    QVERIFY(before.contains(hidden));
    click(waitFor(QStringLiteral("lockCategoryRow0")));
    shoot(QStringLiteral("dialog_hide_live"));
    click(find(QStringLiteral("lockOkButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("lockCategoryList")), 5000);

    const QStringList after = shownLiveCategories();
    QVERIFY(!after.contains(hidden));
    QCOMPARE(after.size(), before.size() - 1);
    // Only the live list holds it.
    QCOMPARE(m_app.get<StorageRepository>().getLockedCategories(ContentsType::channel), QStringList{hidden});
    QVERIFY(m_app.get<StorageRepository>().getLockedCategories(ContentsType::movie).isEmpty());
}

void SettingsFlowTest::frenchTiles()
{
    QVERIFY(find(QStringLiteral("settingScreen")));
    QVERIFY(textsUnder(find(QStringLiteral("settingTile0"))).contains(QStringLiteral("Parent control")));
    openTile(2, QStringLiteral("settingLanguageWidget"));
    shoot(QStringLiteral("dialog_change_language"));
    int french = -1;
    for (int row = 0; row < 20 && french < 0; ++row) {
        if (textsUnder(find(QStringLiteral("languageRow%1").arg(row))).contains(QStringLiteral("Français")))
            french = row;
    }
    QVERIFY(french >= 0);
    click(find(QStringLiteral("languageRow%1").arg(french)));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("settingLanguageWidget")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        textsUnder(find(QStringLiteral("settingTile0"))).contains(QStringLiteral("Contrôle parental")), 5000);
    QCOMPARE(m_app.get<UtilRepository>().session().languageCode, QStringLiteral("fr"));
    shoot(QStringLiteral("settings_french"));
}

void SettingsFlowTest::clearCacheStartsOver()
{
    QVERIFY(find(QStringLiteral("settingScreen")));
    openTile(6, QStringLiteral("dialog_yesno"));
    shoot(QStringLiteral("dialog_clear_cache"));
    QSignalSpy replaced(&m_app.shell(), &QmlAppShell::replaceAllRequested);
    click(find(QStringLiteral("okButton")));
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("splashScreen")), 10000);
    // The stored data is gone but for the parental PIN; the service's record brings the
    // playlist back and home follows.
    QCOMPARE(m_app.get<StorageRepository>().getCoreData(QStringLiteral("lock-code")), QStringLiteral("1357"));
    waitForHome();
    QCOMPARE(replaced.count(), 2);
    QCOMPARE(m_app.get<PlayListBloc>().state().playlists->size(), 1);
}

QTEST_MAIN(SettingsFlowTest)
#include "tst_settings_flow.moc"
