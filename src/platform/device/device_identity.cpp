/*
 * Reads this machine's identity: the first suitable network hardware address from a sysfs-style
 * directory, or the id in a machine-id file, and also parses getmac output. Each returns empty
 * text when nothing qualifies.
 */
#include "platform/device/device_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString readFirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only the first line is kept, length-capped and trimmed; a file that cannot be opened gives
    // empty text.
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

const QRegularExpression &hardwareAddressPattern()
{
    // Unanchored: it finds six hex pairs anywhere in the text, with ':' or '-' between them.
    static const QRegularExpression pattern(QStringLiteral("([0-9A-Fa-f]{2}[:-]){5}([0-9A-Fa-f]{2})"));
    return pattern;
}

bool isZeroAddress(const QString &address)
{
    return std::all_of(address.cbegin(), address.cend(), [](QChar c) { return c == u'0' || c == u':'; });
}

constexpr int loopbackLinkType = 772; // ARPHRD_LOOPBACK

} // namespace

namespace DeviceIdentity {

QString parseGetmacOutput(const QString &output)
{
    const QRegularExpressionMatch match = hardwareAddressPattern().match(output);
    if (!match.hasMatch())
        return {};
    // The case is kept as found, unlike firstHardwareAddress, which upper-cases.
    return match.captured(0).replace(u'-', u':');
}

QString firstHardwareAddress(const DeviceIdentitySources &sources)
{
    const QDir classDir(sources.networkClassDir);
    QStringList names = classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Sorted first because the partition below keeps order within each group; e.g. br0, eth0,
    // veth1, wlan0 become eth0, wlan0, br0, veth1.
    names.sort();
    // Physical interfaces first: virtual ones (bridges, veth pairs, tunnels) may get a fresh
    // address every time they are created.
    std::stable_partition(names.begin(), names.end(), [&](const QString &name) {
        return QFileInfo::exists(classDir.filePath(name + "/device"));
    });
    for (const QString &name : std::as_const(names)) {
        const QString dir = classDir.filePath(name);
        if (name == QLatin1String("lo") || readFirstLine(dir + "/type").toInt() == loopbackLinkType)
            continue;
        const QString address = readFirstLine(dir + "/address");
        const QRegularExpressionMatch match = hardwareAddressPattern().match(address);
        // The length test rejects a line with other text around the address, which the pattern
        // alone would still match inside.
        if (!match.hasMatch() || match.capturedLength(0) != address.size())
            continue;
        const QString normalised = address.toUpper().replace(u'-', u':');
        // An all-zero address such as 00:00:00:00:00:00 is passed over.
        if (!isZeroAddress(normalised))
            return normalised;
    }
    return {};
}

QString machineId(const DeviceIdentitySources &sources)
{
    for (const QString &path : sources.machineIdFiles) {
        QString id = readFirstLine(path);
        id.remove(u'{').remove(u'}');
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace DeviceIdentity
