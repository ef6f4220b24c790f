#pragma once

#include "shared/utils/app_shell.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class Registry;

class UtilRepository
{
public:
    explicit UtilRepository(Registry &registry);

    // Dialogs (util_repository_dialogs.cpp): shown by the interface's AppShell.
    void showToast(const QString &message, int width = 300, int bottomPadding = -1);
    void showAlertDialog1(const QString &contentUrl, const QVariantMap &properties, const QString &title, int height,
                          int width, const DialogPadding &contentPadding = DialogPadding{});
    void showYesNoAlertDialog(std::function<void()> yesAction, const QString &message, const QString &title,
                              int height, int width);
    void showLockAlert(std::function<void()> unlockAction);
    void showProgressing();
    void closeDialog();
    // The parental PIN: the stored "lock-code", or the configured default when none is stored.
    QString getLockCode() const;

private:
    Registry *m_dialogRegistry{nullptr};
};
