/*
 * Implements the facade's text, time-format, Base64 and adult-name helpers. The constructor takes
 * settings, storage and the encoder from the registry and sizes its HTTP client from the settings'
 * limits.
 */
#include "repositories/util/util_repository.h"

#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "shared/utils/base64_text.h"
#include "shared/utils/language_strings.h"

#include <stdexcept>

// Members initialise in declaration order, so m_settings is bound before m_http reads its limits.
UtilRepository::UtilRepository(Registry &registry)
    : m_registry(registry), m_settings(registry.get<Settings>()),
      m_storage(registry.get<StorageRepository>()), m_dataEncode(registry.get<DataEncodeRepository>()),
      m_http(m_settings.httpLimits())
{}

UtilRepository::~UtilRepository() = default;

QString UtilRepository::getText(const QString &key, const QString &fallback) const
{
    return LanguageStrings::text(key, fallback);
}

TimeFormat UtilRepository::getTimeFormat() const
{
    return TimeFormat::forSetting(m_storage.getCoreData(QStringLiteral("time-format")));
}

QString UtilRepository::decodeBase64(const QString &text) const
{
    auto decoded = tryDecodeBase64(text);
    // Unlike tryDecodeBase64, malformed input raises instead of returning nothing.
    if (!decoded)
        throw std::invalid_argument("malformed Base64 text");
    return *decoded;
}

std::optional<QString> UtilRepository::tryDecodeBase64(const QString &text)
{
    return Base64Text::decodeText(text);
}

bool UtilRepository::isAdult(const QString &name)
{
    // Lowercasing makes the substring match ignore case: "Adult Movies" and "XXX" both match, as
    // would any name merely containing these letters.
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("adult")) || lower.contains(QLatin1String("xxx")) ||
           lower.contains(QLatin1String("porn"));
}
