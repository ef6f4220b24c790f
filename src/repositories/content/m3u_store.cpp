/*
 * Manages the memory behind parsed playlist records. Arenas bump-allocate from 64-byte-aligned
 * blocks that double in size. Each record's deallocation releases one store reference. The store
 * deletes itself when its count reaches zero. Parsing first adds parts and arenas, then calls
 * publish once.
 */
#include "repositories/content/m3u_store.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

constexpr size_t blockAlign = 64;
constexpr size_t largestBlock = size_t(64) << 20;

} // namespace

M3uArena::~M3uArena()
{
    for (void *block : m_blocks)
        ::operator delete(block, std::align_val_t(blockAlign));
}

char *M3uArena::newBlock(size_t size, size_t align)
{
    // Each block holds at least size plus align, and the blocks grow by doubling up to 64 MiB: a
    // first block of 1 MiB gives 1, 2, 4 … 64, 64 MiB.
    const size_t blockSize = std::max(m_nextBlock, size + align);
    m_nextBlock = std::min(blockSize * 2, largestBlock);
    auto *block = static_cast<char *>(::operator new(blockSize, std::align_val_t(blockAlign)));
    m_blocks.push_back(block);
    m_limit = block + blockSize;
    return block;
}

void M3uArena::release()
{
    m_store.release();
}

M3uStore *M3uStore::create(QByteArray text)
{
    return new M3uStore(std::move(text));
}

M3uPart &M3uStore::addPart()
{
    M3uPart &part = m_parts.emplace_back();
    part.text = m_text.constData();
    part.size = m_text.size();
    return part;
}

M3uArena &M3uStore::addArena(size_t firstBlock)
{
    return m_arenas.emplace_back(*this, firstBlock);
}

void M3uStore::publish()
{
    qint64 records = 0;
    for (const M3uArena &arena : m_arenas)
        records += arena.allocations();
    // Trade the parse's hold for one reference per record; with none the store goes now.
    if (m_references.fetch_add(records - parseHold, std::memory_order_acq_rel) == parseHold - records)
        delete this;
}

void M3uStore::release()
{
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
