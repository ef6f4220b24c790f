/*
 * Backs the shared JSON helpers: quoting hands the UTF-8 bytes of the text to the catalogue
 * cache's string encoder, and id arrays join quoted ids with comma-space separators.
 */
#include "inspect.h"

#include "repositories/content/catalogue_cache.h"

namespace InspectJson {

QByteArray quoted(const QString &text)
{
    return CatalogueCache::encodeJsonString(text.toUtf8());
}

void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
}

QByteArray idList(const CategoryList &categories)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < categories.size(); ++i)
        out += (i ? ", " : "") + quoted(categories.at(i).id);
    return out + "]";
}

} // namespace InspectJson
