/*
 * Frees and copies a data frame's sample buffer under the record lock. CopyFrom calls Clear while
 * it already holds the lock, which the recursive mutex allows.
 */
#include "DataFrame.h"

#include <cstring>

stDataFrame::~stDataFrame()
{
    Clear();
}

void stDataFrame::Clear()
{
    std::lock_guard guard(lock);
    delete[] hdr.lpData;
    hdr.lpData = nullptr;
    hdr.dwBytesRecorded = 0;
    while (pChain) {
        stSampleBlock* next = pChain->pNext;
        delete[] pChain->pData;
        delete pChain;
        pChain = next;
    }
}

void stDataFrame::CopyFrom(const stDataFrame& src)
{
    std::lock_guard guard(lock);
    Clear();
    bySource = src.bySource;
    wfx = src.wfx;
    // This also copies the source's data pointer; the branch below replaces it with an owned
    // buffer or null.
    hdr = src.hdr;
    wGenType[0] = src.wGenType[0];
    wGenType[1] = src.wGenType[1];
    dwGenFreq[0] = src.dwGenFreq[0];
    dwGenFreq[1] = src.dwGenFreq[1];
    if (src.hdr.dwBytesRecorded > 0 && src.hdr.lpData) {
        hdr.lpData = new char[src.hdr.dwBytesRecorded];
        std::memcpy(hdr.lpData, src.hdr.lpData, src.hdr.dwBytesRecorded);
    } else {
        hdr.lpData = nullptr;
        hdr.dwBytesRecorded = 0;
    }
}
