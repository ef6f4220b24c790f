/*
 * Forwards the facade's dialog calls to the AppShell held in the registry. When none is
 * registered, the calls do nothing and handles come back as 0. The shell is looked up anew on each
 * call, so one registered later is used from then on.
 */
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"

namespace {

// isRegistered is checked first, because get on an unregistered type ends the program through the
// registry's fatal error.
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
        shell->showToast(message, ToastOptions{width, bottomPadding});
}

DialogHandle UtilRepository::showAlertDialog1(const QString &contentUrl, const QVariantMap &properties,
                                              const QString &title, int height, int width,
                                              const DialogPadding &contentPadding,
                                              std::function<void(const QVariant &)> resultAction)
{
    AppShell *shell = shellOf(&m_registry);
    if (!shell)
        return 0;
    // Designated initialisers must follow AlertDialogRequest's member order; the result action is
    // moved in rather than copied.
    return shell->showAlertDialog(AlertDialogRequest{.contentUrl = contentUrl,
                                                     .properties = properties,
                                                     .title = title,
                                                     .height = height,
                                                     .width = width,
                                                     .contentPadding = contentPadding,
                                                     .resultAction = std::move(resultAction)});
}

DialogHandle UtilRepository::showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                                  const QString &title, int height, int width)
{
    AppShell *shell = shellOf(&m_registry);
    return shell ? shell->showYesNoAlertDialog(std::move(yesAction), message, title, height, width) : 0;
}

DialogHandle UtilRepository::showLockAlert(std::function<void()> unlockAction)
{
    AppShell *shell = shellOf(&m_registry);
    // The PIN and the localized title are read at each call, so a newly stored lock code applies
    // to the next lock dialog.
    return shell ? shell->showLockAlert(
                       getLockCode(),
                       getText(QStringLiteral("parent_control"), QStringLiteral("Parent control")),
                       std::move(unlockAction))
                 : 0;
}

DialogHandle UtilRepository::showProgressing()
{
    AppShell *shell = shellOf(&m_registry);
    return shell ? shell->showProgressing() : 0;
}

void UtilRepository::closeDialog(DialogHandle handle)
{
    AppShell *shell = shellOf(&m_registry);
    if (!shell)
        return;
    // Handle 0 means "no handle": it closes the newest progress overlay and never another dialog,
    // matching the 0 returned when no shell exists.
    if (handle)
        shell->closeDialog(handle);
    else
        shell->closeProgressing();
}

QString UtilRepository::getLockCode() const
{
    const QString stored = m_storage.getCoreData(QStringLiteral("lock-code"));
    // An empty stored code counts as none, so clearing the key brings back the configured default.
    if (!stored.isEmpty())
        return stored;
    return m_settings.defaultLockCode;
}
