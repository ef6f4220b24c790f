#pragma once

#include <QString>
#include <QStringList>

// Where this machine's identity is read from. The defaults are the Linux locations; tests point
// them at a prepared directory.
struct DeviceIdentitySources
{
    QString networkClassDir{QStringLiteral("/sys/class/net")};
    QStringList machineIdFiles{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
};

// The platform facts behind the device identifier.
namespace DeviceIdentity {

// The first network hardware address in the output of the Windows "getmac" program, with "-"
// written as ":"; empty when the output holds none.
QString parseGetmacOutput(const QString &output);

// The hardware address of the first network interface that is not a loopback and has a non-zero
// address, in upper case joined by ":"; empty when there is none. Interfaces backed by a device
// (physical ones) come before virtual ones, each group in name order, so the choice does not
// change between starts.
QString firstHardwareAddress(const DeviceIdentitySources &sources = {});

// The machine id from the first readable, non-empty machine-id file, with "{" and "}" removed;
// empty when there is none.
QString machineId(const DeviceIdentitySources &sources = {});

} // namespace DeviceIdentity
