#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/language_strings.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "support/fake_net_class.h"

class UtilRepositoryTest : public QObject
{
    Q_OBJECT
private slots:
    void parentalLockOpensForTheSession_data();
    void parentalLockOpensForTheSession();
    void cleanup() { LanguageStrings::replace({}); }

    void getTextLooksUpTheWordTable_data()
    {
        QTest::addColumn<QJsonObject>("words");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QJsonObject words{{"exit", "Beenden"}, {"nothing", QJsonValue::Null}, {"empty", ""}};
        QTest::addRow("present") << words << "exit"
                                 << "Beenden";
        QTest::addRow("empty text is a value") << words << "empty"
                                               << "";
        QTest::addRow("null value") << words << "nothing"
                                    << "Fallback";
        QTest::addRow("absent") << words << "missing"
                                << "Fallback";
        QTest::addRow("case-sensitive key") << words << "EXIT"
                                            << "Fallback";
        QTest::addRow("empty table") << QJsonObject() << "exit"
                                     << "Fallback";
    }
    void getTextLooksUpTheWordTable()
    {
        QFETCH(QJsonObject, words);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TestRegistry fixture;
        LanguageStrings::replace(words);
        QCOMPARE(fixture.get<UtilRepository>().getText(key, QStringLiteral("Fallback")), expected);
    }

    void wordTableIsReplacedWhole()
    {
        LanguageStrings::replace(QJsonObject{{"a", "1"}});
        const QJsonObject before = LanguageStrings::data();
        LanguageStrings::replace(QJsonObject{{"b", "2"}});
        QCOMPARE(before.value("a").toString(), QStringLiteral("1")); // a held copy is unchanged
        QCOMPARE(LanguageStrings::text("a", "x"), QStringLiteral("x"));
        QCOMPARE(LanguageStrings::text("b", "x"), QStringLiteral("2"));
    }

