#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Finds the first record with an id in a catalogue list without a scan per lookup. Built on
// the first lookup after the list was replaced; it keeps 8 bytes per record (a 32-bit hash of
// the id and the position) rather than the ids, and confirms a candidate by its id.
template <typename List> class RecordPositions
{
public:
    // Forget the list: the next lookup builds again.
    void reset() { m_entries.clear(), m_built = false; }

    // The position of the first record of `list` with this id, or -1.
    int find(const List &list, const QString &id)
    {
        if (!m_built)
            build(list);
        const std::uint32_t key = hashOf(id);
        auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), Entry{key, 0});
        for (; at != m_entries.cend() && at->hash == key; ++at) {
            if (at->position < list.size() && list.at(at->position)->id() == id)
                return at->position;
        }
        return -1;
    }

private:
    struct Entry
    {
        std::uint32_t hash;
        int position;
        bool operator<(const Entry &other) const
        {
            return hash != other.hash ? hash < other.hash : position < other.position;
        }
    };

    static std::uint32_t hashOf(const QString &id) { return std::uint32_t(qHash(id, 0x9e3779b9u)); }

    void build(const List &list)
    {
        m_entries.clear();
        m_entries.reserve(size_t(list.size()));
        for (int position = 0; position < list.size(); ++position)
            m_entries.push_back({hashOf(list.at(position)->id()), position});
        // Equal hashes keep their positions ascending, so the first match is the first record.
        std::sort(m_entries.begin(), m_entries.end());
        m_built = true;
    }

    std::vector<Entry> m_entries;
    bool m_built{false};
};
