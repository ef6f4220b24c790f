#pragma once

#include <QString>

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
};
