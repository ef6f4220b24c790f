#pragma once

#include <QString>
#include <QVariant>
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

// Names one open dialog, so that its opener can close exactly that one. 0 names none.
using DialogHandle = int;

// Options of a notice: its width, and the distance of its lower edge from the bottom of the
// window; a negative distance places the lower edge 30 pixels below the middle of the window.
struct ToastOptions
{
    int width{300};
    int bottomPadding{-1};
};

// A titled dialog around the QML component at `contentUrl`, built with `properties` and given
// the dialog frame as its `dialog` property. The content ends the dialog with
// `dialog.finish(value)`, which closes it and then runs `resultAction` with the value; any
// other way of closing (the content's `dialog.close()`, Escape, a click outside, closeDialog())
// runs `dismissAction` instead.
struct AlertDialogRequest
{
    QString contentUrl;
    QVariantMap properties;
    QString title;
    int height{0};
    int width{0};
    DialogPadding contentPadding{};
    std::function<void(const QVariant &)> resultAction{};
    std::function<void()> dismissAction{};
};

// What the core asks of the interface: navigation and notices. The interface registers its
// implementation in the registry before the first screen; tests register a recording double.
class AppShell
{
public:
    virtual ~AppShell() = default;

    // Replaces the whole navigation stack by the home screen.
    virtual void replaceWithHome() = 0;

    // Queues a short notice on the current page.
    virtual void showToast(const QString &message, const ToastOptions &options) = 0;
    void showToast(const QString &message) { showToast(message, ToastOptions{}); }

    // Opens a modal titled dialog (see AlertDialogRequest).
    virtual DialogHandle showAlertDialog(const AlertDialogRequest &request)
    {
        Q_UNUSED(request)
        return 0;
    }
    DialogHandle showAlertDialog(const QString &contentUrl, const QVariantMap &properties,
                                 const QString &title, int height, int width, const DialogPadding &padding)
    {
        return showAlertDialog(AlertDialogRequest{contentUrl, properties, title, height, width, padding});
    }

    // Opens a modal question; `yesAction` runs after the dialog has closed through "Ok".
    virtual DialogHandle showYesNoAlertDialog(std::function<void()> yesAction, const QString &message,
                                              const QString &title, int height, int width)
    {
        Q_UNUSED(yesAction)
        Q_UNUSED(message)
        Q_UNUSED(title)
        Q_UNUSED(height)
        Q_UNUSED(width)
        return 0;
    }

    // Opens the parental PIN prompt; `unlockAction` runs after it has closed on `lockCode`.
    virtual DialogHandle showLockAlert(const QString &lockCode, const QString &title,
                                       std::function<void()> unlockAction)
    {
        Q_UNUSED(lockCode)
        Q_UNUSED(title)
        Q_UNUSED(unlockAction)
        return 0;
    }

    // Opens a modal overlay with the loading spinner.
    virtual DialogHandle showProgressing() { return 0; }

    // Closes the dialog `handle` without running its result action; nothing when it has
    // already closed. Never touches another dialog.
    virtual void closeDialog(DialogHandle handle) { Q_UNUSED(handle) }
    // Closes the newest progress overlay that is still open; never a dialog of another kind.
    virtual void closeProgressing() {}
};
