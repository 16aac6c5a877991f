// The analyzer's settings record shared between threads. The panel and the
// host's commands change it on the user-interface thread while holding Lock();
// the publishing thread reads "Source" and "Point" under the lock and the worker
// takes a copy under the lock at the start of every analysis, so nothing reads a
// field while it is being written.
#pragma once
#include "SpectrumPara.h"

#include <mutex>

class CSASettings {
public:
    CSASettings() { m_para.SetDefaults(); }
    CSASettings(const CSASettings&) = delete;
    CSASettings& operator=(const CSASettings&) = delete;

    std::mutex& Lock() { return m_lock; }
    // The record itself: read freely on the user-interface thread, written there
    // only under Lock().
    stSpectrumPara& Para() { return m_para; }
    const stSpectrumPara& Para() const { return m_para; }
    // A copy taken under the lock (any thread).
    stSpectrumPara Snapshot()
    {
        std::lock_guard guard(m_lock);
        return m_para;
    }

private:
    std::mutex m_lock;
    stSpectrumPara m_para;
};

// Brings values read from the store into the ranges the controls offer: the
// zooms into 1..100 and 0.01..1000 (a value that is not a finite number takes
// its default), the colours to their 24 colour bits, the bits of "Coordinate"
// to the two that exist. "Point" keeps its value; the analysis bounds it.
void ClampToRanges(stSpectrumPara& para);
