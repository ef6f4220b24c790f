#pragma once

#include "shared/utils/app_shell.h"

#include <QStringList>

// Records what the core asked of the interface.
class RecordingShell : public AppShell
{
public:
    void replaceWithHome() override { ++homeRequests; }
    void showToast(const QString &message) override { toasts << message; }

    int homeRequests{0};
    QStringList toasts;
};
