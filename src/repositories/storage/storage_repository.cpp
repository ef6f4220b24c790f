/*
 * Connects the rest of the program to two boxes of a BoxStore: the core box, named coreBoxName,
 * and the current playlist box, named "qev-" plus the playlist id. Both start memory-only and are
 * replaced by the opened boxes when initCoreStorage or initDataStroage finishes; the store itself
 * is made on the first call of store(), in Settings::dataDirectory. Watched and favourite lists
 * are kept in the current box as comma-joined ids, locked categories as a JSON array. Write
 * failures reported by the store are logged, and the first one of a run is also shown as a toast.
 */
#include "repositories/storage/storage_repository.h"

#include "repositories/storage/box_store.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "shared/utils/app_shell.h"
#include "shared/utils/logging.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

QStringList splitIds(const QString &text)
{
    // Splitting "" would give a list holding one empty id.
    if (text.isEmpty())
        return {};
    // Empty pieces are kept: "a,,b" gives "a", "" and "b".
    return text.split(QLatin1Char(','));
}

} // namespace

StorageRepository::StorageRepository(Registry &registry)
    : m_registry(registry), m_settings(registry.get<Settings>()),
      m_core(Box::memoryOnly(QString::fromLatin1(coreBoxName))), m_current(Box::memoryOnly(QString()))
{
    // The program ends through the event loop; whatever is still queued goes out first.
    if (auto *app = QCoreApplication::instance()) {
        m_quitWatch = std::make_unique<QObject>();
        // m_quitWatch is the context object, so resetting it disconnects this lambda that uses
        // `this`.
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_quitWatch.get(), [this] { flush(); });
    }
}

StorageRepository::~StorageRepository()
{
    // The quit connection goes first so flush() cannot reach a store being destroyed; destroying
    // the store flushes and closes every box.
    m_quitWatch.reset();
    m_store.reset();
}

BoxStore &StorageRepository::store()
{
    // The data directory is settled by start-up after the registry is filled.
    if (!m_store) {
        m_store = std::make_unique<BoxStore>(m_settings.dataDirectory);
        // The store is owned by this object, so the handler capturing `this` cannot outlive it.
        m_store->setWriteStatusHandler(
            [this](const QString &path, const QString &reason) { onWriteStatus(path, reason); });
    }
    return *m_store;
}

QString StorageRepository::writeFailedMessage(const QString &reason)
{
    return QStringLiteral("Your settings and lists could not be saved (%1). Changes are kept and saved as "
                          "soon as the disk allows.")
        .arg(reason);
}

void StorageRepository::onWriteStatus(const QString &path, const QString &reason)
{
    if (reason.isEmpty()) {
        qCInfo(lcStore, "%s is written again", qPrintable(path));
        return;
    }
    qCWarning(lcStore, "cannot write to %s: %s", qPrintable(path), qPrintable(reason));
    // A disk that fills stays full for a while: one notice is enough.
    if (m_toldWriteFailure || !m_registry.isRegistered<AppShell>())
        return;
    m_toldWriteFailure = true;
    m_registry.get<AppShell>().showToast(writeFailedMessage(reason), ToastOptions{520});
}

QCoro::Task<> StorageRepository::initCoreStorage()
{
    // When open throws BoxError the assignment never happens and m_core stays as it was.
    m_core = co_await store().open(QString::fromLatin1(coreBoxName));
}

QCoro::Task<> StorageRepository::initDataStroage(const QString &playlistId)
{
    // Openings may finish out of order; the box of the latest one stays current.
    const quint64 opening = ++m_openings;
    std::shared_ptr<Box> box = co_await store().open(setBoxName(playlistId));
    if (opening == m_openings)
        m_current = std::move(box);
}

QString StorageRepository::setBoxName(const QString &playlistId)
{
    return QStringLiteral("qev-") + playlistId;
}

QString StorageRepository::getCoreData(const QString &key) const
{
    return m_core->value(key);
}

void StorageRepository::saveCoreData(const QString &key, const QString &value)
{
    m_core->put(key, value);
}

void StorageRepository::saveCoreData(const QList<Entry> &values)
{
    m_core->putAll(values);
}

QString StorageRepository::getStringData(const QString &key) const
{
    return m_current->value(key);
}

