#include "search/catalogue_search.h"

#include <array>
#include <memory>

namespace CatalogueSearch {

namespace {

// Every UTF-16 code unit folded: its first character after canonical decomposition, case-folded;
// 0 for a combining mark (dropped). Surrogates stay as they are.
const std::array<char16_t, 65536> &foldTable()
{
    static const std::unique_ptr<std::array<char16_t, 65536>> table = [] {
        auto made = std::make_unique<std::array<char16_t, 65536>>();
        for (int unit = 0; unit < 65536; ++unit) {
            const QChar c{char16_t(unit)};
            if (c.isSurrogate() || unit < 0x80) {
                (*made)[unit] = char16_t(unit < 0x80 ? QChar(char16_t(unit)).toCaseFolded().unicode() : unit);
                continue;
            }
            if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing) {
                (*made)[unit] = 0;
                continue;
            }
            const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
            const QChar base = decomposed.isEmpty() ? c : decomposed.at(0);
            (*made)[unit] = base.toCaseFolded().unicode();
        }
        return made;
    }();
    return *table;
}

bool holdsAll(const QString &folded, const QStringList &words)
{
    for (const QString &word : words) {
        if (!folded.contains(word, Qt::CaseSensitive))
            return false;
    }
    return true;
}

template <typename List, typename Test>
std::vector<int> collect(const List &list, const std::vector<int> *within, Test test)
{
    std::vector<int> out;
    if (within) {
        for (int position : *within) {
            if (position >= 0 && position < list.size() && test(list.at(position)))
                out.push_back(position);
        }
        return out;
    }
    for (int position = 0; position < list.size(); ++position) {
        if (test(list.at(position)))
            out.push_back(position);
    }
    return out;
}

} // namespace

void foldInto(QStringView text, QString &out)
{
    const std::array<char16_t, 65536> &table = foldTable();
    out.resize(text.size());
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    qsizetype length = 0;
    for (const QChar c : text) {
        const char16_t folded = table[c.unicode()];
        if (folded)
            to[length++] = folded;
    }
    out.truncate(length);
}

QString fold(QStringView text)
{
    QString out;
    foldInto(text, out);
    return out;
}

QStringList words(const QString &typed)
{
    const QString folded = fold(typed);
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool inWord = i < folded.size() && (folded.at(i).isLetterOrNumber() || folded.at(i).isSurrogate());
        if (inWord && start < 0)
            start = i;
        if (!inWord && start >= 0) {
            out << folded.mid(start, i - start);
            start = -1;
        }
    }
    return out;
}

bool narrows(const QStringList &words, const QStringList &previous)
{
    if (previous.isEmpty() || words.size() < previous.size())
        return false;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        if (!words.at(i).contains(previous.at(i)))
            return false;
    }
    return true;
}

std::vector<int> matchChannels(const ChannelList &channels, const QStringList &words, const QString &typed,
                               const QSet<QString> &excluded, const std::vector<int> *within)
{
    const QString digits = typed.trimmed();
    const bool number = !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c.isDigit();
    });
    QString folded;
    const auto shown = [&](const ChannelPtr &channel) {
        return excluded.isEmpty() || !excluded.contains(channel->categoryId());
    };
    std::vector<int> byTitle = collect(channels, within, [&](const ChannelPtr &channel) {
        if (!shown(channel))
            return false;
        foldInto(channel->title(), folded);
        return holdsAll(folded, words);
    });
    if (!number)
        return byTitle;
    // The channel with that number comes first (a narrower search keeps it among its matches).
    std::vector<int> byNumber = collect(channels, within, [&](const ChannelPtr &channel) {
        return shown(channel) && channel->number() == digits;
    });
    for (int position : byTitle) {
        if (std::find(byNumber.cbegin(), byNumber.cend(), position) == byNumber.cend())
            byNumber.push_back(position);
    }
    return byNumber;
}

std::vector<int> matchContents(const ContentList &contents, const QStringList &words, const QSet<QString> &excluded,
                               const std::vector<int> *within)
{
    QString folded;
    return collect(contents, within, [&](const ContentPtr &content) {
        if (!excluded.isEmpty() && excluded.contains(content->categoryId()))
            return false;
        foldInto(content->title(), folded);
        return holdsAll(folded, words);
    });
}

} // namespace CatalogueSearch
