/*
 * Connects the QML interface to a registry. The constructor makes the registry the one AppContext
 * hands out and registers the owned shell under both its interfaces. prepareEngine installs the
 * import path and image providers once per engine. load wires up warnings, reminders and the first
 * screen before loading Main.qml.
 */
#include "app/app_bootstrap.h"

#include "app/app_context.h"
#include "app/view_logging.h"
#include "guide/reminder_alerts.h"
#include "repositories/util/reminder_book.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "widgets/poster_cache.h"
#include "widgets/poster_image_provider.h"
#include "widgets/tint_image_provider.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>

AppBootstrap::AppBootstrap(Registry &registry)
{
    // Set first, so the QML singletons created during load read this registry and not the
    // process-wide one.
    AppContext::setRegistry(&registry);
    registry.registerInstance<AppShell>(&m_shell);
    registry.registerInstance<QmlAppShell>(&m_shell);
}

AppBootstrap::~AppBootstrap() = default;


void AppBootstrap::prepareEngine(QQmlEngine &engine)
{
    const QString modules = QStringLiteral("qrc:/qt/qml");
    // Each step checks first, so preparing the same engine twice adds no second import path or
    // provider.
    if (!engine.importPathList().contains(modules))
        engine.addImportPath(modules);
    if (!engine.imageProvider(QStringLiteral("tint")))
        engine.addImageProvider(QStringLiteral("tint"), new TintImageProvider);
    if (!engine.imageProvider(QStringLiteral("poster"))) {
        Registry &registry = AppContext::registry();
        const QString data =
            registry.isRegistered<Settings>() ? registry.get<Settings>().dataDirectory : QString();
        // Without Settings, or with an empty data directory, posters are cached in a "posters"
        // folder under the system temporary folder.
        const QString folder = (data.isEmpty() ? QDir::tempPath() : data) + QStringLiteral("/posters");
        auto cache = std::make_unique<PosterCache>(folder);
        if (registry.isRegistered<Settings>())
            cache->setDownloadLimits(PosterCache::defaultLargestDownload,
                                     registry.get<Settings>().requestTimeLimit());
        engine.addImageProvider(QStringLiteral("poster"), new PosterImageProvider(std::move(cache)));
    }
}

QQuickWindow *AppBootstrap::load(QQmlApplicationEngine &engine, QmlAppShell::Screen first)
{
    prepareEngine(engine);
    // Connected before loading, so warnings raised while Main.qml loads are kept in m_errors.
    // Using the shell as context ends the connection when the shell is destroyed.
    QObject::connect(&engine, &QQmlEngine::warnings, &m_shell, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            m_errors << warning.toString();
            qCWarning(lcQml).noquote() << warning.toString();
        }
    });
    // Reminders are told wherever the user is.
    Registry &registry = AppContext::registry();
    // Created only when a ReminderBook is registered, and only once: a second load keeps the first
    // instance.
    if (!m_reminders && registry.isRegistered<ReminderBook>())
        m_reminders = std::make_unique<ReminderAlerts>(registry);
    engine.setInitialProperties({{QStringLiteral("initialScreen"), int(first)}});
    engine.load(QUrl(QString::fromLatin1(mainUrl)));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}