    void timeFormatReadsTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::addRow("24-hour") << "24-hour"
                                 << "HH:mm a"
                                 << "14:15 PM";
        QTest::addRow("unset") << ""
                               << "hh:mm a"
                               << "02:15 PM";
        QTest::addRow("anything else") << "12-hour"
                                       << "hh:mm a"
                                       << "02:15 PM";
    }
    void timeFormatReadsTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        TestRegistry fixture;
        if (!setting.isEmpty())
            fixture.get<StorageRepository>().saveCoreData("time-format", setting);
        const TimeFormat format = fixture.get<UtilRepository>().getTimeFormat();
        QCOMPARE(format.pattern(), pattern);
        QCOMPARE(format.format(QDateTime(QDate(2024, 5, 1), QTime(14, 15))), expected);
    }

    void decodeBase64_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expected");
        QTest::addRow("ascii") << "SGVsbG8gV29ybGQ=" << true << "Hello World";
        QTest::addRow("no padding needed") << "YWJj" << true << "abc";
        QTest::addRow("two pad characters") << "YQ==" << true << "a";
        QTest::addRow("utf-8") << QString::fromLatin1(QStringLiteral("Grüße – 日本").toUtf8().toBase64())
                               << true << QStringLiteral("Grüße – 日本");
        QTest::addRow("empty") << "" << true << "";
        QTest::addRow("missing padding") << "YQ" << false << "";
        QTest::addRow("invalid character") << "SGVs*G8=" << false << "";
        QTest::addRow("url-safe alphabet") << "-_8=" << false << "";
        QTest::addRow("padding in the middle") << "YQ==YWJj" << false << "";
        QTest::addRow("three pad characters") << "Y===" << false << "";
        QTest::addRow("only padding") << "====" << false << "";
        QTest::addRow("embedded space") << "SGVs bG8=" << false << "";
        QTest::addRow("not utf-8") << QString::fromLatin1(QByteArray("\xff\xfe\x41").toBase64()) << false
                                   << "";
    }
    void decodeBase64()
    {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QFETCH(QString, expected);
        TestRegistry fixture;
        UtilRepository &util = fixture.get<UtilRepository>();
        if (valid) {
            QCOMPARE(util.decodeBase64(input), expected);
            QCOMPARE(UtilRepository::tryDecodeBase64(input).value_or("?"), expected);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, util.decodeBase64(input));
            QVERIFY(!UtilRepository::tryDecodeBase64(input).has_value());
        }
    }

    void isAdult_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("adult");
        QTest::addRow("adult") << "Adult" << true;
        QTest::addRow("plural inside text") << "FOR ADULTS ONLY" << true;
        QTest::addRow("upper-case xxx") << "XXX Movies" << true;
        QTest::addRow("inside a word") << "Pornography" << true;
        QTest::addRow("news") << "News" << false;
        QTest::addRow("near miss") << "xx adul" << false;
        QTest::addRow("empty") << "" << false;
    }
    void isAdult()
    {
        QFETCH(QString, name);
        QFETCH(bool, adult);
        QCOMPARE(UtilRepository::isAdult(name), adult);
    }

    void isFullScreen_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("full");
        QTest::addRow("fixed window") << 720.0 << false;
        QTest::addRow("one pixel more") << 721.0 << true;
        QTest::addRow("fraction above") << 720.5 << true;
        QTest::addRow("small") << 600.0 << false;
        QTest::addRow("full hd") << 1080.0 << true;
    }
    void isFullScreen()
    {
        QFETCH(double, height);
        QFETCH(bool, full);
        QCOMPARE(UtilRepository::isFullScreen(height), full);
    }

    void deviceIdComesFromTheHardwareOnFirstStart()
    {
        QTemporaryDir net;
        addInterface(net.path(), "lo", "00:00:00:00:00:00", 772, false);
        addInterface(net.path(), "eth1", "02:fc:00:00:00:02");
        addInterface(net.path(), "eth0", "0a:1b:2c:3d:4e:5f");
        TestRegistry fixture;
        StorageRepository &storage = fixture.get<StorageRepository>();
        storage.saveCoreData("device-key", "KEY-42");
        UtilRepository &util = fixture.get<UtilRepository>();
        util.setDeviceSources({net.path(), {}});

        QVERIFY(QCoro::waitFor(util.getDeviceId()));
        QCOMPARE(util.session().deviceId, QStringLiteral("0A:1B:2C:3D:4E:5F"));
        QCOMPARE(util.session().deviceKey, QStringLiteral("KEY-42"));
        QCOMPARE(storage.getCoreData("windows-device-id"), QStringLiteral("0A:1B:2C:3D:4E:5F"));
    }

    void storedDeviceIdIsReused()
    {
        QTemporaryDir net;
        addInterface(net.path(), "eth0", "0a:1b:2c:3d:4e:5f");
        TestRegistry fixture;
        StorageRepository &storage = fixture.get<StorageRepository>();
        storage.saveCoreData("windows-device-id", "11:22:33:44:55:66");
        UtilRepository &util = fixture.get<UtilRepository>();
        util.setDeviceSources({net.path(), {}});

        QVERIFY(QCoro::waitFor(util.getDeviceId()));
        QCOMPARE(util.session().deviceId, QStringLiteral("11:22:33:44:55:66"));
        QCOMPARE(util.session().deviceKey, QString()); // no key stored yet
        QCOMPARE(storage.getCoreData("windows-device-id"), QStringLiteral("11:22:33:44:55:66"));
    }

    void deviceIdFallsBackToTheMachineId()
    {
        QTemporaryDir dir;
        addInterface(dir.path() + "/net", "lo", "00:00:00:00:00:00", 772, false);
        QFile machineId(dir.path() + "/machine-id");
        QVERIFY(machineId.open(QIODevice::WriteOnly));
        machineId.write("{3d1219c7c4c5404aaa1f6d2a48adfda4}\n");
        machineId.close();
        TestRegistry fixture;
        UtilRepository &util = fixture.get<UtilRepository>();
        util.setDeviceSources({dir.path() + "/net", {dir.path() + "/missing", machineId.fileName()}});

        QVERIFY(QCoro::waitFor(util.getDeviceId()));
        QCOMPARE(util.session().deviceId, QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4"));
        QCOMPARE(fixture.get<StorageRepository>().getCoreData("windows-device-id"), util.session().deviceId);
    }

    void deviceIdWithoutAnySourceIsStillStable()
    {
        QTemporaryDir dir;
        TestRegistry fixture;
        UtilRepository &util = fixture.get<UtilRepository>();
        util.setDeviceSources({dir.path() + "/none", {dir.path() + "/none"}});

        QVERIFY(QCoro::waitFor(util.getDeviceId()));
        const QString first = util.session().deviceId;
        QVERIFY(!first.isEmpty());
        QVERIFY(!first.contains(u'{'));
        QVERIFY(QCoro::waitFor(util.getDeviceId()));
        QCOMPARE(util.session().deviceId, first);
    }

    void deviceIdOnThisMachine()
    {
        // Whatever this machine offers, the identifier is non-empty and stored.
        TestRegistry fixture;
        UtilRepository &util = fixture.get<UtilRepository>();
        QVERIFY(QCoro::waitFor(util.getDeviceId()));
        QVERIFY(!util.session().deviceId.isEmpty());
        QCOMPARE(fixture.get<StorageRepository>().getCoreData("windows-device-id"), util.session().deviceId);
    }
};

