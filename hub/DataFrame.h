// Message envelope and the data frame record.
//
// Every message handed to CAControl::Notify starts with a class byte and a
// source-or-kind byte. The sender owns the record and keeps it unchanged until
// Notify returns.
#pragma once
#include "ZvTypes.h"

#include <cstdint>
#include <mutex>

enum : std::uint8_t {
    ZV_MSG_DATAFRAME = 0,   // stDataFrame
    ZV_MSG_PARAMETER = 1,   // parameter message, second byte is the kind
    ZV_MSG_LANGUAGE = 2,    // host-internal language record, never sent to the hub
};

enum : std::uint8_t {
    ZV_SOURCE_SOUNDCARD = 0,
    ZV_SOURCE_GENERATOR = 1,
};

struct stMsgHeader {
    std::uint8_t byClass;
    std::uint8_t byKind;   // source of a data frame, kind of a parameter message
};

// One further owned sample block; no part of the system adds any.
struct stSampleBlock {
    char* pData = nullptr;
    stSampleBlock* pNext = nullptr;
};

// One completed block of PCM samples: interleaved, channel A first, 8-bit unsigned
// (128 is zero), 16-bit signed little-endian or 24-bit signed little-endian packed
// in three bytes (no 32-bit container: nBlockAlign is channels * 3). PcmSample.h
// reads and writes them.
//
// A producer reuses one record per stream and points lpData at its own buffer,
// valid only until Notify returns; it sets lpData to null before destroying the
// record. A copy made with CopyFrom owns its sample block.
struct stDataFrame {
    std::uint8_t byClass = ZV_MSG_DATAFRAME;
    std::uint8_t bySource = ZV_SOURCE_SOUNDCARD;
    stWaveFormat wfx{};
    stWaveHdr hdr{};
    std::recursive_mutex lock;          // the record lock
    stSampleBlock* pChain = nullptr;    // always null in the delivered system
    std::uint16_t wGenType[2] = {0, 0}; // generator wave type of A and B, 0 = none
    std::uint32_t dwGenFreq[2] = {0, 0};

    stDataFrame() = default;
    stDataFrame(const stDataFrame&) = delete;
    stDataFrame& operator=(const stDataFrame&) = delete;
    ~stDataFrame();

    // Frees the owned samples and the chain; data pointer null, bytes recorded 0.
    void Clear();
    // Clears, then copies everything but the class byte and owns a copy of the
    // recorded samples (none when bytes recorded is 0).
    void CopyFrom(const stDataFrame& src);
};
