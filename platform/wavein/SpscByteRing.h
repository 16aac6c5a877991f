// A single-producer, single-consumer byte ring without locks.
//
// The writer half runs on the audio callback thread: Write neither allocates
// nor waits. The reader half runs on one other thread at a time (callers that
// hand the reader role between threads serialise it with a mutex of their own).
// The storage is allocated and touched once at construction, so the first
// writes never fault in fresh pages.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

class CSpscByteRing {
public:
    // Capacity is rounded up to a power of two (at least 2).
    explicit CSpscByteRing(std::size_t nMinCapacity)
    {
        std::size_t n = 2;
        while (n < nMinCapacity)
            n <<= 1;
        m_nCapacity = n;
        m_pData = std::make_unique<char[]>(n);
        std::memset(m_pData.get(), 0, n);
    }
    CSpscByteRing(const CSpscByteRing&) = delete;
    CSpscByteRing& operator=(const CSpscByteRing&) = delete;

    std::size_t Capacity() const { return m_nCapacity; }

    // Writer: stores all n bytes, or none when they do not fit.
    bool Write(const void* pSrc, std::size_t n)
    {
        const std::size_t w = m_nWrite.load(std::memory_order_relaxed);
        const std::size_t r = m_nRead.load(std::memory_order_acquire);
        if (m_nCapacity - (w - r) < n)
            return false;
        const std::size_t at = w & (m_nCapacity - 1);
        const std::size_t first = std::min(n, m_nCapacity - at);
        std::memcpy(m_pData.get() + at, pSrc, first);
        std::memcpy(m_pData.get(), static_cast<const char*>(pSrc) + first, n - first);
        m_nWrite.store(w + n, std::memory_order_release);
        return true;
    }

    // Writer: room for at least this many bytes (the reader only adds room).
    std::size_t Writable() const
    {
        return m_nCapacity - (m_nWrite.load(std::memory_order_relaxed) -
                              m_nRead.load(std::memory_order_acquire));
    }

    // Reader: bytes ready to read.
    std::size_t Readable() const
    {
        return m_nWrite.load(std::memory_order_acquire) - m_nRead.load(std::memory_order_relaxed);
    }

    // Reader: every byte ever written, a count that only grows (modulo its width).
    std::size_t Written() const { return m_nWrite.load(std::memory_order_acquire); }

    // Reader: moves up to n bytes out; returns how many.
    std::size_t Read(void* pDst, std::size_t n)
    {
        const std::size_t r = m_nRead.load(std::memory_order_relaxed);
        const std::size_t w = m_nWrite.load(std::memory_order_acquire);
        n = std::min(n, w - r);
        const std::size_t at = r & (m_nCapacity - 1);
        const std::size_t first = std::min(n, m_nCapacity - at);
        std::memcpy(pDst, m_pData.get() + at, first);
        std::memcpy(static_cast<char*>(pDst) + first, m_pData.get(), n - first);
        m_nRead.store(r + n, std::memory_order_release);
        return n;
    }

    // Reader: drops everything written so far.
    void Discard() { m_nRead.store(m_nWrite.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::unique_ptr<char[]> m_pData;
    std::size_t m_nCapacity = 0;
    alignas(64) std::atomic<std::size_t> m_nWrite{0};
    alignas(64) std::atomic<std::size_t> m_nRead{0};
};
