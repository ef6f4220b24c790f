#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class StreamHeaders;

// One stretch of a playlist text parsed on its own: the entry index of its first entry in the
// whole text and the category ids its records point to. It lives as long as any record read
// from it (the parser's store frees it with the last one).
struct M3uPart
{
    const char *text{nullptr}; // the whole playlist, UTF-8
    qsizetype size{0};         // its length in bytes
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
    // The entry's #EXTINF line (without its line feed), inside the playlist's range.
    QByteArrayView line() const;
    // The value of an attribute of the entry's #EXTINF line (`tvg-id`, ...), read from the text
    // when asked; empty when the line has none.
    QString attribute(const char *name) const;
    // The request headers the entry names for its stream (see m3uStreamHeaders).
    StreamHeaders streamHeaders() const;

private:
    QString text(quint32 offset, quint32 size) const
    {
        return QString::fromUtf8(part->text + offset, static_cast<qsizetype>(size));
    }
};

// The texts of a record read from a list, kept beside it (see makeRecord). The texts lists read
// for every record (titles, categories) and those that many records share stay strings; the
// others, `Texts::packed`, share one block of UTF-8 and are made into strings when read, which
// saves the string header and the allocation of each. `Texts::fields` names every text.
template <typename Texts> class KeptTexts
{
public:
    explicit KeptTexts(Texts texts)
    {
        std::array<QByteArray, packedCount> utf8;
        size_t bytes = 0;
        for (size_t i = 0; i < packedCount; ++i) {
            utf8[i] = (texts.*Texts::packed[i]).toUtf8();
            bytes += size_t(utf8[i].size());
        }
        m_packed = std::make_unique_for_overwrite<char[]>(packedCount * sizeof(quint32) + bytes);
        char *text = m_packed.get() + packedCount * sizeof(quint32);
        quint32 end = 0;
        for (size_t i = 0; i < packedCount; ++i) {
            std::memcpy(text + end, utf8[i].constData(), size_t(utf8[i].size()));
            end += quint32(utf8[i].size());
            std::memcpy(m_packed.get() + i * sizeof(quint32), &end, sizeof end);
        }
        for (QString Texts::*field : Texts::fields)
            if (const int slot = plainSlot(field); slot >= 0)
                m_plain[size_t(slot)] = std::move(texts.*field);
    }

    QString read(QString Texts::*field) const
    {
        const int packed = packedSlot(field);
        if (packed < 0)
            return m_plain[size_t(plainSlot(field))];
        const quint32 start = packed == 0 ? 0 : endOf(packed - 1);
        const quint32 end = endOf(packed);
        if (start == end)
            return QString();
        return QString::fromUtf8(m_packed.get() + packedCount * sizeof(quint32) + start,
                                 qsizetype(end - start));
    }

    // Every text, for a copy of the record that owns its texts.
    Texts all() const
    {
        Texts texts;
        for (QString Texts::*field : Texts::fields)
            texts.*field = read(field);
        return texts;
    }

private:
    static constexpr size_t packedCount = Texts::packed.size();
    static constexpr size_t plainCount = Texts::fields.size() - packedCount;

    static constexpr int packedSlot(QString Texts::*field)
    {
        for (size_t i = 0; i < packedCount; ++i)
            if (Texts::packed[i] == field)
                return int(i);
        return -1;
    }
    static constexpr int plainSlot(QString Texts::*field)
    {
        int slot = 0;
        for (QString Texts::*each : Texts::fields) {
            if (packedSlot(each) >= 0)
                continue;
            if (each == field)
                return slot;
            ++slot;
        }
        return -1;
    }

    quint32 endOf(int packed) const
    {
        quint32 end;
        std::memcpy(&end, m_packed.get() + size_t(packed) * sizeof(quint32), sizeof end);
        return end;
    }

    std::array<QString, plainCount> m_plain;
    // The end of each packed text in its UTF-8 (a quint32 each), then that UTF-8.
    std::unique_ptr<char[]> m_packed;
};

// The texts of a record: its own strings, texts kept beside it (see makeRecord), or an entry
// of a playlist read on demand. A copy always owns its texts, so it may outlive the playlist.
// `Texts` is the record's struct of strings with a static `fromEntry`.
template <typename Texts> class RecordTexts
{
public:
    RecordTexts() = default;
    explicit RecordTexts(Texts texts)
    {
        m_texts = reinterpret_cast<quintptr>(new Texts(std::move(texts))) | ownsBit;
    }
    // Texts that whoever holds the record keeps alive as long as it.
    explicit RecordTexts(const KeptTexts<Texts> *kept) { m_texts = reinterpret_cast<quintptr>(kept); }
    explicit RecordTexts(const M3uEntry &entry) : m_entry(entry) {}
    RecordTexts(const RecordTexts &other) { other.copyInto(*this); }
    RecordTexts &operator=(const RecordTexts &other)
    {
        if (this != &other) {
            RecordTexts copy(other);
            swap(copy);
        }
        return *this;
    }
    RecordTexts(RecordTexts &&other) noexcept { swap(other); }
    RecordTexts &operator=(RecordTexts &&other) noexcept
    {
        RecordTexts moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~RecordTexts() { delete owned(); }

    const M3uEntry *entry() const { return m_entry.isSet() ? &m_entry : nullptr; }

    // One text: from the owned or kept texts, or made from the playlist entry by `fromEntry`
    // (a member of M3uEntry or a function of it).
    template <typename FromEntry> QString read(QString Texts::*field, FromEntry fromEntry) const
    {
        if (m_entry.isSet())
            return std::invoke(fromEntry, m_entry);
        if (const Texts *texts = owned())
            return texts->*field;
        if (const KeptTexts<Texts> *texts = kept())
            return texts->read(field);
        return QString();
    }

private:
    // The address of the owned texts, or of the kept ones; its lowest bit tells which.
    static constexpr quintptr ownsBit = 1;

    const Texts *owned() const
    {
        return (m_texts & ownsBit) ? reinterpret_cast<const Texts *>(m_texts & ~ownsBit) : nullptr;
    }
    const KeptTexts<Texts> *kept() const
    {
        return (m_texts & ownsBit) ? nullptr : reinterpret_cast<const KeptTexts<Texts> *>(m_texts);
    }

    void copyInto(RecordTexts &copy) const
    {
        const Texts *texts = nullptr;
        if (m_entry.isSet())
            texts = new Texts(Texts::fromEntry(m_entry));
        else if (owned())
            texts = new Texts(*owned());
        else if (kept())
            texts = new Texts(kept()->all());
        if (texts)
            copy.m_texts = reinterpret_cast<quintptr>(texts) | ownsBit;
    }

    void swap(RecordTexts &other) noexcept
    {
        std::swap(m_texts, other.m_texts);
        std::swap(m_entry, other.m_entry);
    }

    quintptr m_texts{0};
    M3uEntry m_entry;
};

// A record and its texts in one allocation, for lists read from JSON.
template <typename Record> std::shared_ptr<Record> makeRecord(typename Record::Texts texts)
{
    struct Block
    {
        explicit Block(typename Record::Texts textsIn) : texts(std::move(textsIn)), record(&texts) {}
        const KeptTexts<typename Record::Texts> texts;
        Record record;
    };
    auto block = std::make_shared<Block>(std::move(texts));
    Record *record = &block->record;
    return std::shared_ptr<Record>(std::move(block), record);
}
