#include "app/app_bootstrap.h"

#include "app/app_context.h"
#include "shared/config/registry.h"
#include "widgets/tint_image_provider.h"

#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>

AppBootstrap::AppBootstrap(Registry &registry)
{
    AppContext::setRegistry(&registry);
    registry.registerInstance<AppShell>(&m_shell);
    registry.registerInstance<QmlAppShell>(&m_shell);
}

AppBootstrap::~AppBootstrap() = default;

QQuickWindow *AppBootstrap::load(QQmlApplicationEngine &engine)
{
    engine.addImageProvider(QStringLiteral("tint"), new TintImageProvider);
    QObject::connect(&engine, &QQmlEngine::warnings, &m_shell, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            m_errors << warning.toString();
    });
    engine.load(QUrl(QString::fromLatin1(mainUrl)));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}
