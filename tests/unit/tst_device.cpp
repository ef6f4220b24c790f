/*
 * Tests how the device identity is found: taking the first MAC address out of getmac's text
 * output, picking one hardware address from a fake network directory built with addInterface,
 * reading a machine id from a list of candidate files, and running a getmac program as a
 * coroutine. Each helper is given its inputs, a directory and a list of paths or a program path,
 * so the tests build those inputs in temporary directories. When nothing is found, the result is
 * an empty string.
 */
#include "platform/device/device_identity.h"
#include "repositories/util/getmac.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

#include "support/fake_net_class.h"

namespace {

// A stand-in "getmac" program that prints `output` and exits with `exitCode`.
QString writeProgram(const QTemporaryDir &dir, const QByteArray &output, int exitCode)
{
    // The output goes into its own file and the script only cats it, so CR/LF pairs and
    // backslashes in the table reach the parser byte for byte, with no shell quoting.
    const QString outputPath = dir.filePath("output.txt");
    QFile out(outputPath);
    out.open(QIODevice::WriteOnly);
    out.write(output);
    out.close();
    const QString path = dir.filePath("getmac");
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\ncat '" + outputPath.toUtf8() + "'\nexit " + QByteArray::number(exitCode) + "\n");
    script.close();
    // The program can only be started with execute permission; the script itself relies on
    // /bin/sh.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A getmac-style table with CRLF line endings and dashed addresses. Both rows hold an address, and
// the first row's address is the expected one, so order decides.
const QByteArray getmacTable =
    "\r\nPhysical Address    Transport Name\r\n"
    "=================== ==========================================================\r\n"
    "A4-BB-6D-12-34-5F   \\Device\\Tcpip_{6E2B8F2A-0000-4C8E-9A1E-2B5C1D7F0A11}\r\n"
    "0A-00-27-00-00-0C   Media disconnected\r\n";

} // namespace

class DeviceTest : public QObject
{
    Q_OBJECT
private slots:
    void parsesGetmacOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        // Dashes become colons; the other rows show that case is kept as found and that mixed
        // separators are accepted.
        QTest::addRow("table with dashes") << QString::fromLatin1(getmacTable) << "A4:BB:6D:12:34:5F";
        QTest::addRow("colons kept") << "Physical Address\n00:1A:2b:3C:4d:5E  x"
                                     << "00:1A:2b:3C:4d:5E";
        QTest::addRow("mixed separators") << "00-1A:2B-3C:4D-5E"
                                          << "00:1A:2B:3C:4D:5E";
        QTest::addRow("first of several") << "aa-bb-cc-dd-ee-ff 11-22-33-44-55-66"
                                          << "aa:bb:cc:dd:ee:ff";
        // The "N/A" line has no address, so the address on the next line is used.
        QTest::addRow("disabled adapter first") << "N/A  Disconnected\r\n12-34-56-78-9A-BC  \\Device"
                                                << "12:34:56:78:9A:BC";
        QTest::addRow("no address") << "No network adapters were found."
                                    << "";
        // Five groups do not make an address, so nothing is returned.
        QTest::addRow("too short") << "12-34-56-78-9A"
                                   << "";
        QTest::addRow("empty") << ""
                               << "";
    }
    void parsesGetmacOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(DeviceIdentity::parseGetmacOutput(output), expected);
    }

    void picksAStableHardwareAddress_data()
    {
        // Each row is name, address, type, physical. Type 772 is the link type these rows treat as
        // loopback, and a physical value of 1 marks a real device.
        QTest::addColumn<QStringList>("interfaces"); // name,address,type,physical
        QTest::addColumn<QString>("expected");
        // Results are upper-cased. With lo skipped, eth0 wins over wlan0 because interfaces are
        // tried in name order.
        QTest::addRow("skips loopback and sorts by name")
            << QStringList{"lo,00:00:00:00:00:00,772,0", "wlan0,aa:bb:cc:dd:ee:01,1,1",
                           "eth0,02:fc:00:00:00:01,1,1"}
            << "02:FC:00:00:00:01";
        QTest::addRow("physical before virtual")
            << QStringList{"docker0,02:42:ac:11:00:02,1,0", "enp3s0,3c:52:82:00:00:aa,1,1"}
            << "3C:52:82:00:00:AA";
        QTest::addRow("virtual when nothing else")
            << QStringList{"lo,00:00:00:00:00:00,772,0", "veth1,36:0f:63:67:02:e2,1,0"}
            << "36:0F:63:67:02:E2";
        // a0 sorts first and is marked physical, but its link type makes it loopback, so b0 is
        // chosen.
        QTest::addRow("loopback by link type")
            << QStringList{"a0,11:22:33:44:55:66,772,1", "b0,66:55:44:33:22:11,1,1"} << "66:55:44:33:22:11";
        QTest::addRow("zero address skipped")
            << QStringList{"a0,00:00:00:00:00:00,1,1", "b0,66:55:44:33:22:11,1,1"} << "66:55:44:33:22:11";
        // A twelve-byte address is not a six-byte Ethernet address, and tun0 has none, so nothing
        // is left.
        QTest::addRow("non-ethernet address skipped")
            << QStringList{"a0,00:00:00:00:00:00:00:00:00:00:00:00,1,1", "tun0,,65534,0"} << "";
        QTest::addRow("only loopback") << QStringList{"lo,00:00:00:00:00:00,772,0"} << "";
        QTest::addRow("no interfaces") << QStringList{} << "";
    }
    void picksAStableHardwareAddress()
    {
        QFETCH(QStringList, interfaces);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/net");
        for (const QString &line : interfaces) {
            const QStringList f = line.split(u',');
            addInterface(dir.path() + "/net", f[0], f[1], f[2].toInt(), f[3] == "1");
        }
        // Only the directory matters here, so the list of paths is left empty.
        QCOMPARE(DeviceIdentity::firstHardwareAddress({dir.path() + "/net", {}}), expected);
    }

    void missingNetworkDirectoryGivesNothing()
    {
        // A missing directory gives an empty string, not an error.
        QCOMPARE(DeviceIdentity::firstHardwareAddress({"/nonexistent/net", {}}), QString());
    }

    void readsTheMachineId_data()
    {
        QTest::addColumn<QByteArrayList>("files");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << QByteArrayList{"3d1219c7c4c5404aaa1f6d2a48adfda4\n"}
                               << "3d1219c7c4c5404aaa1f6d2a48adfda4";
        QTest::addRow("braces removed") << QByteArrayList{"{6E2B8F2A-0000-4C8E-9A1E-2B5C1D7F0A11}"}
                                        << "6E2B8F2A-0000-4C8E-9A1E-2B5C1D7F0A11";
        // An empty file counts as no id and the next file is read; the trailing newline is
        // dropped.
        QTest::addRow("first empty, second used") << QByteArrayList{"", "abc123\n"} << "abc123";
        QTest::addRow("none") << QByteArrayList{} << "";
    }
    void readsTheMachineId()
    {
        QFETCH(QByteArrayList, files);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // A path that does not exist comes first, so every row also checks that a missing file is
        // passed over.
        QStringList paths{dir.filePath("absent")};
        for (int i = 0; i < files.size(); ++i) {
            QFile file(dir.filePath(QString::number(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(files[i]);
            paths << file.fileName();
        }
        QCOMPARE(DeviceIdentity::machineId({dir.path(), paths}), expected);
    }

    void runsTheSystemProgram_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::addRow("success") << getmacTable << 0 << "A4:BB:6D:12:34:5F";
        // A non-zero exit discards the output even though it holds an address.
        QTest::addRow("non-zero exit") << getmacTable << 1 << "";
        QTest::addRow("no address") << QByteArray("nothing here\n") << 0 << "";
    }
    void runsTheSystemProgram()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString program = writeProgram(dir, output, exitCode);
        // QCoro::waitFor runs the coroutine to completion here, so the test stays synchronous.
        QCOMPARE(QCoro::waitFor(runGetmac(program)), expected);
    }

    void missingSystemProgramGivesNothing()
    {
        QTemporaryDir dir;
        // A program that cannot be started gives an empty string instead of an error.
        QCOMPARE(QCoro::waitFor(runGetmac(dir.filePath("no-such-program"))), QString());
    }
};

QTEST_GUILESS_MAIN(DeviceTest)
#include "tst_device.moc"
