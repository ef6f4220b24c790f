#include "home_screen/home_screen_state.h"

#include <QDateTime>

HomeScreenState::HomeScreenState(QObject *parent) : QObject(parent) {}

const QList<QList<int>> &HomeScreenState::verticalChains()
{
    static const QList<QList<int>> chains{{0}, {1, 3}, {2, 4}, {5, 2, 4}, {6, 2, 4}};
    return chains;
}

const QList<QList<int>> &HomeScreenState::horizontalChains()
{
    static const QList<QList<int>> chains{{0, 1, 2, 5, 6}, {0, 3, 4, 5, 6}};
    return chains;
}

int HomeScreenState::chainTarget(const QList<QList<int>> &chains, int from, int step)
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

QString HomeScreenState::expiryDate(const QString &expiry)
{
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
    emit focusRequested(index);
}

bool HomeScreenState::focusCheck(int keyboardFocusIndex)
{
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
            focusChange(m_focusedIndex == settingsIndex ? m_focusedIndex : m_focusedIndex + 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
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
    switch (index) {
    case LiveTv:
        emit openScreen(LiveTv);
        break;
    case reloadIndex:
        emit reloadRequested();
        break;
    case Movies:
    case Replay:
    case Series:
    case Playlists:
    case Settings:
        // Every guarded screen closes the gate while it is open, so a double click opens it once.
        if (!m_openAllowed)
            return;
        setOpenAllowed(false);
        emit openScreen(index);
        break;
    default:
        break;
    }
}

void HomeScreenState::screenClosed()
{
    setOpenAllowed(true);
}

void HomeScreenState::exitAnswered(bool yes)
{
    if (yes)
        emit exitNow();
    else
        setExitRequested(false);
}

void HomeScreenState::setOpenAllowed(bool allowed)
{
    if (m_openAllowed == allowed)
        return;
    m_openAllowed = allowed;
    emit openAllowedChanged();
}

void HomeScreenState::setExitRequested(bool requested)
{
    if (m_exitRequested == requested)
        return;
    m_exitRequested = requested;
    emit exitRequestedChanged();
}
