#include "support/fault_injection.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> liveArrays{0};
std::atomic<long long> arrayAllocations{0};
// The allocation number that fails; 0 when none is armed.
std::atomic<long long> failAt{0};
std::atomic<bool> fired{false};

void* AllocateArray(std::size_t size)
{
    long long const number = ++arrayAllocations;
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
        --liveArrays;
        std::free(p);
    }
}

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

FailNthAllocation::FailNthAllocation(long long n)
{
    fired = false;
    failAt = arrayAllocations.load() + n;
}

FailNthAllocation::~FailNthAllocation()
{
    failAt = 0;
}

bool InjectionInForce()
{
    FailNthAllocation failure(1);
    // Called through pointers, as the library calls them: a direct call here
    // could be inlined from the definitions above and pass any substitute by.
    void* (*volatile allocate)(std::size_t) = &::operator new[];
    void (*volatile release)(void*) noexcept = &::operator delete[];
    try {
        release(allocate(1));
    } catch (std::bad_alloc const&) {
        return true;
    }
    return false;
}

bool FailNthAllocation::Fired() const
{
    return fired.load();
}

}  // namespace fault
