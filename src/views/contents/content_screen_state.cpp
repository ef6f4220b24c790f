/*
 * Backs the catalogue screen of movies or series: a category list, a grid of the selected
 * category's items and a search box, each a keyboard region. build() makes the CatalogueLists for
 * one kind and keeps the grid's category in step with the category list, and setKindName()
 * rebuilds only for another kind. Keys go through keyPressed() to gridKey() or categoryKey() by
 * the current region; a chosen category, order or search each move or clear the tile mark. Opening
 * an item pushes the detail screen and blocks further navigation until the shell's close callback
 * runs detailClosed(). A shared flag lets delayed callbacks tell whether the object still lives.
 */
#include "contents/content_screen_state.h"

#include "app/app_context.h"
#include "app/view_logging.h"
#include "blocs/content/content_bloc.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QTimer>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// m_region holds one of these names, and keyPressed dispatches keys by it.
const QString categoriesRegion = u"categories"_s;
const QString gridRegion = u"grid"_s;
const QString searchRegion = u"search"_s;

} // namespace

ContentScreenState::ContentScreenState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_util(AppContext::registry().get<UtilRepository>()),
      m_contentBloc(AppContext::registry().get<ContentBloc>())
{
    // loading is derived from the bloc's status, so the last value is kept and loadingChanged is
    // published only when it flips.
    m_wasLoading = loading();
    connect(&m_contentBloc, &ContentBloc::stateChanged, this, [this] {
        const bool now = loading();
        if (now != m_wasLoading) {
            m_wasLoading = now;
            emit loadingChanged();
        }
    });
}

// This constructor builds at once; the other waits for setKindName.
ContentScreenState::ContentScreenState(ContentsType kind, QObject *parent) : ContentScreenState(parent)
{
    build(kind);
}

ContentScreenState::~ContentScreenState()
{
    *m_alive = false;
}

void ContentScreenState::setKindName(const QString &kind)
{
    // Any kind but "series" is a movie.
    const ContentsType wanted = kind == u"series" ? ContentsType::series : ContentsType::movie;
    // Set while the screen is made; a later value of the same kind changes nothing.
    if (!m_lists || wanted != m_kind)
        build(wanted);
}

void ContentScreenState::build(ContentsType kind)
{
    // The category selection goes back to the first row for the new kind.
    m_kind = kind;
    m_selectedCategory = 0;
    // The hidden categories are read here, once for the screen's life.
    m_lists = std::make_unique<CatalogueLists>(AppContext::registry(), kind);
    // A new category list (a load finished meanwhile) keeps the selected row where it can.
    connect(categories(), &QAbstractItemModel::modelReset, this, [this] {
        // An empty new list leaves the grid's category as it was. Otherwise a selection past the
        // new end goes back to row 0; for example row 4 selected and three categories arriving
        // gives row 0.
        const int count = categories()->rowCount();
        if (count == 0)
            return;
        if (m_selectedCategory >= count)
            m_selectedCategory = 0;
        contents()->setCategoryId(categories()->idAt(m_selectedCategory));
        emit selectedCategoryChanged();
    });
    // The grid starts on the first category when the list already holds one.
    if (categories()->rowCount() > 0)
        contents()->setCategoryId(categories()->idAt(0));
    emit kindChanged();
    emit selectedCategoryChanged();
}

QString ContentScreenState::heading() const
{
    return m_kind == ContentsType::series ? m_util.getText(u"series"_s, u"Series"_s)
                                          : m_util.getText(u"movies"_s, u"Movies"_s);
}

QString ContentScreenState::selectedCategoryTitle() const
{
    // Before build there are no lists and the title is "".
    return categories() ? categories()->categoryAt(m_selectedCategory).title : QString();
}

QStringList ContentScreenState::orderLabels() const
{
    return {m_util.getText(u"order_by_default"_s, u"Order Default"_s),
            m_util.getText(u"order_by_added"_s, u"Order by Added"_s),
            m_util.getText(u"order_by_a_z"_s, u"Order by A-Z"_s),
            m_util.getText(u"order_by_z_a"_s, u"Order by Z-A"_s),
            m_util.getText(u"order_by_rating"_s, u"Order by Rating"_s)};
}

bool ContentScreenState::loading() const
{
    return m_contentBloc.state().status == ContentProcessStatus::LOADING;
}

