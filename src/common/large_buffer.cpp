#include "common/large_buffer.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kMapFrom = std::size_t(1) << 20;  // 1 MiB
constexpr std::size_t kHugePage = std::size_t(2) << 20; // 2 MiB

} // namespace

LargeBuffer::~LargeBuffer()
{
    release();
}

LargeBuffer::LargeBuffer(LargeBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_mapped(std::exchange(other.m_mapped, false))
{
}

LargeBuffer &LargeBuffer::operator=(LargeBuffer &&other) noexcept
{
    // Without this check a self-move would free the very block it is about to take over.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void LargeBuffer::release()
{
#ifdef Q_OS_LINUX
    if (m_mapped) {
        // The length is the whole rounded capacity, not the used size, or the tail of the mapping
        // would stay behind.
        munmap(m_data, m_capacity);
    } else
#endif
    {
        std::free(m_data);
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_mapped = false;
}

void LargeBuffer::assign_zeroed(std::size_t bytes)
{
    // Needed for the zeros too: with an old mapping still in place, grow() would extend it and
    // keep its bytes.
    release();
    if (bytes == 0)
        return;
#ifdef Q_OS_LINUX
    if (bytes >= kMapFrom) {
        grow(bytes); // a fresh mapping: all zero
        m_size = bytes;
        return;
    }
#endif
    void *block = std::calloc(bytes, 1);
    if (!block)
        throw std::bad_alloc();
    m_data = static_cast<char *>(block);
    m_size = bytes;
    m_capacity = bytes;
}

void LargeBuffer::reserve(std::size_t bytes)
{
    if (bytes > m_capacity)
        grow(bytes);
}

void LargeBuffer::grow(std::size_t needed)
{
    // Geometric growth, so that appending stays linear.
    std::size_t capacity = std::max<std::size_t>(needed, m_capacity + m_capacity / 2);
#ifdef Q_OS_LINUX
    if (capacity >= kMapFrom) {
        // Whole huge pages: the kernel then places the mapping on a huge page
        // boundary, and every 2 MiB of it can be one page.
        capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
        void *block = MAP_FAILED;
        if (m_mapped)
            block = mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE);
        else
            block =
                mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        // Only advice: without huge pages the buffer works the same.
        madvise(block, capacity, MADV_HUGEPAGE);
        if (!m_mapped && m_data) {
            std::memcpy(block, m_data, m_size);
            std::free(m_data);
        }
        m_data = static_cast<char *>(block);
        m_capacity = capacity;
        m_mapped = true;
        return;
    }
#endif
    void *block = std::realloc(m_data, capacity);
    if (!block)
        throw std::bad_alloc();
    m_data = static_cast<char *>(block);
    m_capacity = capacity;
}
