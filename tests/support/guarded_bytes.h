#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

// A copy of some bytes that ends exactly where a page that cannot be read begins: reading one
// byte past the end stops the program at once (SIGSEGV), with or without a sanitizer. There is
// no NUL after the bytes, so a reader that stops only at one is caught as well.
class GuardedBytes
{
public:
    explicit GuardedBytes(QByteArrayView bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t size = size_t(bytes.size());
        const size_t dataPages = (size + page - 1) / page;
        m_mapSize = (dataPages + 1) * page;
        void *map = mmap(nullptr, m_mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            std::abort();
        m_map = static_cast<char *>(map);
        char *guard = m_map + dataPages * page;
        if (mprotect(guard, page, PROT_NONE) != 0)
            std::abort();
        m_data = guard - size;
        m_size = bytes.size();
        if (size > 0)
            std::memcpy(m_data, bytes.data(), size);
    }
    ~GuardedBytes() { munmap(m_map, m_mapSize); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    const char *data() const { return m_data; }
    qsizetype size() const { return m_size; }
    QByteArrayView view() const { return QByteArrayView(m_data, m_size); }
    // A QByteArray over the guarded bytes, not a copy: it must not outlive this object.
    QByteArray bytes() const { return QByteArray::fromRawData(m_data, m_size); }

private:
    char *m_map{nullptr};
    size_t m_mapSize{0};
    char *m_data{nullptr};
    qsizetype m_size{0};
};
