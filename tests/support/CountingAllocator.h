/*
 * Counts heap allocations by replacing the global operator new and delete forms. Each new form
 * adds one to the count when the calling thread has turned counting on, then takes memory from
 * malloc or aligned_alloc; each delete form returns it with free.
 */
#pragma once

// Replaces the global allocation functions with ones that count while the calling thread asks for it
// (AllocationCount.h). The replacements are ordinary definitions: include this header from exactly one
// source file of a test executable; its other files include AllocationCount.h.

#include "tests/support/AllocationCount.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qn::test::detail
{

inline void noteAllocation() noexcept
{
    if (isCountingAllocations)
        ++countedAllocations;
}

inline void* countedAllocation (std::size_t size)
{
    // Counted before the memory is taken, so a failed request still counts.
    noteAllocation();

    // A zero-byte request asks malloc for one byte, so new still gets a usable pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

inline void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    // Alignment is raised to at least a pointer's size, and the size rounded up to a multiple of
    // it as aligned_alloc requires: 100 bytes at 64 become 128.
    const auto a = std::max ((std::size_t) alignment, sizeof (void*));

    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;

    throw std::bad_alloc();
}

} // namespace qn::test::detail

void* operator new (std::size_t size) { return qn::test::detail::countedAllocation (size); }
void* operator new[] (std::size_t size) { return qn::test::detail::countedAllocation (size); }
void* operator new (std::size_t size, std::align_val_t a) { return qn::test::detail::countedAlignedAllocation (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return qn::test::detail::countedAlignedAllocation (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form turns a bad_alloc into a null result.
    try
    {
        return qn::test::detail::countedAllocation (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
// Plain and aligned blocks both come from the C allocator, so free releases either.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
