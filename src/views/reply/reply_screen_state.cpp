/*
 * Drives the catch-up screen by tying a category list and a channel list to the content state. The
 * categories are put in catch-up mode and the channels limited to archived ones. Any reset, insert
 * or remove in the categories reapplies the selected row and the search text as the channel
 * filter. Choosing a category may first pass a lock alert; it then updates the content state, the
 * filter and the focus, and asks the grid to scroll up after a delay. moveFocus computes key moves
 * from plain counts, and keyPressed applies them and emits focusRequested.
 */
#include "reply/reply_screen_state.h"

#include "app/app_context.h"
#include "app/qml_app_shell.h"
#include "blocs/content/content_bloc.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QTimer>

#include <algorithm>

ReplyScreenState::ReplyScreenState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_util(AppContext::registry().get<UtilRepository>()),
      m_contentBloc(AppContext::registry().get<ContentBloc>()),
      m_lists(AppContext::registry(), ContentsType::channel)
{
    // Both modes are set before the first applySelection below, so the initial filter reads the
    // lists in this mode.
    categories()->setCatchUp(true);
    channels()->setArchivedOnly(true);
    // Seeded from the current state, so the property is right before any stateChanged arrives.
    m_loading = m_contentBloc.state().status == ContentProcessStatus::LOADING;
    connect(&m_contentBloc, &ContentBloc::stateChanged, this, [this](const ContentState &state) {
        const bool loading = state.status == ContentProcessStatus::LOADING;
        // Only a real change emits, so repeated LOADING states add no notifications.
        if (loading != m_loading) {
            m_loading = loading;
            emit loadingChanged();
        }
    });
    // The retained categories follow the catalogue and the archive counts.
    CategoryListModel *list = categories();
    connect(list, &QAbstractItemModel::modelReset, this, &ReplyScreenState::applySelection);
    connect(list, &QAbstractItemModel::rowsInserted, this, &ReplyScreenState::applySelection);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &ReplyScreenState::applySelection);
    // The connections above react only to later changes, so the initial selection is applied by
    // hand.
    applySelection();
}

// m_alive is destroyed with the object, which expires the weak pointers held by pending alert and
// timer callbacks, so they do nothing afterwards.
ReplyScreenState::~ReplyScreenState()
{
    *m_alive = false;
}

// m_selectedIndex itself is never adjusted here: with 4 rows, a stored 2 gives 2 and a stored 7
// gives 0, and if the list grows back past 7 that row is shown again.
int ReplyScreenState::selectedCategory() const
{
    const int count = m_lists.categories()->rowCount();
    if (count == 0)
        return -1;
    // An index outside the list shows the first category.
    return m_selectedIndex >= 0 && m_selectedIndex < count ? m_selectedIndex : 0;
}

QString ReplyScreenState::selectedCategoryTitle() const
{
    const int row = selectedCategory();
    // row is either -1 or within [0, rowCount), so categoryAt only sees a valid row.
    return row < 0 ? QString() : m_lists.categories()->categoryAt(row).title;
}

void ReplyScreenState::applySelection()
{
    ChannelListModel *list = channels();
    const int row = selectedCategory();
    if (row < 0) {
        // No category holds an archived channel: every archived channel, unfiltered.
        list->setCategoryId(QString());
        list->setSearchText(QString());
    } else {
        list->setCategoryId(categories()->idAt(row));
        list->setSearchText(m_searchText);
    }
    // Emitted on every call, because a change in the row count can move the effective selection
    // while m_selectedIndex stays the same.
    emit selectionChanged();
}

void ReplyScreenState::setSearchText(const QString &text)
{
    // Equal text returns early: no signal and no refiltering.
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    applySelection();
}

void ReplyScreenState::selectCategory(int row)
{
    // Rows outside the list are ignored, for example an Enter on a focus index left over after the
    // list shrank.
    if (row < 0 || row >= categories()->rowCount())
        return;
    if (!UtilRepository::isAdult(categories()->categoryAt(row).title)) {
        changeCategory(row);
        return;
    }
    // The alert callback may run after this object is gone, so it captures a weak copy of the flag
    // and checks it before touching members.
    const std::weak_ptr<bool> alive = m_alive;
    m_util.showLockAlert([this, alive, row] {
        if (!alive.expired())
            changeCategory(row);
    });
}

