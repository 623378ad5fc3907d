#pragma once

// Small helpers for bit sets kept as arrays of 64-bit words, shared by the
// batched searches and the reach matrix.

#include <cstdint>

namespace vizizi {

// The number of bits set, without a call into the runtime library on
// targets that lack a population-count instruction.
inline int bit_count(std::uint64_t bits) {
#if defined(__POPCNT__) || !defined(__x86_64__)
    return __builtin_popcountll(bits);
#else
    bits = bits - ((bits >> 1) & 0x5555555555555555ULL);
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
#endif
}

// Whether bit `index` is set in the word array `words`.
inline bool has_bit(const std::uint64_t* words, int index) {
    return ((words[index >> 6] >> (index & 63)) & 1) != 0;
}

// Calls visit(index) for every bit set in words[0 .. count - 1], in
// increasing order.
template <class Visit>
void for_each_bit(const std::uint64_t* words, int count, Visit visit) {
    for (int j = 0; j < count; ++j) {
        for (std::uint64_t word = words[j]; word != 0; word &= word - 1) {
            visit(j * 64 + __builtin_ctzll(word));
        }
    }
}

}  // namespace vizizi
