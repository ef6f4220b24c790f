/*
 * Implements the folded comparison and word matching of the catalogue search. A 65536-entry table,
 * built once, maps each UTF-16 code unit to one folded unit, or to 0 to drop a mark. foldInto
 * applies the table, words cuts folded text into words, and FoldedTitles packs a list's folded
 * titles as UTF-8 with end offsets. The match functions go through collect over the whole list or
 * a previous match vector. Each test is a byte substring search per word plus an excluded-category
 * check, or an exact channel number for channelsNumbered.
 */
#include "search/catalogue_search.h"

#include <array>
#include <cstring>
#include <memory>

namespace CatalogueSearch {

namespace {

// Every UTF-16 code unit folded: its first character after canonical decomposition, case-folded;
// 0 for a combining mark (dropped). Surrogates stay as they are.
const std::array<char16_t, 65536> &foldTable()
{
    // Initialising a function-local static runs once, even when several threads reach it first at
    // the same time.
    static const std::unique_ptr<std::array<char16_t, 65536>> table = [] {
        auto made = std::make_unique<std::array<char16_t, 65536>>();
        for (int unit = 0; unit < 65536; ++unit) {
            const QChar c{char16_t(unit)};
            // ASCII is only case-folded, as in 'A' to 'a'; surrogate halves map to themselves so
            // pairs pass through unchanged.
            if (c.isSurrogate() || unit < 0x80) {
                (*made)[unit] = char16_t(unit < 0x80 ? QChar(char16_t(unit)).toCaseFolded().unicode() : unit);
                continue;
            }
            if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing) {
                (*made)[unit] = 0;
                continue;
            }
            // The first unit of the canonical decomposition is the base letter: U+00C9 decomposes
            // to 'E' plus a combining acute, so it folds to 'e'.
            const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
            const QChar base = decomposed.isEmpty() ? c : decomposed.at(0);
            (*made)[unit] = base.toCaseFolded().unicode();
        }
        return made;
    }();
    return *table;
}

bool holdsAll(QByteArrayView folded, const QList<QByteArray> &words)
{
    for (const QByteArray &word : words) {
        // Both sides are folded UTF-8, so a byte match is a character match; a word longer than
        // the title fails before the search, and an empty word list matches every title.
        if (folded.size() < word.size() ||
            !memmem(folded.data(), size_t(folded.size()), word.constData(), size_t(word.size())))
            return false;
    }
    return true;
}

QList<QByteArray> utf8Words(const QStringList &words)
{
    QList<QByteArray> out;
    for (const QString &word : words)
        out << word.toUtf8();
    return out;
}

// first and last index the sequence walked (within when given, else the list), not list positions:
// within {4, 9, 20} with first 1 and last -1 tests positions 9 and 20.
template <typename List, typename Test>
std::vector<int> collect(const List &list, const std::vector<int> *within, int first, int last, Test test)
{
    std::vector<int> out;
    const int size = within ? int(within->size()) : int(list.size());
    const int end = last < 0 ? size : std::min(last, size);
    for (int at = std::max(first, 0); at < end; ++at) {
        const int position = within ? (*within)[size_t(at)] : at;
        // Positions outside the list are skipped rather than tested.
        if (position >= 0 && position < list.size() && test(position))
            out.push_back(position);
    }
    return out;
}

} // namespace

void foldInto(QStringView text, QString &out)
{
    const std::array<char16_t, 65536> &table = foldTable();
    // Folding never adds units, so the input length is an upper bound; the buffer is written
    // directly and cut back to the kept length.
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
    // i runs one past the end so that a word ending the text is still closed: "Star-Wars 2" gives
    // "star", "wars" and "2".
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        // Surrogates count as word characters, so characters outside the BMP stay inside words.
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

// Words are compared by place, not as sets: ["star", "w"] narrows ["sta"], but ["wars", "star"]
// does not narrow ["star", "wars"].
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

// m_offsets starts as {0} and each title pushes its end, so title i spans offsets[i] to offsets[i
// + 1]; one folded buffer is reused for all titles.
template <typename List> FoldedTitles FoldedTitles::make(const List &list)
{
    FoldedTitles out;
    out.m_list = list.constData();
    out.m_offsets.reserve(size_t(list.size()) + 1);
    out.m_text.reserve(list.size() * 24);
    QString folded;
    for (const auto &record : list) {
        foldInto(record->title(), folded);
        out.m_text += folded.toUtf8();
        out.m_offsets.push_back(quint32(out.m_text.size()));
    }
    out.m_text.squeeze();
    return out;
}

FoldedTitles FoldedTitles::of(const ChannelList &channels)
{
    return make(channels);
}

FoldedTitles FoldedTitles::of(const ContentList &contents)
{
    return make(contents);
}

namespace {

// The positions whose folded title holds every word, outside the excluded categories.
template <typename List>
std::vector<int> matchTitles(const List &list, const FoldedTitles &titles, const QStringList &words,
                             const QSet<QString> &excluded, const std::vector<int> *within, int first, int last)
{
    // Titles folded from another list, or from a list of a different size, give no matches instead
    // of reading wrong offsets.
    if (titles.list() != list.constData() || titles.size() != list.size())
        return {};
    const QList<QByteArray> bytes = utf8Words(words);
    return collect(list, within, first, last, [&](int position) {
        return holdsAll(titles.title(position), bytes) &&
               (excluded.isEmpty() || !excluded.contains(list.at(position)->categoryId()));
    });
}

} // namespace

std::vector<int> matchChannels(const ChannelList &channels, const FoldedTitles &titles, const QStringList &words,
                               const QSet<QString> &excluded, const std::vector<int> *within, int first, int last)
{
    return matchTitles(channels, titles, words, excluded, within, first, last);
}

std::vector<int> channelsNumbered(const ChannelList &channels, const QString &typed, const QSet<QString> &excluded,
                                  const std::vector<int> *within)
{
    const QString digits = typed.trimmed();
    // Only digits after trimming count: " 12 " searches for "12", while "12a" or an empty text
    // returns nothing.
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); }))
        return {};
    return collect(channels, within, 0, -1, [&](int position) {
        const ChannelPtr &channel = channels.at(position);
        return (excluded.isEmpty() || !excluded.contains(channel->categoryId())) && channel->number() == digits;
    });
}

std::vector<int> matchContents(const ContentList &contents, const FoldedTitles &titles, const QStringList &words,
                               const QSet<QString> &excluded, const std::vector<int> *within, int first, int last)
{
    return matchTitles(contents, titles, words, excluded, within, first, last);
}

} // namespace CatalogueSearch
