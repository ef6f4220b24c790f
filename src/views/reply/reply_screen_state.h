#pragma once

#include "lists/catalogue_lists.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ContentBloc;
class QmlAppShell;
class UtilRepository;

// The catch-up screen: the live categories holding archived channels (without the hidden ones
// and "favorites") and the archived channels of the selected category, searched by title.
// Choosing a channel opens its programme screen.
class ReplyScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CategoryListModel *categories READ categories CONSTANT)
    Q_PROPERTY(ChannelListModel *channels READ channels CONSTANT)
    // The selected row of `categories`, -1 when no category is shown.
    Q_PROPERTY(int selectedCategory READ selectedCategory NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCategoryTitle READ selectedCategoryTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The content state is loading its catalogue.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Columns of the channel grid, set by the screen (5, or 6 in a large window).
    Q_PROPERTY(int gridColumns MEMBER m_gridColumns NOTIFY gridColumnsChanged)

public:
    // The keyboard's place: a column (categories or channels) and a row in it.
    enum Column { Categories, Channels };
    struct Focus
    {
        int column{Categories};
        int index{-1};
        bool operator==(const Focus &) const = default;
    };
    // Rows a page key moves in the category list, and grid rows in the channel grid.
    static constexpr int categoryPage = 10;
    static constexpr int gridPage = 3;

    // Where an arrow or page key moves the keyboard from `from`; `from` itself when it does
    // not move. `selectedCategory` is where the category column is entered.
    static Focus moveFocus(int key, Focus from, int categoryCount, int channelCount, int gridColumns,
                           int selectedCategory);

    explicit ReplyScreenState(QObject *parent = nullptr);
    ~ReplyScreenState() override;

    CategoryListModel *categories() { return m_lists.categories(); }
    ChannelListModel *channels() { return m_lists.channels(); }
    int selectedCategory() const;
    QString selectedCategoryTitle() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool loading() const { return m_loading; }

    // A click on category row `row`: an adult category asks for the PIN first.
    Q_INVOKABLE void selectCategory(int row);
    // Opens the programme screen of the channel at grid row `row`; nothing while one is open.
    Q_INVOKABLE bool goToPrograms(int row);
    // Clears the content state's search and closes the screen.
    Q_INVOKABLE void goBack();
    // A key-down event; returns whether the key was taken. Escape goes back; arrows and page
    // keys move the keyboard within and between the two columns; Enter does what a click does.
    Q_INVOKABLE bool keyPressed(int key);
    Focus focus() const { return m_focus; }

signals:
    void selectionChanged();
    void searchTextChanged();
    void loadingChanged();
    // Scroll the channel grid back to its top.
    void scrollToTop();
    void gridColumnsChanged();
    // Give the keyboard focus to row `index` of `column` (after the short focus delay).
    void focusRequested(int column, int index);

private:
    void changeCategory(int row);
    // Applies the selected category and the search to the channel list.
    void applySelection();

    QmlAppShell &m_shell;
    UtilRepository &m_util;
    ContentBloc &m_contentBloc;
    mutable CatalogueLists m_lists;
    int m_selectedIndex{0};
    int m_gridColumns{5};
    Focus m_focus;
    QString m_searchText;
    bool m_loading{false};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
