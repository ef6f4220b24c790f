#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// Inner margins around the content of a titled dialog.
struct DialogPadding
{
    int left{15};
    int top{30};
    int right{15};
    int bottom{20};
};

// What the core asks of the interface: navigation and notices. The interface registers its
// implementation in the registry before the first screen; tests register a recording double.
class AppShell
{
public:
    virtual ~AppShell() = default;

    // Replaces the whole navigation stack by the home screen.
    virtual void replaceWithHome() = 0;
    // Queues a short notice at the bottom of the current page.
    virtual void showToast(const QString &message) = 0;

    // The same notice with its width and bottom margin; a negative margin places the notice's
    // lower edge 30 pixels below the middle of the window.
    virtual void showToastAt(const QString &message, int width, int bottomPadding)
    {
        Q_UNUSED(width)
        Q_UNUSED(bottomPadding)
        showToast(message);
    }

    // Opens a modal titled dialog showing the QML component at `contentUrl`, built with
    // `properties`. The content closes the dialog itself.
    virtual void showAlertDialog(const QString &contentUrl, const QVariantMap &properties,
                                 const QString &title, int height, int width, const DialogPadding &padding)
    {
        Q_UNUSED(contentUrl)
        Q_UNUSED(properties)
        Q_UNUSED(title)
        Q_UNUSED(height)
        Q_UNUSED(width)
        Q_UNUSED(padding)
    }

    // Opens a modal question; `yesAction` runs after the dialog has closed through "Ok".
    virtual void showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                      const QString &title, int height, int width)
    {
        Q_UNUSED(yesAction)
        Q_UNUSED(message)
        Q_UNUSED(title)
        Q_UNUSED(height)
        Q_UNUSED(width)
    }

    // Opens the parental PIN prompt; `unlockAction` runs after it has closed on `lockCode`.
    virtual void showLockAlert(const QString &lockCode, const QString &title,
                               std::function<void()> unlockAction)
    {
        Q_UNUSED(lockCode)
        Q_UNUSED(title)
        Q_UNUSED(unlockAction)
    }

    // Opens a modal overlay with the loading spinner; closeDialog() takes it away.
    virtual void showProgressing() {}
    // Closes the topmost dialog without running its action.
    virtual void closeDialog() {}
};
