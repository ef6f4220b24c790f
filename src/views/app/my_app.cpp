/*
 * Backs the QML singleton MyApp. Each property getter fetches its object from AppContext's
 * registry on every call, and text and time lookups go to UtilRepository. A LocalizationBloc state
 * change bumps textRevision, so bindings that pass it to text() run again.
 */
#include "app/my_app.h"

#include "app/app_context.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"

#include <QDateTime>
#include <QLocale>

#include <QQmlEngine>

MyApp::MyApp(QObject *parent) : QObject(parent)
{
    Registry &registry = AppContext::registry();
    connect(&registry.get<LocalizationBloc>(), &LocalizationBloc::stateChanged, this,
            &MyApp::notifyTextsChanged);
}

MyApp *MyApp::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine is the QObject parent, so the singleton is deleted with the engine.
    auto *app = new MyApp(engine);
    // The holders belong to the registry; the engine must never collect them.
    Registry &registry = AppContext::registry();
    QQmlEngine::setObjectOwnership(&registry.get<LocalizationBloc>(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&registry.get<PlayListBloc>(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&registry.get<EpisodsBloc>(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&registry.get<UserBloc>(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&registry.get<ContentBloc>(), QQmlEngine::CppOwnership);
    return app;
}

QString MyApp::version() const
{
    return AppContext::registry().get<Settings>().appVersion;
}

LocalizationBloc *MyApp::localizationBloc() const
{
    return &AppContext::registry().get<LocalizationBloc>();
}

PlayListBloc *MyApp::playListBloc() const
{
    return &AppContext::registry().get<PlayListBloc>();
}

EpisodsBloc *MyApp::episodsBloc() const
{
    return &AppContext::registry().get<EpisodsBloc>();
}

UserBloc *MyApp::userBloc() const
{
    return &AppContext::registry().get<UserBloc>();
}

ContentBloc *MyApp::contentBloc() const
{
    return &AppContext::registry().get<ContentBloc>();
}

QString MyApp::text(const QString &key, const QString &fallback, int) const
{
    return AppContext::registry().get<UtilRepository>().getText(key, fallback);
}

void MyApp::notifyTextsChanged()
{
    // Every state change counts, even one that leaves the words as they were.
    ++m_textRevision;
    emit textRevisionChanged();
}

QString MyApp::formatTime(double epochSeconds) const
{
    // Seconds become milliseconds with anything below a millisecond cut toward zero, e.g. 12.5
    // gives 12500. The formatter is fetched from UtilRepository on every call.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(epochSeconds * 1000));
    return AppContext::registry().get<UtilRepository>().getTimeFormat().format(at);
}

QString MyApp::decodeBase64(const QString &base64)
{
    // A malformed guide title shows as empty rather than failing the whole line.
    return UtilRepository::tryDecodeBase64(base64).value_or(QString());
}
