#pragma once

// Asks for the cache line holding `address` ahead of its use, so that a
// loop can start the memory waits of several lookups before it needs the
// first. Only a hint: where the compiler offers none, it does nothing.

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

inline void prefetch_line(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char *>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}
