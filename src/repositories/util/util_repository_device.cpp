#include "repositories/storage/storage_repository.h"
#include "repositories/util/getmac.h"
#include "repositories/util/util_repository.h"

#include <QUuid>

namespace {

const QString deviceIdKey = QStringLiteral("windows-device-id");
const QString deviceKeyKey = QStringLiteral("device-key");

} // namespace

QCoro::Task<bool> UtilRepository::getDeviceId()
{
    const QString stored = m_storage.getCoreData(deviceIdKey);
    m_session.deviceKey = m_storage.getCoreData(deviceKeyKey);
    if (!stored.isEmpty()) {
        m_session.deviceId = stored;
        co_return true;
    }

#ifdef Q_OS_WIN
    QString id = co_await runGetmac();
#else
    // No "getmac" here: the same fact, a hardware address in upper case joined by ":", comes
    // straight from the network interfaces.
    QString id = DeviceIdentity::firstHardwareAddress(m_deviceSources);
#endif
    if (id.isEmpty())
        id = DeviceIdentity::machineId(m_deviceSources);
    // A machine without either still needs an identifier that stays the same on every start;
    // once stored it is reused like any other.
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    m_storage.saveCoreData(deviceIdKey, id);
    m_session.deviceId = id;
    co_return true;
}
