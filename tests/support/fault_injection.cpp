#include "support/fault_injection.h"

#include "matrix/matrix.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> liveArrays{0};
std::atomic<long long> arrayAllocations{0};
// The allocation number that fails; 0 when none is armed.
std::atomic<long long> failAt{0};
std::atomic<bool> fired{false};
std::atomic<std::size_t> lastArraySize{0};
std::atomic<void*> lastReleasedArray{nullptr};

void* AllocateArray(std::size_t size)
{
    long long const number = ++arrayAllocations;
    lastArraySize = size;
    long long const target = failAt.load();
    if (target != 0 && number == target) {
        fired = true;
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    ++liveArrays;
    return p;
}

void ReleaseArray(void* p) noexcept
{
    if (p != nullptr) {
        lastReleasedArray = p;
        --liveArrays;
        std::free(p);
    }
}

// Whether an array that the library allocates reaches the replacement.
// Valgrind takes over the operator new[] that the library calls, though not
// always the executable's own calls, so the library itself is asked, once at
// start-up, before any failure can be armed.
bool ProbeLibraryArrays()
{
    long long const before = arrayAllocations.load();
    OrvMatrix probe;
    probe.Dimension(0, 0, -1, -1);
    return arrayAllocations.load() != before;
}

bool const countingLibraryArrays = ProbeLibraryArrays();

}  // namespace

void* operator new[](std::size_t size)
{
    return AllocateArray(size);
}

void* operator new[](std::size_t size, std::nothrow_t const&) noexcept
{
    try {
        return AllocateArray(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete[](void* p) noexcept
{
    ReleaseArray(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    ReleaseArray(p);
}

void operator delete[](void* p, std::nothrow_t const&) noexcept
{
    ReleaseArray(p);
}

namespace fault {

long long LiveArrays()
{
    return liveArrays.load();
}

long long ArrayAllocations()
{
    return arrayAllocations.load();
}

std::size_t LastArraySize()
{
    return lastArraySize.load();
}

void const* LastReleasedArray()
{
    return lastReleasedArray.load();
}

bool Counting()
{
    return countingLibraryArrays;
}

FailNthAllocation::FailNthAllocation(long long n)
{
    fired = false;
    failAt = arrayAllocations.load() + n;
}

FailNthAllocation::~FailNthAllocation()
{
    failAt = 0;
}

bool FailNthAllocation::Fired() const
{
    return fired.load();
}

}  // namespace fault
