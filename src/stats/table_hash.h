#pragma once

#include <cstddef>
#include <cstdint>

// The hash of the ready-made tables under data/ (lemma map, word table, rank
// table): 32-bit FNV-1a over the bytes, then a final mix. The tables are
// written by tools/build_data.py (`_lemma_hash`), which must compute the
// same value.
inline std::uint32_t table_hash(const char *data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    return h;
}