void ContentScreenState::setSearchText(const QString &text)
{
    // The search filters the grid; the mark goes to the first tile when the grid has the keyboard
    // and rows remain, and is cleared otherwise.
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (contents())
        contents()->setSearchText(text);
    setTileIndex(m_region == gridRegion && contents() && contents()->rowCount() > 0 ? 0 : -1);
    emit searchTextChanged();
}

void ContentScreenState::setLarge(bool large)
{
    if (large == m_large)
        return;
    m_large = large;
    emit largeChanged();
}

void ContentScreenState::selectCategory(int row)
{
    // Ignored before build and for a row outside the list.
    if (!categories() || row < 0 || row >= categories()->rowCount())
        return;
    // The cursor moves to the row at once, even for a locked category that may never be applied.
    setCategoryCursor(row);
    const CategoryModel category = categories()->categoryAt(row);
    // An adult category asks for the lock code first, and the callback applies it only if this
    // object still lives.
    if (UtilRepository::isAdult(category.title)) {
        // Only a correct PIN changes the category; a wrong one or a cancel keeps the old one.
        const std::weak_ptr<bool> alive = m_alive;
        m_shell.showLockAlert(m_util.getLockCode(), m_util.getText(u"parent_control"_s, u"Parent control"_s),
                              [this, alive, id = category.id] {
                                  if (alive.expired())
                                      return;
                                  // The list may have changed while the prompt was open.
                                  const int at = categories()->rowOfId(id);
                                  // The category was removed meanwhile, so nothing is applied.
                                  if (at >= 0)
                                      applyCategory(at);
                              });
        return;
    }
    applyCategory(row);
}

void ContentScreenState::applyCategory(int row)
{
    // Selection and cursor both move, since a category applied after the PIN prompt may differ
    // from where the cursor was.
    m_selectedCategory = row;
    setCategoryCursor(row);
    // Selecting a category always derives its items again, the same one included.
    const QString id = categories()->idAt(row);
    // The same category is refreshed; another one is set by id.
    if (contents()->categoryId() == id)
        contents()->refresh();
    else
        contents()->setCategoryId(id);
    setTileIndex(-1);
    emit selectedCategoryChanged();
    const std::weak_ptr<bool> alive = m_alive;
    // The request to scroll to the top comes 100 ms later, and only if this object still lives.
    QTimer::singleShot(100, this, [this, alive] {
        if (!alive.expired())
            emit scrollToTopRequested();
    });
}

void ContentScreenState::chooseOrder(int order)
{
    // Orders outside 0 to orderCount - 1 are ignored.
    if (order < 0 || order >= ContentListModel::orderCount)
        return;
    m_order = order;
    if (contents())
        contents()->setOrder(order);
    setTileIndex(-1);
    emit orderChanged();
}

void ContentScreenState::openItem(int row)
{
    if (!contents())
        return;
    const ContentPtr item = contents()->contentAt(row);
    if (!item)
        return;
    // The tile is marked even while navigation is blocked.
    setTileIndex(row);
    if (!m_navigationAllowed)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    const bool opened = m_shell.open(
        QmlAppShell::Detail, {{u"kind"_s, contentsTypeName(m_kind)}, {u"item"_s, QVariant::fromValue(item)}},
        [this, alive] {
            if (!alive.expired())
                detailClosed();
        });
    // Navigation is blocked only when the shell opened the detail screen; its close callback runs
    // detailClosed.
    if (opened) {
        m_navigationAllowed = false;
        emit navigationAllowedChanged();
    }
}

void ContentScreenState::detailClosed()
{
    m_navigationAllowed = true;
    emit navigationAllowedChanged();
    // Marks changed in the detail screen move items in or out of the filtered categories; the
    // rows that stay are kept in place, so the grid stays where it was.
    const QString openedId = contents()->idAt(m_tileIndex);
    // The opened item's id is read before the refresh. If the item is still listed, the mark
    // follows it to its new row; if not, it stays at the old index capped at the last row.
    // Example: tile 7 opened, the item drops out and 5 rows remain, so the mark becomes 4.
    const int tile = m_tileIndex;
    contents()->refresh();
    const int count = contents()->rowCount();
    const int row = openedId.isEmpty() ? -1 : contents()->rowOfId(openedId);
    m_tileIndex = row >= 0 ? row : std::min(tile, count - 1);
    emit tileIndexChanged();
}

