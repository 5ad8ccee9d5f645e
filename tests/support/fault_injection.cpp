#include "support/fault_injection.h"

#include "matrix/matrix.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The counters are atomic so that threads may allocate at once, and relaxed:
// an ordered access on every allocation would order the threads' work for
// ThreadSanitizer and hide the data races it is there to find.
std::atomic<long long> liveArrays{0};
std::atomic<long long> arrayAllocations{0};
// The allocation number that fails; 0 when none is armed.
std::atomic<long long> failAt{0};
std::atomic<bool> fired{false};
std::atomic<std::size_t> lastArraySize{0};
std::atomic<void*> lastReleasedArray{nullptr};

// No test needs an array near this size.  A larger request means that a
// size guard has let an absurd size through; it is refused like exhausted
// memory and counted, instead of being served (and perhaps filled) on a
// machine whose memory it might exhaust.
constexpr std::size_t kLargestArray = std::size_t{1} << 30;
std::atomic<long long> oversizedRequests{0};

void* AllocateArray(std::size_t size)
{
    long long const number = arrayAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    lastArraySize.store(size, std::memory_order_relaxed);
    long long const target = failAt.load(std::memory_order_relaxed);
    if (target != 0 && number == target) {
        fired.store(true, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (size > kLargestArray) {
        oversizedRequests.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    liveArrays.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void ReleaseArray(void* p) noexcept
{
    if (p != nullptr) {
        lastReleasedArray.store(p, std::memory_order_relaxed);
        liveArrays.fetch_sub(1, std::memory_order_relaxed);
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

long long OversizedRequests()
{
    return oversizedRequests.load(std::memory_order_relaxed);
}

std::size_t LastArraySize()
{
    return lastArraySize.load(std::memory_order_relaxed);
}

void const* LastReleasedArray()
{
    return lastReleasedArray.load(std::memory_order_relaxed);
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
