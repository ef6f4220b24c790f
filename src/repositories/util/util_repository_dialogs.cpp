#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"

namespace {

AppShell *shellOf(Registry *registry)
{
    // Without an interface (command-line tools, core tests without a shell) dialogs are no-ops.
    if (!registry || !registry->isRegistered<AppShell>())
        return nullptr;
    return &registry->get<AppShell>();
}

} // namespace

void UtilRepository::showToast(const QString &message, int width, int bottomPadding)
{
    if (AppShell *shell = shellOf(&m_registry))
        shell->showToastAt(message, width, bottomPadding);
}

void UtilRepository::showAlertDialog1(const QString &contentUrl, const QVariantMap &properties,
                                      const QString &title, int height, int width,
                                      const DialogPadding &contentPadding)
{
    if (AppShell *shell = shellOf(&m_registry))
        shell->showAlertDialog(contentUrl, properties, title, height, width, contentPadding);
}

void UtilRepository::showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                          const QString &title, int height, int width)
{
    if (AppShell *shell = shellOf(&m_registry))
        shell->showYesNoAlertDialog(std::move(yesAction), message, title, height, width);
}

void UtilRepository::showLockAlert(std::function<void()> unlockAction)
{
    if (AppShell *shell = shellOf(&m_registry))
        shell->showLockAlert(getLockCode(),
                             getText(QStringLiteral("parent_control"), QStringLiteral("Parent control")),
                             std::move(unlockAction));
}

void UtilRepository::showProgressing()
{
    if (AppShell *shell = shellOf(&m_registry))
        shell->showProgressing();
}

void UtilRepository::closeDialog()
{
    if (AppShell *shell = shellOf(&m_registry))
        shell->closeDialog();
}

QString UtilRepository::getLockCode() const
{
    const QString stored = m_storage.getCoreData(QStringLiteral("lock-code"));
    if (!stored.isEmpty())
        return stored;
    return m_settings.defaultLockCode;
}
