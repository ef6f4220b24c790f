#include "repositories/util/getmac.h"

#include "platform/device/device_identity.h"

#include <QCoroProcess>
#include <QProcess>

QCoro::Task<QString> runGetmac(QString program)
{
    QProcess process;
    process.setProgram(program);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!co_await qCoro(process).start(QIODevice::ReadOnly))
        co_return QString();
    // The program is not timed out by us; -1 waits for as long as it runs.
    co_await qCoro(process).waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return QString();
    co_return DeviceIdentity::parseGetmacOutput(QString::fromLocal8Bit(process.readAllStandardOutput()));
}