void UtilRepositoryTest::parentalLockOpensForTheSession_data()
{
    // Steps: a PIN tried ("w" wrong, "r" right) or "+N" milliseconds passing; the answers.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("answers"); // A accepted, W wrong, H held by the wait
    QTest::addColumn<bool>("unlocked");
    QTest::addRow("right at once") << QStringList{"r"} << "A" << true;
    QTest::addRow("four wrong, then right") << QStringList{"w", "w", "w", "w", "r"} << "WWWWA" << true;
    QTest::addRow("five wrong hold the right one")
        << QStringList{"w", "w", "w", "w", "w", "r", "+29999", "r"} << "WWWWWHH" << false;
    QTest::addRow("after the wait the right one opens")
        << QStringList{"w", "w", "w", "w", "w", "+30000", "r"} << "WWWWWA" << true;
    QTest::addRow("after the wait five more wrong hold again")
        << QStringList{"w", "w", "w", "w", "w", "+30000", "w", "w", "w", "w", "w", "r"} << "WWWWWWWWWWH"
        << false;
    QTest::addRow("a right one starts the count again")
        << QStringList{"w", "w", "w", "w", "r", "w", "w", "w", "w", "r"} << "WWWWAWWWWA" << true;
}

void UtilRepositoryTest::parentalLockOpensForTheSession()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, answers);
    QFETCH(bool, unlocked);
    qint64 now = 1000;
    ParentalLock lock;
    lock.setClock([&now] { return now; });
    QSignalSpy opened(&lock, &ParentalLock::unlockedChanged);
    QString got;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('+'))) {
            now += step.mid(1).toLongLong();
            continue;
        }
        const ParentalLock::Answer answer = lock.tryPin(
            step == u"r" ? QStringLiteral("7391") : QStringLiteral("1234"), QStringLiteral("7391"));
        got += answer == ParentalLock::Answer::Accepted
                   ? u'A'
                   : (answer == ParentalLock::Answer::Wrong ? u'W' : u'H');
    }
    QCOMPARE(got, answers);
    QCOMPARE(lock.isUnlocked(), unlocked);
    QCOMPARE(opened.size(), unlocked ? 1 : 0);
    if (!unlocked)
        QVERIFY(lock.waitMessage().contains(QString::number(lock.waitSecondsLeft())));
    // Closed again, as at a new start: no wait, no session.
    lock.relock();
    QVERIFY(!lock.isUnlocked());
    QCOMPARE(lock.waitLeft(), 0);
    // An empty lock code never opens.
    ParentalLock other;
    QCOMPARE(other.tryPin(QString(), QString()), ParentalLock::Answer::Wrong);
}

QTEST_GUILESS_MAIN(UtilRepositoryTest)
#include "tst_util.moc"
