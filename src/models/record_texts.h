#pragma once

#include <QByteArrayView>
#include <QString>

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

// The texts of a record: its own strings, strings kept beside it (see makeRecord), or an entry
// of a playlist read on demand. A copy always owns its texts, so it may outlive the playlist.
// `Texts` is the record's struct of strings with a static `fromEntry`.
template <typename Texts> class RecordTexts
{
public:
    RecordTexts() = default;
    explicit RecordTexts(Texts texts) { hold(new Texts(std::move(texts)), true); }
    // Texts that whoever holds the record keeps alive as long as it.
    explicit RecordTexts(const Texts *kept) { hold(kept, false); }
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
    ~RecordTexts()
    {
        if (m_texts & ownsBit)
            delete texts();
    }

    const M3uEntry *entry() const { return m_entry.isSet() ? &m_entry : nullptr; }

    // One text: from the owned or kept texts, or made from the playlist entry by `fromEntry`
    // (a member of M3uEntry or a function of it).
    template <typename FromEntry> QString read(QString Texts::*field, FromEntry fromEntry) const
    {
        if (m_entry.isSet())
            return std::invoke(fromEntry, m_entry);
        return owned().*field;
    }
    const Texts &owned() const
    {
        static const Texts none;
        return texts() ? *texts() : none;
    }

private:
    // The texts' address with its lowest bit telling whether this holder deletes them.
    static constexpr quintptr ownsBit = 1;

    const Texts *texts() const { return reinterpret_cast<const Texts *>(m_texts & ~ownsBit); }
    void hold(const Texts *texts, bool owns)
    {
        m_texts = reinterpret_cast<quintptr>(texts) | (owns ? ownsBit : 0);
    }

    void copyInto(RecordTexts &copy) const
    {
        if (m_entry.isSet())
            copy.hold(new Texts(Texts::fromEntry(m_entry)), true);
        else if (texts())
            copy.hold(new Texts(*texts()), true);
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
        const typename Record::Texts texts;
        Record record;
    };
    auto block = std::make_shared<Block>(std::move(texts));
    Record *record = &block->record;
    return std::shared_ptr<Record>(std::move(block), record);
}