void StorageRepository::saveStringData(const QString &key, const QString &value)
{
    m_current->put(key, value);
}

void StorageRepository::saveStringData(const QList<Entry> &values)
{
    m_current->putAll(values);
}

QCoro::Task<> StorageRepository::clearCoreData()
{
    // The copy keeps the box alive across the await even if initCoreStorage replaces m_core
    // meanwhile.
    const std::shared_ptr<Box> core = m_core;
    co_await core->clear();
}

QStringList StorageRepository::getWatchedContents(ContentsType type) const
{
    switch (type) {
    case ContentsType::movie:
        return splitIds(getStringData(QStringLiteral("watched-movies")));
    // "episod" is the enum's spelling, and the stored key follows it.
    case ContentsType::episod:
        return splitIds(getStringData(QStringLiteral("watched-episods")));
    case ContentsType::series:
        return splitIds(getStringData(QStringLiteral("watched-series")));
    case ContentsType::channel:
        return splitIds(getStringData(QStringLiteral("watched-channels")));
    default:
        return {};
    }
}

QStringList StorageRepository::getFavoriteContents(ContentsType type) const
{
    switch (type) {
    case ContentsType::movie:
        return splitIds(getStringData(QStringLiteral("favorite-movies")));
    case ContentsType::episod:
        return splitIds(getStringData(QStringLiteral("favorite-episods")));
    case ContentsType::series:
        return splitIds(getStringData(QStringLiteral("favorite-series")));
    case ContentsType::channel:
        return splitIds(getStringData(QStringLiteral("favorite-channels")));
    default:
        return {};
    }
}

QString StorageRepository::lockedCategoriesKey(ContentsType type)
{
    switch (type) {
    case ContentsType::movie:
        return QStringLiteral("locked-movie-categories");
    case ContentsType::series:
        return QStringLiteral("locked-series-categories");
    case ContentsType::channel:
        return QStringLiteral("locked-live-categories");
    // Episodes have no list, so getLockedCategories and saveLockedCategories ignore them.
    default:
        return {};
    }
}

QStringList StorageRepository::getLockedCategories(ContentsType type) const
{
    const QString key = lockedCategoriesKey(type);
    if (key.isEmpty())
        return {};
    // A JSON array of texts, so that an id may hold a ",". An empty list is stored as "[]", so
    // a kind whose every category was shown again does not fall back to the shared list.
    const QString own = getStringData(key);
    // An absent value, or one that is not a JSON array, falls back to "locked-channels"; a stored
    // "[]" is an array and gives an empty list. Non-text elements read as "".
    if (!own.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(own.toUtf8());
        if (document.isArray()) {
            QStringList ids;
            for (const QJsonValue &id : document.array())
                ids << id.toString();
            return ids;
        }
    }
    return splitIds(getStringData(QStringLiteral("locked-channels")));
}

void StorageRepository::saveLockedCategories(ContentsType type, const QStringList &ids)
{
    const QString key = lockedCategoriesKey(type);
    if (key.isEmpty())
        return;
    QJsonArray array;
    QSet<QString> seen;
    for (const QString &id : ids) {
        // Empty and repeated ids are dropped, keeping first-seen order: "a", "", "a", "b" is
        // stored as ["a","b"].
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        array.append(id);
    }
    saveStringData(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> StorageRepository::clearPlaylistBox(const QString &playlistId)
{
    // Opens the box if it is not open yet (the store returns an open one as is), without touching
    // m_current.
    const std::shared_ptr<Box> box = co_await store().open(setBoxName(playlistId));
    co_await box->clear();
}

QCoro::Task<> StorageRepository::closePlaylistBox(const QString &playlistId)
{
    const QString name = setBoxName(playlistId);
    // The box is opened first so that close has an open box to write out and release.
    co_await store().open(name);
    co_await store().close(name);
}

QCoro::Task<> StorageRepository::removePlaylistBox(const QString &playlistId)
{
    const QString name = setBoxName(playlistId);
    // A playlist that was never opened has no box, and none is made for it now.
    if (!store().exists(name))
        co_return;
    const std::shared_ptr<Box> box = co_await store().open(name);
    co_await box->clear();
    co_await store().close(name);
}

void StorageRepository::flush()
{
    // Before store() was first called there is no store and nothing to write.
    if (m_store)
        m_store->flush();
}
