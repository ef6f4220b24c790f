#include "repositories/util/getmac.h"

#include "platform/device/device_identity.h"

#include <QCoroSignal>
#include <QProcess>

QCoro::Task<QString> runGetmac(QString program)
{
    QProcess process;
    process.setProgram(program);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    // A program that cannot start is reported later through the event loop, so follow the
    // state until the process is over either way. No time-out of our own.
    while (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        co_return QString();
    co_return DeviceIdentity::parseGetmacOutput(QString::fromLocal8Bit(process.readAllStandardOutput()));
}
