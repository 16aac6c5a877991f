// Allocation failures cannot be provoked on this machine without exhausting it,
// so this file replaces the array allocator with one that fails on request.
#include "TestFrames.h"
#include "WindowFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
// Array allocations of at least this many bytes fail while it is not 0.
std::size_t g_failFrom = 0;
} // namespace

void* operator new[](std::size_t size)
{
    if (g_failFrom != 0 && size >= g_failFrom)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {
using namespace zvtest;

struct FailLargeArrays {
    explicit FailLargeArrays(std::size_t bytes) { g_failFrom = bytes; }
    ~FailLargeArrays() { g_failFrom = 0; }
};

TEST(AllocationFailure, WindowTableIsNotClaimedAndIsRebuiltNextTime)
{
    const int hann = WindowFromName("Hann");
    WindowTable(hann, 256);
    ASSERT_EQ(WindowTableSize(hann), 256);
    std::vector<double> s(65536, 1.0);
    {
        FailLargeArrays fail(65536 * sizeof(double));
        EXPECT_THROW(ApplyWindow(s.data(), 65536, hann), std::bad_alloc);
    }
    EXPECT_EQ(WindowTableSize(hann), -1) << "no size without a table";
    EXPECT_EQ(s[0], 1.0);
    ApplyWindow(s.data(), 65536, hann);
    EXPECT_EQ(WindowTableSize(hann), 65536);
    EXPECT_EQ(s[0], 0.0);
}

TEST(AllocationFailure, FrameIsSkippedAndTheNextOneAllocatesAgain)
{
    const int n = 8192;
    const auto frame = Frame16(Sine16(2 * n, 64.0));
    Analysis a(ZV_STYPE_AMS, n);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    a.para.nPoint = 2 * n;   // a new size must be allocated
    const auto bigger = Frame16(Sine16(4 * n, 64.0));
    {
        FailLargeArrays fail(2 * n * sizeof(double));
        a.Run(*bigger);
    }
    EXPECT_EQ(a.drew[0], 0);
    EXPECT_TRUE(a.out.series.empty());
    EXPECT_EQ(a.ch0.BlockSize(), -1);
    a.Run(*bigger);
    EXPECT_EQ(a.drew[0], 1);
    EXPECT_EQ(a.ch0.BlockSize(), 2 * n);
}
} // namespace
