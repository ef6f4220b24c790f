// StorageRepository over real box files: the core and playlist boxes, the id lists by kind,
// switching, clearing and closing playlist boxes.
#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/wait_for.h"
#include "support/full_disk.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

Q_DECLARE_METATYPE(ContentsType)

class StorageRepositoryTest : public QObject
{
    Q_OBJECT
private slots:
    void coreBoxOpensAtItsFileName()
    {
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initCoreStorage());
        QCOMPARE(entriesOf(fixture.dataDirectory()), (QStringList{"hive-qev-box.hive", "hive-qev-box.lock"}));
    }

    void absentCoreKeysReadEmpty_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addRow("time-format") << "time-format";
        QTest::addRow("subtitle-size") << "subtitle-size";
        QTest::addRow("stream-format") << "stream-format";
    }
    void absentCoreKeysReadEmpty()
    {
        QFETCH(QString, key);
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initCoreStorage());
        QCOMPARE(storage.getCoreData(key), QString());
    }

    void coreDataReadBackByANewRepository()
    {
        TestRegistry reader;
        {
            TestRegistry writer;
            writer.settings().dataDirectory = reader.dataDirectory();
            auto &storage = writer.get<StorageRepository>();
            qev::waitFor(storage.initCoreStorage());
            storage.saveCoreData(QStringLiteral("device-key"), QStringLiteral("K-1"));
            storage.saveCoreData({{"mac-address", "aa:bb"}, {"language-code", "fr"}});
            // Read back at once, before anything reached the disk.
            QCOMPARE(storage.getCoreData("language-code"), QStringLiteral("fr"));

            // While the writer holds the box, nobody else opens it.
            QVERIFY_THROWS_EXCEPTION(BoxError,
                                     qev::waitFor(reader.get<StorageRepository>().initCoreStorage()));
        }
        auto &storage = reader.get<StorageRepository>();
        qev::waitFor(storage.initCoreStorage());
        QCOMPARE(storage.getCoreData("device-key"), QStringLiteral("K-1"));
        QCOMPARE(storage.getCoreData("mac-address"), QStringLiteral("aa:bb"));
        QCOMPARE(storage.getCoreData("language-code"), QStringLiteral("fr"));
    }

    void idListsByKind_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<ContentsType>("kind");
        QTest::addColumn<QString>("key");
        QTest::addRow("watched movies") << "watched" << ContentsType::movie << "watched-movies";
        QTest::addRow("watched episodes") << "watched" << ContentsType::episod << "watched-episods";
        QTest::addRow("watched series") << "watched" << ContentsType::series << "watched-series";
        QTest::addRow("watched channels") << "watched" << ContentsType::channel << "watched-channels";
        QTest::addRow("favourite movies") << "favorite" << ContentsType::movie << "favorite-movies";
        QTest::addRow("favourite episodes") << "favorite" << ContentsType::episod << "favorite-episods";
        QTest::addRow("favourite series") << "favorite" << ContentsType::series << "favorite-series";
        QTest::addRow("favourite channels") << "favorite" << ContentsType::channel << "favorite-channels";
    }
    void idListsByKind()
    {
        QFETCH(QString, list);
        QFETCH(ContentsType, kind);
        QFETCH(QString, key);
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("7")));
        auto read = [&] {
            return list == "watched" ? storage.getWatchedContents(kind) : storage.getFavoriteContents(kind);
        };
        QCOMPARE(read(), QStringList());
        storage.saveStringData(key, QStringLiteral("12,5"));
        QCOMPARE(read(), (QStringList{"12", "5"}));
        storage.saveStringData(key, QString());
        QCOMPARE(read(), QStringList());
    }

    void otherKindsGiveEmptyLists_data()
    {
        QTest::addColumn<ContentsType>("kind");
        QTest::addRow("program") << ContentsType::program;
        QTest::addRow("none") << ContentsType::none;
        QTest::addRow("m3u") << ContentsType::m3u;
    }
    void otherKindsGiveEmptyLists()
    {
        QFETCH(ContentsType, kind);
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("7")));
        for (const char *key : {"watched-movies", "favorite-movies", "locked-channels"})
            storage.saveStringData(QString::fromLatin1(key), QStringLiteral("1"));
        QCOMPARE(storage.getWatchedContents(kind), QStringList());
        QCOMPARE(storage.getFavoriteContents(kind), QStringList());
        QCOMPARE(storage.getLockedCategories(kind), QStringList());
    }

    void lockedCategoriesShareOneKey()
    {
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("7")));
        storage.saveStringData(QStringLiteral("locked-channels"), QStringLiteral("3,9,11"));
        const QStringList expected{"3", "9", "11"};
        QCOMPARE(storage.getLockedCategories(ContentsType::movie), expected);
        QCOMPARE(storage.getLockedCategories(ContentsType::series), expected);
        QCOMPARE(storage.getLockedCategories(ContentsType::channel), expected);
        QCOMPARE(storage.getLockedCategories(ContentsType::episod), QStringList());
    }

    void lockedCategoriesPerKind()
    {
        TestRegistry reader;
        {
            TestRegistry writer;
            writer.settings().dataDirectory = reader.dataDirectory();
            auto &storage = writer.get<StorageRepository>();
            qev::waitFor(storage.initDataStroage(QStringLiteral("7")));
            // Hidden with the shared list of an earlier version.
            storage.saveStringData(QStringLiteral("locked-channels"), QStringLiteral("7,9"));

            // Hiding live category 7 alone leaves movie category 7 as the shared list has it.
            storage.saveLockedCategories(ContentsType::channel, {QStringLiteral("7")});
            QCOMPARE(storage.getLockedCategories(ContentsType::channel), QStringList{"7"});
            QCOMPARE(storage.getLockedCategories(ContentsType::movie), (QStringList{"7", "9"}));
            // Ids holding commas, repeated and empty entries.
            storage.saveLockedCategories(ContentsType::movie,
                                         {QStringLiteral("Kids, Family"), QString(), QStringLiteral("3"),
                                          QStringLiteral("Kids, Family")});
            QCOMPARE(storage.getLockedCategories(ContentsType::movie), (QStringList{"Kids, Family", "3"}));
            // Every series category shown again: no fallback to the shared list.
            storage.saveLockedCategories(ContentsType::series, {});
            QCOMPARE(storage.getLockedCategories(ContentsType::series), QStringList());
            QCOMPARE(storage.getLockedCategories(ContentsType::episod), QStringList());
            storage.saveLockedCategories(ContentsType::episod, {QStringLiteral("1")});
            QCOMPARE(storage.getStringData(QStringLiteral("locked-channels")), QStringLiteral("7,9"));
        }
        // Read back from the file.
        auto &storage = reader.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("7")));
        QCOMPARE(storage.getLockedCategories(ContentsType::channel), QStringList{"7"});
        QCOMPARE(storage.getLockedCategories(ContentsType::movie), (QStringList{"Kids, Family", "3"}));
        QCOMPARE(storage.getLockedCategories(ContentsType::series), QStringList());
        // A list that cannot be read falls back to the shared one rather than showing everything.
        storage.saveStringData(StorageRepository::lockedCategoriesKey(ContentsType::channel),
                               QStringLiteral("7,8"));
        QCOMPARE(storage.getLockedCategories(ContentsType::channel), (QStringList{"7", "9"}));
    }

    void boxNameOfAPlaylist()
    {
        QCOMPARE(StorageRepository::setBoxName(QStringLiteral("42")), QStringLiteral("qev-42"));
    }

    void switchingPlaylistsKeepsTheFirstOpen()
    {
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("A")));
        storage.saveStringData(QStringLiteral("watched-movies"), QStringLiteral("1,2"));
        const auto first = storage.playlistBox();
        qev::waitFor(storage.initDataStroage(QStringLiteral("B")));
        QCOMPARE(storage.getStringData("watched-movies"), QString());
        storage.saveStringData(QStringLiteral("watched-movies"), QStringLiteral("9"));

        const auto stillOpen = storage.store().find(QStringLiteral("qev-a"));
        QCOMPARE(stillOpen.get(), first.get());
        QVERIFY(stillOpen->isOpen());
        QCOMPARE(stillOpen->value("watched-movies"), QStringLiteral("1,2"));

        // Selecting A again gives the box that stayed open.
        qev::waitFor(storage.initDataStroage(QStringLiteral("a")));
        QCOMPARE(storage.playlistBox().get(), first.get());
        QCOMPARE(storage.getWatchedContents(ContentsType::movie), (QStringList{"1", "2"}));
        QCOMPARE(entriesOf(fixture.dataDirectory()),
                 (QStringList{"qev-a.hive", "qev-a.lock", "qev-b.hive", "qev-b.lock"}));
    }

    void hostilePlaylistIdsOpenNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addRow("slash") << "1/2";
        QTest::addRow("backslash") << "1\\2";
        QTest::addRow("parent") << "../../x";
        QTest::addRow("two dots") << "a..b";
    }
    void hostilePlaylistIdsOpenNothing()
    {
        QFETCH(QString, id);
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("good")));
        const auto current = storage.playlistBox();
        QVERIFY_THROWS_EXCEPTION(BoxError, qev::waitFor(storage.initDataStroage(id)));
        QCOMPARE(storage.playlistBox().get(), current.get()); // the selection is unchanged
        QCOMPARE(entriesOf(fixture.dataDirectory()), (QStringList{"qev-good.hive", "qev-good.lock"}));
        QCOMPARE(entriesOf(fixture.dataDirectory() + "/.."), QStringList{"localData"});
    }

    void clearCoreDataEmptiesTheFile()
    {
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initCoreStorage());
        storage.saveCoreData(QStringLiteral("device-key"), QStringLiteral("K"));
        storage.saveCoreData(QStringLiteral("saved-content-update-date"), QStringLiteral("2026-01-01 10"));
        qev::waitFor(storage.clearCoreData());
        QCOMPARE(storage.getCoreData("device-key"), QString());
        QCOMPARE(sizeOf(fixture.dataDirectory() + "/hive-qev-box.hive"), 0);
    }

    // Openings that finish out of order: the playlist selected last keeps its box current.
    void latestOpeningStaysCurrent()
    {
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("p2")));
        storage.saveStringData(QStringLiteral("k"), QStringLiteral("two"));
        qev::waitFor(storage.initDataStroage(QStringLiteral("p3")));         // p2 stays open in the store
        QCoro::Task<> first = storage.initDataStroage(QStringLiteral("p1")); // read on a worker
        qev::waitFor(storage.initDataStroage(QStringLiteral("p2")));         // open already: at once
        qev::waitFor(std::move(first));
        QCOMPARE(storage.getStringData(QStringLiteral("k")), QStringLiteral("two"));
    }

    void clearingEveryPlaylistBox()
    {
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        for (const QString id : {"1", "2"}) {
            qev::waitFor(storage.initDataStroage(id));
            storage.saveStringData(QStringLiteral("favorite-series"), QStringLiteral("4"));
            storage.saveStringData(QStringLiteral("saved-movies"), QStringLiteral("[]"));
        }
        storage.flush();
        // "3" was listed but never selected: its box is created empty.
        for (const QString id : {"1", "2", "3"})
            qev::waitFor(storage.clearPlaylistBox(id));
        QCOMPARE(storage.getFavoriteContents(ContentsType::series), QStringList()); // current box is "2"
        for (const QString name : {"qev-1", "qev-2", "qev-3"}) {
            QCOMPARE(sizeOf(fixture.dataDirectory() + "/" + name + ".hive"), 0);
            QCOMPARE(storage.store().find(name)->size(), 0);
        }
    }

    void closingThePlaylistBoxOfADeletedPlaylist()
    {
        TestRegistry fixture;
        auto &storage = fixture.get<StorageRepository>();
        qev::waitFor(storage.initDataStroage(QStringLiteral("5")));
        storage.saveStringData(QStringLiteral("watched-movies"), QStringLiteral("1"));
        qev::waitFor(storage.closePlaylistBox(QStringLiteral("5")));
        QVERIFY(!storage.store().find(QStringLiteral("qev-5")));
        QVERIFY(!storage.playlistBox()->isOpen());
        storage.saveStringData(QStringLiteral("watched-movies"), QStringLiteral("1,2")); // not written
        // The lock is released: another store of the same directory can take the box.
        {
            BoxStore other(fixture.dataDirectory());
            QCOMPARE(qev::waitFor(other.open(QStringLiteral("qev-5")))->value("watched-movies"),
                     QStringLiteral("1"));
        }
        // A later selection opens a working box again.
        qev::waitFor(storage.initDataStroage(QStringLiteral("5")));
        QVERIFY(storage.playlistBox()->isOpen());
        QCOMPARE(storage.getStringData("watched-movies"), QStringLiteral("1"));
        // Closing a box that was never opened leaves its (empty) file behind, like any opening.
        qev::waitFor(storage.closePlaylistBox(QStringLiteral("6")));
        QVERIFY(QFile::exists(fixture.dataDirectory() + "/qev-6.hive"));
    }

    // The disk fills while the program runs: the user is told once, whichever box fails and
    // however often, and what was saved meanwhile reaches the files once there is room.
    void fullDiskIsToldOnce()
    {
        TestRegistry fixture;
        StorageRepository &storage = fixture.openBoxes(QStringLiteral("7"));
        storage.saveCoreData("before", "1");
        storage.flush();
        {
            FullDisk core(fixture.dataDirectory() + "/hive-qev-box.hive");
            FullDisk playlist(fixture.dataDirectory() + "/qev-7.hive");
            storage.saveCoreData("password", "s3cret");
            storage.saveStringData("watched-movies", "1,2");
            storage.flush();
            QTRY_COMPARE(fixture.shell().toasts.size(), 1);
            QCOMPARE(fixture.shell().toasts.first(),
                     StorageRepository::writeFailedMessage(QString::fromLocal8Bit(std::strerror(ENOSPC))));
            storage.saveCoreData("password", "s3cret-2");
            storage.flush();
            QCOMPARE(storage.getCoreData("password"), QStringLiteral("s3cret-2"));
        }
        storage.flush();
        QTRY_COMPARE(storage.coreBox()->writeError() + storage.playlistBox()->writeError(), QString());
        QCOMPARE(fixture.shell().toasts.size(), 1);

        // Read from copies: the boxes stay locked by the running repository.
        QTemporaryDir copies;
        for (const char *name : {"/hive-qev-box.hive", "/qev-7.hive"})
            QVERIFY(QFile::copy(fixture.dataDirectory() + name, copies.path() + name));
        BoxStore store(copies.path());
        QCOMPARE(qev::waitFor(store.open("hive-qev-box"))->value("password"), QStringLiteral("s3cret-2"));
        QCOMPARE(qev::waitFor(store.open("qev-7"))->value("watched-movies"), QStringLiteral("1,2"));
    }
};

QTEST_GUILESS_MAIN(StorageRepositoryTest)
#include "tst_storage_repository.moc"