void ReplyScreenState::changeCategory(int row)
{
    // The content state is told of the row before the local index and the filter change.
    m_contentBloc.selectChannel(true, row);
    m_selectedIndex = row;
    // A focus in the grid would point into the previous category's channels, so it moves to the
    // newly chosen category row.
    if (m_focus.column == Channels)
        m_focus = {Categories, row};
    applySelection();
    const std::weak_ptr<bool> alive = m_alive;
    // With this as context, Qt drops the timer if the object is destroyed first; the expiry check
    // covers the same case.
    QTimer::singleShot(100, this, [this, alive] {
        if (!alive.expired())
            emit scrollToTop();
    });
}

bool ReplyScreenState::goToPrograms(int row)
{
    const ChannelPtr channel = channels()->channelAt(row);
    // An empty pointer for the row returns false without opening anything; otherwise the result is
    // the shell's.
    if (!channel)
        return false;
    return m_shell.open(QmlAppShell::ReplayProgrammes, {{QStringLiteral("channelId"), channel->id()}},
                        std::function<void()>());
}

void ReplyScreenState::goBack()
{
    m_contentBloc.clearSearch();
    m_shell.pop();
}

// Static and member-free, so it depends only on its arguments. Example with 5 columns and 12
// channels (last row 2): from 7, Down gives min(12, 11) = 11, Up gives 2, and PageUp from 11 gives
// max(11 - 15, 1) = 1.
ReplyScreenState::Focus ReplyScreenState::moveFocus(int key, Focus from, int categoryCount, int channelCount,
                                                    int gridColumns, int selectedCategory)
{
    // gridColumns below 1 counts as 1, which avoids dividing by zero.
    const int columns = std::max(1, gridColumns);
    // With count 0 the range is [0, 0], so clamp returns 0 rather than -1.
    const auto clamp = [](int value, int count) { return std::clamp(value, 0, std::max(0, count - 1)); };
    const Focus categories{Categories, clamp(selectedCategory, categoryCount)};
    if (from.index < 0) {
        // The first key only puts the keyboard on the selected category.
        const bool move = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Right ||
                          key == Qt::Key_Left || key == Qt::Key_PageDown || key == Qt::Key_PageUp;
        // Any other key, or an empty category list, returns from unchanged with index -1, which
        // keyPressed then ignores.
        return move && categoryCount > 0 ? categories : from;
    }
    Focus to = from;
    if (from.column == Categories) {
        switch (key) {
        case Qt::Key_Down:
            to.index = clamp(from.index + 1, categoryCount);
            break;
        case Qt::Key_Up:
            to.index = clamp(from.index - 1, categoryCount);
            break;
        case Qt::Key_PageDown:
            to.index = clamp(from.index + categoryPage, categoryCount);
            break;
        case Qt::Key_PageUp:
            to.index = clamp(from.index - categoryPage, categoryCount);
            break;
        case Qt::Key_Right:
            // Right only enters the grid when it has channels, landing on its first one.
            if (channelCount > 0)
                to = {Channels, 0};
            break;
        default:
            break;
        }
        return to;
    }
    const int row = from.index / columns;
    const int lastRow = (channelCount - 1) / columns;
    switch (key) {
    case Qt::Key_Right:
        // Right stops at the last column of a row and at the last channel.
        if (from.index % columns < columns - 1 && from.index + 1 < channelCount)
            to.index = from.index + 1;
        break;
    case Qt::Key_Left:
        // Left from column 0 returns to the selected category, not to the category row focused
        // before.
        to = from.index % columns == 0 ? categories : Focus{Channels, from.index - 1};
        break;
    case Qt::Key_Down:
        if (row < lastRow)
            to.index = std::min(from.index + columns, channelCount - 1);
        break;
    case Qt::Key_Up:
        if (row > 0)
            to.index = from.index - columns;
        break;
    case Qt::Key_PageDown:
        to.index = std::min(from.index + gridPage * columns, channelCount - 1);
        break;
    case Qt::Key_PageUp:
        // The floor from.index % columns is the top row of the same column, so PageUp keeps the
        // column.
        to.index = std::max(from.index - gridPage * columns, from.index % columns);
        break;
    default:
        break;
    }
    return to;
}

bool ReplyScreenState::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        goBack();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with no focus is still reported as taken.
        if (m_focus.index >= 0) {
            if (m_focus.column == Categories)
                selectCategory(m_focus.index);
            else
                goToPrograms(m_focus.index);
        }
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        const Focus to = moveFocus(key, m_focus, categories()->rowCount(), channels()->rowCount(),
                                   m_gridColumns, selectedCategory());
        // A negative index means the key did not place the focus, so nothing is stored or emitted.
        if (to.index >= 0) {
            m_focus = to;
            emit focusRequested(to.column, to.index);
        }
        return true;
    }
    default:
        return false;
    }
}
