#pragma once

#include "models/record_texts.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class M3uStore;

// Memory for the records of one part of a playlist, handed out by bumping a pointer through
// large blocks. Used by one thread while it parses; nothing is freed before the whole store.
class M3uArena
{
public:
    M3uArena(M3uStore &store, size_t firstBlock) : m_store(store), m_nextBlock(firstBlock) {}
    ~M3uArena();
    M3uArena(const M3uArena &) = delete;
    M3uArena &operator=(const M3uArena &) = delete;

    void *allocate(size_t size, size_t align)
    {
        const auto at = (reinterpret_cast<quintptr>(m_cursor) + align - 1) & ~quintptr(align - 1);
        char *start = reinterpret_cast<char *>(at);
        if (!m_cursor || start + size > m_limit)
            start = newBlock(size, align);
        m_cursor = start + size;
        ++m_allocations;
        return start;
    }
    void release();
    qint64 allocations() const { return m_allocations; }

private:
    char *newBlock(size_t size, size_t align);

    M3uStore &m_store;
    std::vector<void *> m_blocks;
    char *m_cursor{nullptr};
    char *m_limit{nullptr};
    size_t m_nextBlock;
    qint64 m_allocations{0};
};

// The allocator of std::allocate_shared for records: the record and its counts sit in the
// arena, and freeing one tells the store.
template <typename T> struct M3uAllocator
{
    using value_type = T;

    explicit M3uAllocator(M3uArena *arenaIn) : arena(arenaIn) {}
    template <typename U> M3uAllocator(const M3uAllocator<U> &other) : arena(other.arena) {}

    T *allocate(size_t n) { return static_cast<T *>(arena->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *, size_t) { arena->release(); }
    template <typename U> bool operator==(const M3uAllocator<U> &other) const { return arena == other.arena; }

    M3uArena *arena;
};

// Everything the records of one playlist point into: the text, the parts with their category
// ids, and the arenas holding the records. It frees itself when the last record goes, on
// whatever thread drops it; until `publish` the parse holds it.
class M3uStore
{
public:
    static M3uStore *create(QByteArray text);

    M3uPart &addPart();
    M3uArena &addArena(size_t firstBlock);

    // Hands the store to its records: from now on the last one to go frees it.
    void publish();
    void release();

private:
    explicit M3uStore(QByteArray text) : m_text(std::move(text)) {}
    ~M3uStore() = default;

    // The parse's hold: far above any record count, so early frees cannot reach zero.
    static constexpr qint64 parseHold = qint64(1) << 48;

    QByteArray m_text;
    std::deque<M3uPart> m_parts;
    std::deque<M3uArena> m_arenas;
    std::atomic<qint64> m_references{parseHold};
};
