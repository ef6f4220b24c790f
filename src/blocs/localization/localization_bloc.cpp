/*
 * Carries out a language switch in one synchronous pass. It checks the request against the
 * session's current code, reads the stored language list, records the choice in storage and in the
 * session, installs the matching word table and publishes the result. The state moves to SELECT
 * before the list is read, and to SELECTED with the new code once the switch is done.
 */
#include "blocs/localization/localization_bloc.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/language_strings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

LocalizationBloc::LocalizationBloc(Registry &registry, QObject *parent)
    : QObject(parent), m_storage(registry.get<StorageRepository>()), m_util(registry.get<UtilRepository>())
{}

void LocalizationBloc::add(const SelectLanguage &event)
{
    onSelectLanguage(event);
}

void LocalizationBloc::onSelectLanguage(const SelectLanguage &event)
{
    const QString &code = event.code;
    // Choosing the language that is already active publishes nothing, not even SELECT.
    if (code == m_util.session().languageCode)
        return;
    publish(state().copyWith(LocalizationProcessStatus::SELECT));

    QJsonParseError error{};
    const QJsonDocument stored =
        QJsonDocument::fromJson(m_storage.getCoreData(QStringLiteral("languages")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !stored.isArray())
        return; // nothing to switch to; the state stays at SELECT
    const QJsonArray languages = stored.array();

    // The code is saved before the list is searched. A code with no record in the list is
    // therefore still stored and published as SELECTED, and the previous word table stays in
    // place.
    m_storage.saveCoreData(QStringLiteral("language-code"), code);
    m_util.session().languageCode = code;

    for (const QJsonValue &language : languages) {
        const QJsonObject record = language.toObject();
        if (record.value(QStringLiteral("code")).toString() != code)
            continue;
        const QJsonValue words = record.value(QStringLiteral("words"));
        // A record whose "words" is not an object leaves the current table untouched; only the
        // first record with the code is used.
        if (words.isObject())
            LanguageStrings::replace(words.toObject());
        break;
    }

    publish(state().copyWith(LocalizationProcessStatus::SELECTED, code));
}
