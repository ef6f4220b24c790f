/*
 * The settings screen's logic, whose tiles are numbered 0 to 6 in the navigation chains below.
 * Arrow and Tab keys move one focus mark along fixed column and row chains, and Enter or a click
 * opens the tile's dialog through UtilRepository. Each dialog gets this object as "screenState"
 * and calls back into it to change the PIN, list and pick languages, or read and save hidden
 * categories. m_dialogTile remembers which tile's dialog is open so focus can go back to it.
 * Clearing the cache asks first, then waits, with a time limit, for the content bloc to report
 * before restarting through the splash screen.
 */
#include "setting/setting_screen_state.h"

#include "app/app_context.h"
#include "app/view_logging.h"
#include "blocs/content/content_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

const QString settingDir = QStringLiteral("qrc:/qt/qml/QevPlayer/setting/");
// The catalogue kind of a hide-categories list: 0 live, 1 movie, 2 series.
ContentsType kindOfTile(int kind)
{
    // Any kind other than 1 or 2, negatives included, maps to the channel catalogue, so kind 0 and
    // kind 7 both give channel.
    return kind == 1 ? ContentsType::movie : (kind == 2 ? ContentsType::series : ContentsType::channel);
}

// Up and down stay in a column; sideways moves use the first row with a neighbour that side.
const QList<QList<int>> &columnChains()
{
    // Each inner list is one column from top to bottom; for example, Down from 3 gives 4, and Down
    // from 5 gives -1.
    static const QList<QList<int>> chains{{0}, {1, 2}, {3, 4, 5}, {6}};
    return chains;
}

const QList<QList<int>> &rowChains()
{
    // Each inner list is a left-to-right path; for example, Right from 2 finds {0, 2, 4, 6} first
    // and gives 4, and Left from 5 gives 2.
    static const QList<QList<int>> chains{{0, 1, 3, 6}, {0, 2, 4, 6}, {0, 2, 5, 6}};
    return chains;
}

// Chains are tried in order, and the first chain that holds from and has a neighbour at from +
// step wins. A tile at the end of one chain therefore falls through to later chains. For example,
// Right from 6 is last in every row chain, so the result is -1, meaning no move.
int chainTarget(const QList<QList<int>> &chains, int from, int step)
{
    for (const QList<int> &chain : chains) {
        const qsizetype at = chain.indexOf(from);
        if (at < 0)
            continue;
        const qsizetype next = at + step;
        if (next >= 0 && next < chain.size())
            return chain.at(next);
    }
    return -1;
}

} // namespace

// languageChanged is re-emitted on every localization state change so that QML bindings on
// translated texts are read again.
SettingScreenState::SettingScreenState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_storage(AppContext::registry().get<StorageRepository>()),
      m_util(AppContext::registry().get<UtilRepository>()),
      m_contentBloc(AppContext::registry().get<ContentBloc>())
{
    connect(&AppContext::registry().get<LocalizationBloc>(), &LocalizationBloc::stateChanged, this,
            &SettingScreenState::languageChanged);
}

SettingScreenState::~SettingScreenState()
{
    *m_alive = false;
}

QString SettingScreenState::deviceAddress() const
{
    // Read from the current session on each call rather than cached, so it follows session
    // changes.
    return m_util.session().deviceAddress;
}

QString SettingScreenState::deviceKey() const
{
    return m_util.session().deviceKey;
}

QString SettingScreenState::languageCode() const
{
    return m_util.session().languageCode;
}

// A result of -1 means no move; keyPressed then keeps the current tile but still asks the view for
// focus.
int SettingScreenState::keyTarget(int key, int from)
{
    switch (key) {
    case Qt::Key_Down:
        return chainTarget(columnChains(), from, 1);
    case Qt::Key_Up:
        return chainTarget(columnChains(), from, -1);
    case Qt::Key_Right:
        return chainTarget(rowChains(), from, 1);
    case Qt::Key_Left:
        return chainTarget(rowChains(), from, -1);
    case Qt::Key_Tab:
        // Tab steps to the next index and stops at clearCacheIndex: from clearCacheIndex, or from
        // outside the range, it gives -1.
        return from >= 0 && from < clearCacheIndex ? from + 1 : -1;
    default:
        return -1;
    }
}

