/*
 * Test double for AppShell: it counts each request to go back home and keeps every toast's message
 * and options in the order they arrived, for tests to check.
 */
#pragma once

#include "shared/utils/app_shell.h"

#include <QList>
#include <QStringList>

// Records what the core asked of the interface.
class RecordingShell : public AppShell
{
public:
    using AppShell::showToast;

    void replaceWithHome() override { ++homeRequests; }
    void showToast(const QString &message, const ToastOptions &options) override
    {
        toasts << message;
        toastOptions << options;
    }

    int homeRequests{0};
    QStringList toasts;
    QList<ToastOptions> toastOptions;
};
