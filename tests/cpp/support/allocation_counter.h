#pragma once

// Counts heap allocations made through operator new while a
// CountAllocations scope is open. The test program replaces the global
// operator new for this (allocation_counter.cpp); under AddressSanitizer,
// which brings its own allocator, nothing is replaced and
// `allocations_are_counted` is false, so the tests that need counts skip.

namespace vizizi::test_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool allocations_are_counted = false;
#else
inline constexpr bool allocations_are_counted = true;
#endif

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    // Allocations since the scope opened, on this thread.
    long count() const;
};

}  // namespace vizizi::test_support