// The checks run in a fixed order and the first failure wins. Each failure returns a text key, a
// fallback text and the fields to mark; an empty key means accepted. For example, current "1234"
// against lock "0000" gives current_password_does_not_match, with only "current" marked; a new PIN
// that differs from the confirmation marks both "new" and "confirm".
PinCheck SettingScreenState::checkPin(const QString &lockCode, const QString &current, const QString &newPin,
                                      const QString &confirm)
{
    if (current.isEmpty())
        return {QStringLiteral("current_password_is_required"),
                QStringLiteral("Please enter your current password"),
                {QStringLiteral("current")}};
    if (current != lockCode)
        return {QStringLiteral("current_password_does_not_match"),
                QStringLiteral("Current password does not match"),
                {QStringLiteral("current")}};
    if (newPin.isEmpty())
        return {QStringLiteral("new_password_is_required"),
                QStringLiteral("Please enter a new password"),
                {QStringLiteral("new")}};
    if (confirm.isEmpty())
        return {QStringLiteral("password_confirm_is_required"),
                QStringLiteral("PIN code is required"),
                {QStringLiteral("confirm")}};
    if (newPin != confirm)
        return {QStringLiteral("password_not_match"),
                QStringLiteral("Password does not match"),
                {QStringLiteral("new"), QStringLiteral("confirm")}};
    return {};
}

int SettingScreenState::languageDialogHeight(int count)
{
    // Each language takes 50 plus 50 for the rest, capped at 500: three languages give 200, and
    // ten or more give 500.
    return std::min(50 * count + 50, 500);
}

// focusRequested is emitted even when the index is unchanged, so the view moves keyboard focus
// back onto the tile.
void SettingScreenState::focusChange(int index)
{
    if (m_focusedIndex != index) {
        m_focusedIndex = index;
        emit focusedIndexChanged();
    }
    emit focusRequested(index);
}

bool SettingScreenState::keyPressed(int key, int keyboardFocusIndex)
{
    // A focus index outside the tiles means the view's key focus is not on a tile.
    const bool tileFocused = keyboardFocusIndex >= 0 && keyboardFocusIndex < tileCount;
    switch (key) {
    case Qt::Key_Escape:
        // Escape always leaves the screen, whatever has focus.
        m_shell.pop();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Tab: {
        // The first key only selects the first tile.
        if (!tileFocused) {
            focusChange(0);
            return true;
        }
        const int target = keyTarget(key, m_focusedIndex);
        focusChange(target >= 0 ? target : m_focusedIndex);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (tileFocused)
            activate(keyboardFocusIndex);
        // Enter is reported as taken even when no tile has focus.
        return true;
    default:
        return false;
    }
}

void SettingScreenState::hover(int index)
{
    // A tile under an open dialog is not pointed at: it gets the pointer when the dialog goes.
    if (m_dialogTile < 0 && index >= 0 && index < tileCount)
        focusChange(index);
}

// Called when a dialog is left with the back key: focus returns to the tile that opened it. It
// does nothing when no dialog is tracked.
void SettingScreenState::keyboardBack()
{
    if (m_dialogTile < 0)
        return;
    const int tile = m_dialogTile;
    m_dialogTile = -1;
    focusChange(tile);
}

void SettingScreenState::activate(int index)
{
    // The fallback English text shows when the key has no translation.
    const auto text = [this](const char *key, const char *fallback) {
        return m_util.getText(QString::fromLatin1(key), QString::fromLatin1(fallback));
    };
    // An index out of range changes nothing, m_dialogTile included.
    if (index < 0 || index >= tileCount)
        return;
    // The mark stays on this tile while its dialog is open and comes back to it after.
    m_dialogTile = index;
    // The mark moves without focusRequested, unlike focusChange, so the view is not asked to move
    // keyboard focus while the dialog opens.
    if (m_focusedIndex != index) {
        m_focusedIndex = index;
        emit focusedIndexChanged();
    }
    switch (index) {
    case 0:
        m_util.showAlertDialog1(settingDir + QStringLiteral("SettingLockWidget.qml"),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject *>(this)}},
                                text("parent_control", "Parent control"), 500, 450,
                                DialogPadding{0, 20, 0, 20});
        break;
    case 1:
        m_util.showAlertDialog1(settingDir + QStringLiteral("SettingAccountWidget.qml"),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject *>(this)}},
                                text("user_account", "User Account"), 250, 600,
                                DialogPadding{15, 20, 15, 20});
        break;
    case 2:
        openLanguages();
        break;
    case 3:
    case 4:
    case 5: {
        static const char *const titles[][2] = {{"hide_live_category", "Hide Live Categories"},
                                                {"hide_vod_category", "Hide Vod Categories"},
                                                {"hide_series_category", "Hide Series Categories"}};
        // Tiles 3, 4 and 5 give kinds 0, 1 and 2. The kind picks the title and is passed to the
        // list dialog, which hands it back to lockCategories, lockedIds and saveLockedIds.
        const int kind = index - 3;
        m_util.showAlertDialog1(settingDir + QStringLiteral("LockCategoryList.qml"),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject *>(this)},
                                 {QStringLiteral("kind"), kind}},
                                text(titles[kind][0], titles[kind][1]), 500, 500,
                                DialogPadding{15, 20, 15, 20});
        break;
    }
    case clearCacheIndex:
        askClear();
        break;
    default:
        break;
    }
}

