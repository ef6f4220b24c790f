/*
 * Builds one fake interface folder per call: an address file and a type file of one line each,
 * plus a device folder when physical.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QtTest>

// Adds an interface to a network class directory laid out like /sys/class/net.
inline void addInterface(const QString &root, const QString &name, const QString &address, int type = 1,
                         bool physical = true)
{
    QDir().mkpath(root + "/" + name);
    auto write = [&](const QString &file, const QString &text) {
        QFile f(root + "/" + name + "/" + file);
        // A failed QVERIFY returns only from this lambda, so the other files are still written.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8() + "\n");
    };
    write("address", address);
    write("type", QString::number(type));
    if (physical)
        QDir().mkpath(root + "/" + name + "/device");
}
