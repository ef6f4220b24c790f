#include "reply/reply_screen_state.h"

#include "app/app_context.h"
#include "app/qml_app_shell.h"
#include "blocs/content/content_bloc.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QTimer>

ReplyScreenState::ReplyScreenState(QObject *parent)
    : QObject(parent), m_shell(AppContext::registry().get<QmlAppShell>()),
      m_util(AppContext::registry().get<UtilRepository>()),
      m_contentBloc(AppContext::registry().get<ContentBloc>()),
      m_lists(AppContext::registry(), ContentsType::channel)
{
    categories()->setCatchUp(true);
    channels()->setArchivedOnly(true);
    m_loading = m_contentBloc.state().status == ContentProcessStatus::LOADING;
    connect(&m_contentBloc, &ContentBloc::stateChanged, this, [this](const ContentState &state) {
        const bool loading = state.status == ContentProcessStatus::LOADING;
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
    applySelection();
}

ReplyScreenState::~ReplyScreenState()
{
    *m_alive = false;
}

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
    emit selectionChanged();
}

void ReplyScreenState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    applySelection();
}

void ReplyScreenState::selectCategory(int row)
{
    if (row < 0 || row >= categories()->rowCount())
        return;
    if (!UtilRepository::isAdult(categories()->categoryAt(row).title)) {
        changeCategory(row);
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_util.showLockAlert([this, alive, row] {
        if (!alive.expired())
            changeCategory(row);
    });
}

void ReplyScreenState::changeCategory(int row)
{
    m_contentBloc.selectChannel(true, row);
    m_selectedIndex = row;
    applySelection();
    const std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(100, this, [this, alive] {
        if (!alive.expired())
            emit scrollToTop();
    });
}

bool ReplyScreenState::goToPrograms(int row)
{
    const ChannelPtr channel = channels()->channelAt(row);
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

bool ReplyScreenState::keyPressed(int key)
{
    if (key == Qt::Key_Escape) {
        goBack();
        return true;
    }
    return false;
}
