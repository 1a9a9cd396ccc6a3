#pragma once

#include <cstddef>

// A growable byte buffer for output of megabytes (the sheets of a workbook,
// its string table). Small sizes live on the heap; from 1 MiB on Linux the
// bytes are an anonymous mapping in whole 2 MiB steps marked for transparent
// huge pages, so that filling it costs one page fault per 2 MiB instead of
// one per 4 KiB, and growing it moves pages instead of copying bytes.
// Elsewhere it is a plain heap block. Contents past size() are undefined.
class LargeBuffer
{
public:
    LargeBuffer() = default;
    ~LargeBuffer();
    LargeBuffer(LargeBuffer &&other) noexcept;
    LargeBuffer &operator=(LargeBuffer &&other) noexcept;
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;

    char *data() { return m_data; }
    const char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }

    // Room for `bytes` in all without moving. Throws std::bad_alloc when the
    // system has no memory for it.
    void reserve(std::size_t bytes);
    // Makes `bytes` more bytes at the end and returns where they start, to be
    // filled by the caller.
    char *extend(std::size_t bytes)
    {
        if (m_capacity - m_size < bytes)
            grow(m_size + bytes);
        char *at = m_data + m_size;
        m_size += bytes;
        return at;
    }
    // Shrinks (or, within capacity, grows) the used part.
    void resize(std::size_t bytes)
    {
        if (bytes > m_capacity)
            grow(bytes);
        m_size = bytes;
    }
    void clear() { m_size = 0; }
    // Gives the memory back.
    void release();
    // Replaces the contents with `bytes` zero bytes. A mapping comes zeroed
    // from the system, so pages not touched afterwards cost nothing.
    void assign_zeroed(std::size_t bytes);

    // Whether the current block is a mapping (only ever on Linux).
    bool is_mapped() const { return m_mapped; }

private:
    void grow(std::size_t needed);

    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_mapped = false;
};
