#pragma once

#include <QString>

#include <deque>
#include <memory>

// One stretch of a playlist text parsed on its own: the entry index of its first entry in the
// whole text and the category ids its records point to. It lives as long as any record read
// from it (the parser's store frees it with the last one).
struct M3uPart
{
    const char *text{nullptr}; // the whole playlist, UTF-8
    int firstIndex{0};
    std::deque<QString> categoryIds; // a deque: records keep pointers to its elements
};

// Where the texts of a record read from a playlist sit in the UTF-8 bytes (offsets from the
// start of the text). A text made from them is built only when it is read, which keeps a
// 400k-entry catalogue to a few tens of bytes per record.
struct M3uEntry
{
    enum class Kind : quint8 { none, movie, series, episod, channel };

    const M3uPart *part{nullptr};
    const QString *category{nullptr};
    qint32 index{0}; // within the part
    quint32 nameAt{0};
    quint32 nameSize{0};
    quint32 logoAt{0};
    quint32 logoSize{0};
    quint32 addressAt{0};
    quint32 addressSize{0};
    quint32 codeAt{0}; // the season code "S00" within the name (series and episodes)
    Kind kind{Kind::none};

    bool isSet() const { return part != nullptr; }
    int entryIndex() const { return part->firstIndex + index; }
    QString idText() const { return QString::number(entryIndex()); }
    QString categoryId() const { return category ? *category : QString(); }
    QString name() const { return text(nameAt, nameSize); }
    QString logo() const { return text(logoAt, logoSize); }
    QString address() const { return text(addressAt, addressSize); }
    // The name before the season code, not trimmed.
    QString seriesName() const { return text(nameAt, codeAt); }
    // The series name without blanks and "-".
    QString seriesId() const;
    // The season code's number without leading zeros.
    QString seasonNumber() const;

private:
    QString text(quint32 offset, quint32 size) const
    {
        return QString::fromUtf8(part->text + offset, static_cast<qsizetype>(size));
    }
};

// The texts of a record: its own strings, or an entry of a playlist read on demand. A copy
// always owns its texts, so it may outlive the playlist. `Texts` is the record's struct of
// strings with a static `fromEntry`.
template <typename Texts> class RecordTexts
{
public:
    RecordTexts() = default;
    explicit RecordTexts(Texts texts) : m_owned(std::make_unique<Texts>(std::move(texts))) {}
    explicit RecordTexts(const M3uEntry &entry) : m_entry(entry) {}
    RecordTexts(const RecordTexts &other) : m_owned(other.ownedCopy()) {}
    RecordTexts &operator=(const RecordTexts &other)
    {
        if (this != &other) {
            m_owned = other.ownedCopy();
            m_entry = {};
        }
        return *this;
    }
    RecordTexts(RecordTexts &&) noexcept = default;
    RecordTexts &operator=(RecordTexts &&) noexcept = default;

    const M3uEntry *entry() const { return m_entry.isSet() ? &m_entry : nullptr; }
    const Texts &owned() const
    {
        static const Texts none;
        return m_owned ? *m_owned : none;
    }

private:
    std::unique_ptr<Texts> ownedCopy() const
    {
        if (m_entry.isSet())
            return std::make_unique<Texts>(Texts::fromEntry(m_entry));
        return m_owned ? std::make_unique<Texts>(*m_owned) : nullptr;
    }

    std::unique_ptr<Texts> m_owned;
    M3uEntry m_entry;
};