QStringList SettingScreenState::changeLockCode(const QString &current, const QString &newPin,
                                               const QString &confirm)
{
    const QString lockCode = m_util.getLockCode();
    // The current PIN counts as a try of the parental lock: five wrong ones in a row hold the
    // form as they hold the prompt, and a right one opens the session.
    if (!current.isEmpty()) {
        ParentalLock &lock = AppContext::registry().get<ParentalLock>();
        // Only Waiting stops here. A wrong PIN that is not yet held goes on to checkPin, which
        // reports the mismatch.
        if (lock.tryPin(current, lockCode) == ParentalLock::Answer::Waiting) {
            m_util.showToast(lock.waitMessage(), 400, 30);
            return {QStringLiteral("current")};
        }
    }
    // An empty current PIN skipped the lock above and is reported here as required.
    const PinCheck check = checkPin(lockCode, current, newPin, confirm);
    if (!check.key.isEmpty()) {
        m_util.showToast(m_util.getText(check.key, check.fallback), 400, 30);
        return check.invalid;
    }
    // Stored locally before the service is told.
    m_storage.saveCoreData(QStringLiteral("lock-code"), newPin);
    // The service is told in the background; the new PIN holds locally whatever it answers.
    [](UtilRepository &util, QString pin) -> QCoro::Task<> { co_await util.changePinCode(pin); }(m_util,
                                                                                                 newPin);
    m_util.showToast(m_util.getText(QStringLiteral("parent_account_password_changed"),
                                    QStringLiteral("Your parent account password changed successfully")),
                     500);
    return {};
}

QVariantList SettingScreenState::languages() const
{
    QVariantList list;
    // Missing or malformed JSON yields an empty array and so an empty list; a missing field gives
    // an empty string.
    const QJsonArray records =
        QJsonDocument::fromJson(m_storage.getCoreData(QStringLiteral("languages")).toUtf8()).array();
    for (const QJsonValue &record : records) {
        const QJsonObject object = record.toObject();
        list << QVariantMap{{QStringLiteral("code"), object.value(QStringLiteral("code")).toString()},
                            {QStringLiteral("name"), object.value(QStringLiteral("name")).toString()}};
    }
    return list;
}

