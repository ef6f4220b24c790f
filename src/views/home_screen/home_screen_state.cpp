/*
 * Backs the home screen's buttons. It maps each button index to a screen and moves a focused index
 * along fixed chains of neighbours for the arrow keys. Enter, hover and Escape become opening a
 * screen, reloading, or asking for the exit dialog. The expiry date shown follows the user bloc's
 * state. Escape sets exitRequested, after which Enter exits at once until the dialog's answer
 * clears it.
 */
#include "home_screen/home_screen_state.h"

#include "app/app_context.h"
#include "app/view_logging.h"
#include "blocs/user/user_bloc.h"
#include "repositories/content/catalogue_cache.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/registry.h"

#include <QDateTime>

namespace {

// By button index; the reload button (5) opens no screen.
constexpr QmlAppShell::Screen buttonScreens[] = {
    QmlAppShell::Live,      QmlAppShell::Movies, QmlAppShell::Replay,   QmlAppShell::Series,
    QmlAppShell::Playlists, QmlAppShell::Home,   QmlAppShell::Settings, QmlAppShell::Recordings};

} // namespace

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_storage(AppContext::registry().get<StorageRepository>())
{
    UserBloc &user = AppContext::registry().get<UserBloc>();
    // The expiry is read once now, then again on every state change.
    setExpiry(user.state().expireAt);
    connect(&user, &UserBloc::stateChanged, this,
            [this](const UserState &state) { setExpiry(state.expireAt); });
}

QList<int> HomeScreenState::tileScreens() const
{
    QList<int> screens;
    // These are the first tileCount entries of buttonScreens, in order.
    for (int i = 0; i < tileCount; ++i)
        screens << int(buttonScreens[i]);
    return screens;
}

int HomeScreenState::screenOf(int index)
{
    // Returns -1 for an index out of range and for the reload button, which opens no screen.
    if (index < 0 || index >= buttonCount || index == reloadIndex)
        return -1;
    return int(buttonScreens[index]);
}

void HomeScreenState::setExpiry(const QString &expiry)
{
    const QString shown = formatExpiry(expiry);
    if (shown == m_expiryDate)
        return;
    m_expiryDate = shown;
    emit expiryDateChanged();
}

const QList<QList<int>> &HomeScreenState::verticalChains()
{
    // Each chain lists buttons from top to bottom. A button can sit in several chains, and the
    // first chain that gives a neighbour wins.
    static const QList<QList<int>> chains{{0}, {1, 3}, {2, 4}, {5, 2, 4}, {6, 2, 4}, {7, 2, 4}};
    return chains;
}

const QList<QList<int>> &HomeScreenState::horizontalChains()
{
    // The recordings button sits last in the header, after settings.
    static const QList<QList<int>> chains{{0, 1, 2, 5, 6, 7}, {0, 3, 4, 5, 6, 7}};
    return chains;
}

int HomeScreenState::chainTarget(const QList<QList<int>> &chains, int from, int step)
{
    // Example, Up from 2: chain {2, 4} has nothing before 2, so {5, 2, 4} gives 5. The result is
    // -1 when no chain has a neighbour in that direction.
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

QString HomeScreenState::formatExpiry(const QString &expiry)
{
    // An empty or non-numeric expiry reads as unlimited; otherwise it is seconds since 1970, shown
    // as a local date.
    if (expiry.isEmpty())
        return QStringLiteral("Unlimited");
    bool ok = false;
    const qint64 seconds = expiry.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("Unlimited");
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd"));
}

void HomeScreenState::focusChange(int index)
{
    if (m_focusedIndex != index) {
        m_focusedIndex = index;
        emit focusedIndexChanged();
    }
    // This is sent even when the index is unchanged, so the view moves its focus back to the
    // button.
    emit focusRequested(index);
}

bool HomeScreenState::focusCheck(int keyboardFocusIndex)
{
    // Keyboard focus off the buttons puts the focus on the first one and uses up the key.
    if (keyboardFocusIndex >= 0 && keyboardFocusIndex < buttonCount)
        return true;
    focusChange(0);
    return false;
}

void HomeScreenState::arrow(const QList<QList<int>> &chains, int step, int keyboardFocusIndex)
{
    if (!focusCheck(keyboardFocusIndex))
        return;
    const int target = chainTarget(chains, m_focusedIndex, step);
    // With no neighbour, the focus stays where it is.
    focusChange(target >= 0 ? target : m_focusedIndex);
}

bool HomeScreenState::keyPressed(int key, int keyboardFocusIndex)
{
    switch (key) {
    case Qt::Key_Escape:
        setExitRequested(true);
        emit exitDialogRequested();
        return true;
    case Qt::Key_Down:
        arrow(verticalChains(), 1, keyboardFocusIndex);
        return true;
    case Qt::Key_Up:
        arrow(verticalChains(), -1, keyboardFocusIndex);
        return true;
    case Qt::Key_Right:
        arrow(horizontalChains(), 1, keyboardFocusIndex);
        return true;
    case Qt::Key_Left:
        arrow(horizontalChains(), -1, keyboardFocusIndex);
        return true;
    case Qt::Key_Tab:
        if (focusCheck(keyboardFocusIndex))
            focusChange(m_focusedIndex == buttonCount - 1 ? m_focusedIndex : m_focusedIndex + 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Once Escape has asked for the exit, Enter confirms it.
        if (m_exitRequested) {
            emit exitNow();
            return true;
        }
        if (keyboardFocusIndex >= 0 && keyboardFocusIndex < buttonCount)
            activate(keyboardFocusIndex);
        return true;
    default:
        return false;
    }
}

void HomeScreenState::hover(int index)
{
    if (index >= 0 && index < buttonCount)
        focusChange(index);
}

void HomeScreenState::activate(int index)
{
    if (index == reloadIndex) {
        // The reload: the selected playlist's catalogue cache emptied, then everything loaded again.
        qCDebug(lcHome) << "reload";
        CatalogueCache::clearLocalContentsData(m_storage);
        m_shell.replaceWithSplash();
        return;
    }
    const int screen = screenOf(index);
    if (screen >= 0)
        m_shell.open(QmlAppShell::Screen(screen));
}

void HomeScreenState::exitAnswered(bool yes)
{
    // No clears the request, so Enter opens buttons again.
    if (yes)
        emit exitNow();
    else
        setExitRequested(false);
}

void HomeScreenState::setExitRequested(bool requested)
{
    if (m_exitRequested == requested)
        return;
    m_exitRequested = requested;
    emit exitRequestedChanged();
}