void ContentScreenState::hoverTile(int row)
{
    // The pointer only marks the tile: the grid scrolls for the keyboard alone.
    if (contents() && row >= 0 && row < contents()->rowCount() && row != m_tileIndex) {
        m_tileIndex = row;
        emit tileIndexChanged();
    }
}

void ContentScreenState::focusRegion(const QString &region)
{
    if (region == gridRegion) {
        // The grid always takes the keyboard at its first tile.
        setTileIndex(contents() && contents()->rowCount() > 0 ? 0 : -1);
    }
    setRegion(region);
}

void ContentScreenState::setRegion(const QString &region)
{
    if (region == m_region)
        return;
    m_region = region;
    emit regionChanged();
}

void ContentScreenState::setTileIndex(int row)
{
    // An equal row publishes nothing; a row of 0 or more also asks the grid to show it.
    if (row == m_tileIndex)
        return;
    m_tileIndex = row;
    emit tileIndexChanged();
    if (row >= 0)
        emit tileShown(row);
}

void ContentScreenState::setCategoryCursor(int row)
{
    if (row == m_categoryCursor)
        return;
    m_categoryCursor = row;
    emit categoryCursorChanged();
}

bool ContentScreenState::keyPressed(int key)
{
    // Before build no key is handled.
    if (!m_lists)
        return false;
    switch (key) {
    case Qt::Key_Escape:
        goBack();
        return true;
    case Qt::Key_Tab:
    // Tab and Backtab swap grid and categories; from the search box both go to the grid.
    case Qt::Key_Backtab:
        focusRegion(m_region == gridRegion ? categoriesRegion : gridRegion);
        return true;
    default:
        break;
    }
    if (m_region == gridRegion)
        return gridKey(key);
    if (m_region == categoriesRegion)
        return categoryKey(key);
    // The search box: Down goes to the grid.
    if (key == Qt::Key_Down) {
        focusRegion(gridRegion);
        return true;
    }
    return false;
}

bool ContentScreenState::gridKey(int key)
{
    // An empty grid only answers Up, which goes to the search box.
    const int count = contents()->rowCount();
    const int cols = columns();
    const int at = m_tileIndex;
    if (count == 0) {
        if (key == Qt::Key_Up) {
            setRegion(searchRegion);
            return true;
        }
        return false;
    }
    // No tile is marked yet.
    if (at < 0) {
        // The first key only puts the mark on the first tile.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
            setTileIndex(0);
            return true;
        }
        return false;
    }
    switch (key) {
    case Qt::Key_Right:
        if (at + 1 < count)
            setTileIndex(at + 1);
        return true;
    case Qt::Key_Left:
        // Left from a tile in the first column hands the keyboard to the categories and keeps the
        // mark. With 4 columns, tile 8 goes to the categories and tile 9 to 8.
        if (at % cols == 0)
            setRegion(categoriesRegion);
        else
            setTileIndex(at - 1);
        return true;
    case Qt::Key_Down:
        // A short last row: Down from above it goes to its last tile.
        if (at + cols < count)
            setTileIndex(at + cols);
        else if (at / cols < (count - 1) / cols)
            setTileIndex(count - 1);
        return true;
    case Qt::Key_Up:
        // Up from the first row goes to the search box.
        if (at < cols)
            setRegion(searchRegion);
        else
            setTileIndex(at - cols);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        openItem(at);
        return true;
    default:
        return false;
    }
}

bool ContentScreenState::categoryKey(int key)
{
    // Up and Down move the cursor only; Enter applies the category under it, and Right hands the
    // keyboard to the grid.
    const int count = categories()->rowCount();
    switch (key) {
    case Qt::Key_Down:
        if (m_categoryCursor + 1 < count)
            setCategoryCursor(m_categoryCursor + 1);
        return true;
    case Qt::Key_Up:
        if (m_categoryCursor > 0)
            setCategoryCursor(m_categoryCursor - 1);
        return true;
    case Qt::Key_Right:
        focusRegion(gridRegion);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        selectCategory(m_categoryCursor);
        return true;
    default:
        return false;
    }
}

void ContentScreenState::goBack()
{
    // The screen leaves through the shell's stack.
    m_shell.pop();
}
