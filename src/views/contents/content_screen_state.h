#pragma once

#include "app/qml_app_shell.h"
#include "lists/catalogue_lists.h"
#include "shared/utils/contents_type.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class StorageRepository;
class UtilRepository;
class ContentBloc;

// The movie or series browser: the kind's categories without the hidden ones, the items of the
// selected category searched and sorted, the keyboard regions (category list, grid, search box)
// and the opening of the detail screen. The QML screen draws and forwards keys and clicks.
class ContentScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "movie" or "series"; set once, before anything else is read.
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY kindChanged)
    Q_PROPERTY(CategoryListModel *categories READ categories NOTIFY kindChanged)
    Q_PROPERTY(ContentListModel *contents READ contents NOTIFY kindChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY kindChanged)
    Q_PROPERTY(int selectedCategoryIndex READ selectedCategoryIndex NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QString selectedCategoryTitle READ selectedCategoryTitle NOTIFY selectedCategoryChanged)
    Q_PROPERTY(int orderIndex READ orderIndex NOTIFY orderChanged)
    Q_PROPERTY(QString orderLabel READ orderLabel NOTIFY orderChanged)
    Q_PROPERTY(QStringList orderLabels READ orderLabels CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The keyboard region: "categories", "grid" or "search".
    Q_PROPERTY(QString region READ region NOTIFY regionChanged)
    // The category row under the keyboard mark in the category list.
    Q_PROPERTY(int categoryCursor READ categoryCursor NOTIFY categoryCursorChanged)
    // The tile under the keyboard mark (-1: none).
    Q_PROPERTY(int tileIndex READ tileIndex NOTIFY tileIndexChanged)
    // A window taller than 720 pixels: five columns instead of four.
    Q_PROPERTY(bool large READ large WRITE setLarge NOTIFY largeChanged)
    Q_PROPERTY(int columns READ columns NOTIFY largeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool navigationAllowed READ navigationAllowed NOTIFY navigationAllowedChanged)

public:
    explicit ContentScreenState(QObject *parent = nullptr);
    ContentScreenState(ContentsType kind, QObject *parent = nullptr);
    ~ContentScreenState() override;

    ContentsType kind() const { return m_kind; }
    QString kindName() const { return m_lists ? contentsTypeName(m_kind) : QString(); }
    void setKindName(const QString &kind);
    CategoryListModel *categories() const { return m_lists ? m_lists->categories() : nullptr; }
    ContentListModel *contents() const { return m_lists ? m_lists->contents() : nullptr; }
    QString heading() const;
    int selectedCategoryIndex() const { return m_selectedCategory; }
    QString selectedCategoryTitle() const;
    int orderIndex() const { return m_order; }
    QString orderLabel() const { return orderLabels().value(m_order); }
    QStringList orderLabels() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString region() const { return m_region; }
    int categoryCursor() const { return m_categoryCursor; }
    int tileIndex() const { return m_tileIndex; }
    bool large() const { return m_large; }
    void setLarge(bool large);
    int columns() const { return m_large ? 5 : 4; }
    bool loading() const;
    bool navigationAllowed() const { return m_navigationAllowed; }

    // A click on category row `row`: adult categories open only after the parental PIN.
    Q_INVOKABLE void selectCategory(int row);
    Q_INVOKABLE void chooseOrder(int order);
    // A click on tile `row` (or Enter on it): the detail screen, once until it closes.
    Q_INVOKABLE void openItem(int row);
    Q_INVOKABLE void hoverTile(int row);
    // Moves the keyboard to a region ("categories", "grid" or "search").
    Q_INVOKABLE void focusRegion(const QString &region);
    // A key-down event of the screen; true when taken.
    Q_INVOKABLE bool keyPressed(int key);
    Q_INVOKABLE void goBack();

signals:
    void kindChanged();
    void selectedCategoryChanged();
    void orderChanged();
    void searchTextChanged();
    void regionChanged();
    void categoryCursorChanged();
    void tileIndexChanged();
    void largeChanged();
    void loadingChanged();
    void navigationAllowedChanged();
    // The grid goes back to its top (a moment after a category change).
    void scrollToTopRequested();
    // The view shows this tile (keyboard moves).
    void tileShown(int row);
    void orderDialogRequested();

private:
    void build(ContentsType kind);
    void applyCategory(int row);
    void setRegion(const QString &region);
    void setTileIndex(int row);
    void setCategoryCursor(int row);
    void detailClosed();
    bool gridKey(int key);
    bool categoryKey(int key);

    QmlAppShell &m_shell;
    UtilRepository &m_util;
    ContentBloc &m_contentBloc;
    ContentsType m_kind{ContentsType::movie};
    std::unique_ptr<CatalogueLists> m_lists;
    int m_selectedCategory{0};
    int m_categoryCursor{0};
    int m_order{0};
    QString m_searchText;
    QString m_region{QStringLiteral("categories")};
    int m_tileIndex{-1};
    bool m_large{false};
    bool m_navigationAllowed{true};
    bool m_wasLoading{false};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