void SettingScreenState::openLanguages()
{
    // activate already set m_dialogTile, so it is reset here because no dialog will open to hand
    // focus back.
    if (m_storage.getCoreData(QStringLiteral("languages")).isEmpty()) {
        m_dialogTile = -1; // no dialog opens
        m_util.showToast(QStringLiteral("No exist languages"));
        return;
    }
    const QVariantList list = languages();
    m_util.showAlertDialog1(
        settingDir + QStringLiteral("SettingLanguageWidget.qml"),
        {{QStringLiteral("screenState"),
          QVariant::fromValue<QObject *>(const_cast<SettingScreenState *>(this))}},
        m_util.getText(QStringLiteral("change_language"), QStringLiteral("Change Language")),
        languageDialogHeight(int(list.size())), 400, DialogPadding{0, 10, 0, 20});
}

void SettingScreenState::selectLanguage(const QString &code)
{
    // The bloc's state change comes back as languageChanged through the constructor's connection.
    AppContext::registry().get<LocalizationBloc>().selectLanguage(code);
}

QVariantList SettingScreenState::lockCategories(int kind) const
{
    const ContentState &state = m_contentBloc.state();
    const CategoryList &categories =
        kind == 1 ? state.movieCategories : (kind == 2 ? state.seriesCategories : state.channelCategories);
    // These ids are skipped, so they are never offered for hiding.
    static const QStringList pseudo{QStringLiteral("all"), QStringLiteral("recent"),
                                    QStringLiteral("continue-watching"), QStringLiteral("favorites")};
    QVariantList list;
    for (const auto &category : categories) {
        if (pseudo.contains(category.id))
            continue;
        list << QVariantMap{{QStringLiteral("id"), category.id}, {QStringLiteral("title"), category.title}};
    }
    return list;
}

QStringList SettingScreenState::lockedIds(int kind) const
{
    // The kind goes through kindOfTile, so an unknown kind reads the channel list.
    return m_storage.getLockedCategories(kindOfTile(kind));
}

void SettingScreenState::saveLockedIds(int kind, const QStringList &ids)
{
    m_storage.saveLockedCategories(kindOfTile(kind), ids);
}

void SettingScreenState::askClear()
{
    // The yes callback may run after this screen is destroyed. The weak pointer expires with
    // m_alive, and the callback then does nothing.
    const std::weak_ptr<bool> alive = m_alive;
    m_util.showYesNoAlertDialog(
        [this, alive] {
            if (!alive.expired())
                clearData();
        },
        m_util.getText(
            QStringLiteral("cache_clear_desc"),
            QStringLiteral("If you remove cache, all the settings, favourite, recent category, saved videos "
                           "would be empty. After clearing cache, app would be restarted to apply changes. "
                           "Do you still want to proceed?")),
        m_util.getText(QStringLiteral("clear_cache"), QStringLiteral("Clear Cache")), 350, 400);
}

QCoro::Task<> SettingScreenState::clearData()
{
    qCDebug(lcHome) << "clear cache";
    // As the question promises, the program starts over through the splash screen once the
    // stored data is gone, so the service data is fetched again. A clearing that failed in part
    // (or never ended) is said, and nothing starts over as if it had worked.
    QmlAppShell &shell = m_shell;
    // After the co_await only these local references are used, not members reached through this.
    UtilRepository &util = m_util;
    // The timer is both the time limit and the wake-up: when the clearing ends, the handler
    // restarts it at 0, so the co_await resumes at once.
    QTimer limit;
    limit.setSingleShot(true);
    bool ended = false;
    QStringList failures;
    const auto connection =
        connect(&m_contentBloc, &ContentBloc::localContentCleared, &limit, [&](const QStringList &found) {
            ended = true;
            failures = found;
            limit.start(0);
        });
    // The limit is started before clearLocalContent because the clearing may report inside that
    // call. Starting it after would overwrite the handler's 0 with the full limit.
    limit.start(clearLimitMs);
    m_contentBloc.clearLocalContent();
    co_await qCoro(&limit, &QTimer::timeout);
    disconnect(connection);
    // A timeout with no report leaves ended false, which takes the same failure path as a partial
    // clearing.
    if (!ended || !failures.isEmpty()) {
        util.showToast(clearFailedMessage(), 400);
        co_return;
    }
    shell.replaceWithSplash();
}
