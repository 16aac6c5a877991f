// Allocation failures in the accumulator. They cannot be provoked here without
// exhausting the machine, so this program's allocator fails large requests on
// request.
#include "SAAccumulator.h"
#include "TestFrames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
// Allocations of at least this many bytes fail while it is not 0.
std::size_t g_failFrom = 0;

// Once the threshold is set, only requests at or above it fail, so small allocations by the test
// framework keep working. A size of 0 is raised to 1 so that malloc returns a distinct pointer.
void* Allocate(std::size_t size)
{
    if (g_failFrom != 0 && size >= g_failFrom)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

// These replacements route every allocation in the program, the accumulator's included, through
// Allocate; the matching deletes use free because Allocate allocates with malloc.
void* operator new(std::size_t size) { return Allocate(size); }
// The nothrow forms turn the exception into a null result.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace zvtest;

// Scoped threshold: the destructor sets it back to 0, so later allocations succeed even when the
// scope is left early.
struct FailLarge {
    explicit FailLarge(std::size_t bytes) { g_failFrom = bytes; }
    ~FailLarge() { g_failFrom = 0; }
};

// Values wrap at 30000, which stays within the int16_t range.
std::vector<std::int16_t> Ramp(std::size_t first, std::size_t count)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>((first + i) % 30000);
    return s;
}

TEST(AccumulatorAllocation, FailedFrameCopyKeepsWhatWasThere)
{
    CSAAccumulator acc;
    // Three 1000-sample mono frames: 3000 sample frames, well under the 65536 limit.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(acc.Add(*Frame16(Ramp(1000 * k, 1000), {}, 44100), 65536));
    stDataFrame before;
    ASSERT_TRUE(acc.AssembleInto(65536, before));
    auto big = Frame16(Ramp(3000, 50000), {}, 44100);   // 100000 bytes
    {
        // 90000 lies below the 100000-byte copy, so only that copy fails.
        FailLarge fail(90000);
        EXPECT_FALSE(acc.Add(*big, 65536));
    }
    // The failed Add leaves the count at 3000.
    EXPECT_EQ(acc.KeptFrames(), 3000u);
    stDataFrame after;
    ASSERT_TRUE(acc.AssembleInto(65536, after));
    ASSERT_EQ(after.hdr.dwBytesRecorded, before.hdr.dwBytesRecorded);
    EXPECT_EQ(std::memcmp(after.hdr.lpData, before.hdr.lpData, before.hdr.dwBytesRecorded), 0);
    // And the next frame is kept again.
    EXPECT_TRUE(acc.Add(*big, 65536));
    EXPECT_EQ(acc.KeptFrames(), 53000u);
}

TEST(AccumulatorAllocation, FailedBlockBufferKeepsThePreviousBlock)
{
    CSAAccumulator acc;
    acc.Add(*Frame16(Ramp(0, 1000), {}, 44100), 65536);
    stDataFrame out;
    ASSERT_TRUE(acc.AssembleInto(65536, out));
    const std::vector<char> first(out.hdr.lpData, out.hdr.lpData + out.hdr.dwBytesRecorded);
    // Together with the first frame this makes 41000 sample frames, 82000 bytes.
    acc.Add(*Frame16(Ramp(1000, 40000), {}, 44100), 65536);
    {
        FailLarge fail(60000);   // the larger block buffer (82000 bytes) cannot be had
        EXPECT_FALSE(acc.AssembleInto(65536, out));
    }
    // The failed call leaves out holding the first block unchanged.
    ASSERT_EQ(out.hdr.dwBytesRecorded, first.size());
    EXPECT_EQ(std::vector<char>(out.hdr.lpData, out.hdr.lpData + out.hdr.dwBytesRecorded), first);
    EXPECT_TRUE(acc.AssembleInto(65536, out));
    EXPECT_EQ(out.hdr.dwBytesRecorded, 41000u * 2);
}

} // namespace
