#pragma once

#include "lists/category_list_model.h"
#include "lists/channel_list_model.h"
#include "lists/content_list_model.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class Registry;
class ContentBloc;
class StorageRepository;
class ParentalLock;

// The category list and the item list of one catalogue kind, kept in step with the content
// state: a screen state owns one and hands its models to QML. New lists reset the models;
// changed marks update single rows. The kind's hidden categories are read when it is made.
// Until the parental PIN was entered in this session, the items of adult categories are left
// out of every item list ("all", "favorites", "recent", searches); the categories themselves
// stay, behind the PIN prompt, and the counts of "all" and the other pseudo-categories leave their
// items out.
class CatalogueLists : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")
    Q_PROPERTY(CategoryListModel *categories READ categories CONSTANT)
    Q_PROPERTY(ChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(ContentListModel *contents READ contents CONSTANT)

public:
    // `kind` is movie, series or channel; channels fill `channels`, the others `contents`.
    CatalogueLists(Registry &registry, ContentsType kind, QObject *parent = nullptr);

    ContentsType kind() const { return m_kind; }
    CategoryListModel *categories() { return &m_categories; }
    ChannelListModel *channels() { return &m_channels; }
    const ChannelListModel &channels() const { return m_channels; }
    ContentListModel *contents() { return &m_contents; }

    // Reads the hidden categories again (after the settings changed them).
    void reloadHidden();

    // The ids of the categories for adults among these.
    static QSet<QString> adultCategoryIds(const CategoryList &categories);

private:
    void readContinuedSeries();
    // The adult categories of these categories while the session is locked, else none. Without
    // `derive` the item list is about to be replaced and derives its rows then.
    void applyLock(const CategoryList &categories, bool derive = true);

    ContentsType m_kind;
    StorageRepository &m_storage;
    ParentalLock &m_lock;
    CategoryListModel m_categories;
    ChannelListModel m_channels;
    ContentListModel m_contents;
};
