/*
 * Tests LocalizationState and LocalizationBloc. Each bloc test builds a TestRegistry, stores a
 * JSON list of languages under "languages" in StorageRepository, sets the session language in
 * UtilRepository, then calls selectLanguage. It checks the states published on stateChanged, the
 * stored "language-code", the session code and the process-wide LanguageStrings word table.
 * cleanup empties that table after every test, since it outlives each fixture.
 */
#include "blocs/localization/localization_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/language_strings.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Two records share code "de" so the tests can show which one wins; "xx" has no words.
const QString languages =
    QStringLiteral(R"([{"code":"en","name":"English","words":{"exit":"Exit"}},)"
                   R"({"code":"de","name":"Deutsch","words":{"exit":"Beenden","back":"Zurück"},"rtl":false},)"
                   R"({"code":"de","name":"Second German","words":{"exit":"Never used"}},)"
                   R"({"code":"xx","name":"No words"}])");

// Each stateChanged emission carries the state as its first argument.
QList<LocalizationState> published(const QSignalSpy &spy)
{
    QList<LocalizationState> states;
    for (const QList<QVariant> &arguments : spy)
        states << arguments.at(0).value<LocalizationState>();
    return states;
}

LocalizationState make(LocalizationProcessStatus status, const QString &code)
{
    return LocalizationState{status, code};
}

} // namespace

class LocalizationTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { LanguageStrings::replace({}); }

    void stateTextAndEquality()
    {
        const LocalizationState initial;
        QCOMPARE(initial.status, LocalizationProcessStatus::INIT);
        QCOMPARE(initial.selectedCode, QString());
        QCOMPARE(initial.toString(), QStringLiteral("state is {INIT} |||| {}"));
        const LocalizationState selected =
            initial.copyWith(LocalizationProcessStatus::SELECTED, QStringLiteral("de"));
        QCOMPARE(selected.toString(), QStringLiteral("state is {SELECTED} |||| {de}"));
        // copyWith with only a status keeps the selected code.
        QCOMPARE(selected.copyWith(LocalizationProcessStatus::SELECT).selectedCode, QStringLiteral("de"));
        QVERIFY(selected == make(LocalizationProcessStatus::SELECTED, "de"));
        QVERIFY(selected != make(LocalizationProcessStatus::SELECT, "de"));
        QVERIFY(selected != make(LocalizationProcessStatus::SELECTED, "en"));
    }

    void selectingALanguage()
    {
        TestRegistry fixture;
        StorageRepository &storage = fixture.get<StorageRepository>();
        storage.saveCoreData("languages", languages);
        storage.saveCoreData("language-code", "en");
        UtilRepository &util = fixture.get<UtilRepository>();
        util.session().languageCode = "en";
        LanguageStrings::replace(QJsonObject{{"exit", "Exit"}});
        LocalizationBloc bloc(fixture.registry());
        QSignalSpy spy(&bloc, &LocalizationBloc::stateChanged);

        bloc.selectLanguage("de");

        // SELECT carries the code of the state before, empty at first, and SELECTED the new code.
        QCOMPARE(published(spy), (QList<LocalizationState>{make(LocalizationProcessStatus::SELECT, ""),
                                                           make(LocalizationProcessStatus::SELECTED, "de")}));
        QCOMPARE(bloc.state(), make(LocalizationProcessStatus::SELECTED, "de"));
        QCOMPARE(storage.getCoreData("language-code"), QStringLiteral("de"));
        QCOMPARE(util.session().languageCode, QStringLiteral("de"));
        // The first record with the code wins.
        QCOMPARE(util.getText("exit", "x"), QStringLiteral("Beenden"));
        QCOMPARE(util.getText("back", "x"), QStringLiteral("Zurück"));
    }

    void choosingTheCurrentLanguagePublishesNothing()
    {
        TestRegistry fixture;
        fixture.get<StorageRepository>().saveCoreData("languages", languages);
        fixture.get<UtilRepository>().session().languageCode = "de";
        LocalizationBloc bloc(fixture.registry());
        QSignalSpy spy(&bloc, &LocalizationBloc::stateChanged);

        bloc.selectLanguage("de");

        // Choosing the session's current code publishes nothing and writes nothing to storage.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bloc.state(), LocalizationState());
        QCOMPARE(fixture.get<StorageRepository>().getCoreData("language-code"), QString());
    }

    void switchingBackAndForth()
    {
        TestRegistry fixture;
        fixture.get<StorageRepository>().saveCoreData("languages", languages);
        fixture.get<UtilRepository>().session().languageCode = "en";
        LocalizationBloc bloc(fixture.registry());
        QSignalSpy spy(&bloc, &LocalizationBloc::stateChanged);

        bloc.selectLanguage("de");
        bloc.selectLanguage("en");

        // The second SELECT carries "de", the code kept from the state before it.
        QCOMPARE(published(spy), (QList<LocalizationState>{make(LocalizationProcessStatus::SELECT, ""),
                                                           make(LocalizationProcessStatus::SELECTED, "de"),
                                                           make(LocalizationProcessStatus::SELECT, "de"),
                                                           make(LocalizationProcessStatus::SELECTED, "en")}));
        // Switching back loads the English words again.
        QCOMPARE(LanguageStrings::text("exit", "x"), QStringLiteral("Exit"));
    }

    void unknownCodeKeepsTheWordTable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addRow("absent from the list") << "fr";
        QTest::addRow("record without words") << "xx";
        // Codes are matched case-sensitively, so "DE" finds no record.
        QTest::addRow("case differs") << "DE";
    }
    void unknownCodeKeepsTheWordTable()
    {
        QFETCH(QString, code);
        TestRegistry fixture;
        fixture.get<StorageRepository>().saveCoreData("languages", languages);
        fixture.get<UtilRepository>().session().languageCode = "en";
        LanguageStrings::replace(QJsonObject{{"exit", "Exit"}});
        LocalizationBloc bloc(fixture.registry());

        bloc.selectLanguage(code);

        // An unknown code still reaches SELECTED and is stored, but the word table keeps its
        // words.
        QCOMPARE(bloc.state(), make(LocalizationProcessStatus::SELECTED, code));
        QCOMPARE(fixture.get<StorageRepository>().getCoreData("language-code"), code);
        QCOMPARE(LanguageStrings::text("exit", "x"), QStringLiteral("Exit"));
    }

    void unreadableLanguagesStopAtSelect_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addRow("empty") << "";
        QTest::addRow("not json") << "[{oops";
        // Valid JSON, but an object rather than the list the bloc reads.
        QTest::addRow("object instead of list") << R"({"code":"de"})";
    }
    void unreadableLanguagesStopAtSelect()
    {
        QFETCH(QString, stored);
        TestRegistry fixture;
        StorageRepository &storage = fixture.get<StorageRepository>();
        storage.saveCoreData("languages", stored);
        storage.saveCoreData("language-code", "en");
        UtilRepository &util = fixture.get<UtilRepository>();
        util.session().languageCode = "en";
        LanguageStrings::replace(QJsonObject{{"exit", "Exit"}});
        LocalizationBloc bloc(fixture.registry());
        QSignalSpy spy(&bloc, &LocalizationBloc::stateChanged);

        bloc.selectLanguage("de");

        // Only SELECT is published; storage, session and word table keep their English values.
        QCOMPARE(published(spy), QList<LocalizationState>{make(LocalizationProcessStatus::SELECT, "")});
        QCOMPARE(storage.getCoreData("language-code"), QStringLiteral("en"));
        QCOMPARE(util.session().languageCode, QStringLiteral("en"));
        QCOMPARE(LanguageStrings::text("exit", "x"), QStringLiteral("Exit"));
    }
};

QTEST_GUILESS_MAIN(LocalizationTest)
#include "tst_localization.moc"
