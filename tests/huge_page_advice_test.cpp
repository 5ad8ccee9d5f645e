// Huge-page advice on large blocks: which range is advised and when, that a
// refused advice leaves no trace, and that an advised block still follows the
// block rule (count + 8 doubles from new[], the aligned start, release with
// delete[] on the raw start).
#include "matrix/huge_page_advice.h"
#include "matrix/matrix.h"
#include "support/fault_injection.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace testing_support;

namespace {

constexpr std::uintptr_t kMiB = std::uintptr_t{1} << 20;
constexpr std::size_t kThreshold = orvmatrix::kHugePageAdviceMinBytes;

// What the stand-in advise functions were called with.
struct AdviceLog {
    int calls = 0;
    std::uintptr_t start = 0;
    std::size_t length = 0;
    int advice = -1;
};

AdviceLog adviceLog;

int RecordAdvice(void* start, std::size_t length, int advice)
{
    ++adviceLog.calls;
    adviceLog.start = reinterpret_cast<std::uintptr_t>(start);
    adviceLog.length = length;
    adviceLog.advice = advice;
    return 0;
}

int AcceptingAdvise(void* start, std::size_t length, int advice)
{
    return RecordAdvice(start, length, advice);
}

// As madvise answers where the kernel has no transparent huge pages.
int RefusingAdvise(void* start, std::size_t length, int advice)
{
    RecordAdvice(start, length, advice);
    errno = EINVAL;
    return -1;
}

class HugePageAdvice : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!orvmatrix::kHugePageAdviceAvailable) {
            GTEST_SKIP() << "no huge-page advice on this system";
        }
        adviceLog = AdviceLog{};
    }
};

void* At(std::uintptr_t address)
{
    return reinterpret_cast<void*>(address);
}

TEST_F(HugePageAdvice, CoversTheWholeHugePagesOfLargeBlocksOnly)
{
    struct Case {
        char const* what;
        std::uintptr_t start;
        std::size_t bytes;
        std::uintptr_t advisedStart;  // 0: no advice expected
        std::size_t advisedLength;
    };
    std::uintptr_t const base = 1024 * kMiB;  // on a 2 MiB boundary
    Case const cases[] = {
        {"one byte short of the threshold", base, kThreshold - 1, 0, 0},
        {"empty", base, 0, 0, 0},
        {"threshold, on a boundary", base, kThreshold, base, 32 * kMiB},
        {"threshold, 16 bytes past a boundary", base + 16, kThreshold, base + 2 * kMiB, 30 * kMiB},
        {"72 MiB and 64 bytes from 16 bytes before a boundary", base - 16, 72 * kMiB + 64, base, 72 * kMiB},
        {"40 MiB from a page start inside a huge page", base + 4096, 40 * kMiB, base + 2 * kMiB, 38 * kMiB},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        adviceLog = AdviceLog{};
        bool const advised = orvmatrix::advise_huge_pages(At(c.start), c.bytes, &AcceptingAdvise);
        if (c.advisedStart == 0) {
            EXPECT_FALSE(advised);
            EXPECT_EQ(adviceLog.calls, 0);
            continue;
        }
        EXPECT_TRUE(advised);
        ASSERT_EQ(adviceLog.calls, 1);
        EXPECT_EQ(adviceLog.start, c.advisedStart);
        EXPECT_EQ(adviceLog.length, c.advisedLength);
        EXPECT_EQ(adviceLog.advice, orvmatrix::kHugePageAdvice);
    }
}

TEST_F(HugePageAdvice, RefusedAdviceLeavesNoTrace)
{
    int const unrelatedErrno = ERANGE;
    errno = unrelatedErrno;
    EXPECT_FALSE(orvmatrix::advise_huge_pages(At(1024 * kMiB), 64 * kMiB, &RefusingAdvise));
    EXPECT_EQ(adviceLog.calls, 1);
    EXPECT_EQ(errno, unrelatedErrno);
}

// The flags that /proc/self/smaps gives for the mapping holding `address`;
// empty when it cannot be read.
std::string VmFlagsOf(void const* address)
{
    auto const wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream words(line);
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        if (words >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= wanted && wanted < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return std::string();
}

// Whether the kernel takes the advice at all: without transparent huge
// pages, or where it is forbidden for this process, it refuses.
bool KernelTakesAdvice()
{
    std::unique_ptr<char[]> probe(new char[kThreshold]);
    return orvmatrix::advise_huge_pages(probe.get(), kThreshold);
}

// Blocks on both sides of the threshold, with and without an alignment
// offset, through the library's own allocation and the real advice.
TEST(HugePageAdviceBlocks, LargeAndSmallBlocksKeepTheBlockRule)
{
    struct Case {
        int rows, cols, offset;
        bool advised;
    };
    // 4097 x 1025 doubles plus the 8 spare ones pass 32 MiB; 4095 x 1024 stay
    // below it.
    Case const cases[] = {
        {4097, 1025, 0, true},
        {4097, 1025, 8, true},
        {4097, 1025, 32, true},
        {4095, 1024, 0, false},
    };
    bool const checkMapping = fault::Counting() && KernelTakesAdvice();
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols << ", offset " << c.offset);
        std::size_t const bytes = (static_cast<std::size_t>(c.rows) * c.cols + 8) * sizeof(double);
        ASSERT_EQ(bytes >= kThreshold, c.advised);
        OffsetGuard offset(c.offset);
        long long const live = fault::LiveArrays();
        long long const allocations = fault::ArrayAllocations();
        double const* buffer = nullptr;
        {
            OrvMatrix m;
            m.Dimension(c.rows, c.cols, -1, -1);
            buffer = RecordProbe::Buffer(m);
            EXPECT_ARRAY_ALLOCATIONS(allocations + 1);
            if (fault::Counting()) {
                EXPECT_EQ(fault::LastArraySize(), bytes);
            }
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(m.GetElements(), next_aligned_adr(const_cast<double*>(buffer)));
            auto const elements = reinterpret_cast<std::uintptr_t>(m.GetElements());
            EXPECT_EQ((elements - static_cast<std::uintptr_t>(c.offset)) % 32, 0u);
            EXPECT_LE(elements + static_cast<std::size_t>(m.GetStorageSize()) * sizeof(double),
                      reinterpret_cast<std::uintptr_t>(buffer) + bytes);

            // Every element can be written and read back, the last one too.
            m.SetZero();
            m(c.rows - 1, c.cols - 1) = 1.5;
            m(0, 0) = -2.5;
            EXPECT_EQ(m(c.rows - 1, c.cols - 1), 1.5);
            EXPECT_EQ(m(0, 0), -2.5);
            EXPECT_EQ(m(c.rows / 2, c.cols / 2), 0.0);

            if (checkMapping) {
                void const* const middle = m.GetElements() + m.GetStorageSize() / 2;
                std::string const flags = VmFlagsOf(middle);
                EXPECT_EQ(flags.find(" hg ") != std::string::npos, c.advised) << "VmFlags:" << flags;
            }
        }
        EXPECT_LIVE_ARRAYS(live);
        if (fault::Counting()) {
            EXPECT_EQ(fault::LastReleasedArray(), buffer);
        }
    }
}

}  // namespace
