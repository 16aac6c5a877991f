/*
 * Moves the capture and trigger records to and from the profile store. Each function reaches the
 * store through ProfileOwner, uses the record's own strSection as the section, and touches only
 * the keys whose bit is set in dwMask. Loading passes each field's current value as the key's
 * default, so a key absent from the store leaves that field as it was.
 */
#include "CaptureParams.h"

#include "ProfileApp.h"

namespace {
// Key names inside the section. Renaming one leaves values stored under the old name unread, and
// the field then keeps its current value.
const QString kSamplesPerSec = QStringLiteral("SamplesPerSec");
const QString kBitsPerSample = QStringLiteral("BitsPerSample");
const QString kChannels = QStringLiteral("Channels");
const QString kDevice = QStringLiteral("Device");
const QString kTriggerChannel = QStringLiteral("TriggerChannel");
const QString kTriggerMode = QStringLiteral("TriggerMode");
const QString kTriggerEdge = QStringLiteral("TriggerEdge");
const QString kTrigValue = QStringLiteral("TrigValue");
const QString kTrigDelay = QStringLiteral("TrigDelay");
} // namespace

void LoadCapturePara(stCapturePara& para, std::uint32_t dwMask)
{
    CProfileApp* p = ProfileOwner();
    const QString& s = para.strSection;
    if (dwMask & CapMask::SamplesPerSec)
        para.dwSamplesPerSec = static_cast<std::uint32_t>(
            p->GetProfileInt(s, kSamplesPerSec, static_cast<int>(para.dwSamplesPerSec)));
    // The stored int is narrowed to 16 bits, so a value beyond the range wraps: 65537 reads as 1.
    if (dwMask & CapMask::BitsPerSample)
        para.wBitsPerSample =
            static_cast<std::uint16_t>(p->GetProfileInt(s, kBitsPerSample, para.wBitsPerSample));
    if (dwMask & CapMask::Channels)
        para.wChannels = static_cast<std::uint16_t>(p->GetProfileInt(s, kChannels, para.wChannels));
    if (dwMask & CapMask::Device)
        para.strDevice = p->GetProfileString(s, kDevice, para.strDevice);
}

// Writes only the masked keys. Keys outside the mask keep whatever the store already holds.
void SaveCapturePara(const stCapturePara& para, std::uint32_t dwMask)
{
    CProfileApp* p = ProfileOwner();
    const QString& s = para.strSection;
    if (dwMask & CapMask::SamplesPerSec)
        p->WriteProfileInt(s, kSamplesPerSec, static_cast<int>(para.dwSamplesPerSec));
    if (dwMask & CapMask::BitsPerSample)
        p->WriteProfileInt(s, kBitsPerSample, para.wBitsPerSample);
    if (dwMask & CapMask::Channels)
        p->WriteProfileInt(s, kChannels, para.wChannels);
    if (dwMask & CapMask::Device)
        p->WriteProfileString(s, kDevice, para.strDevice);
}

void LoadTriggerPara(stTriggerPara& para, std::uint32_t dwMask)
{
    CProfileApp* p = ProfileOwner();
    const QString& s = para.strSection;
    // The three byte fields keep only the low 8 bits of what is stored: 257 reads as 1.
    if (dwMask & TrigMask::TriggerChannel)
        para.byTriggerChannel =
            static_cast<std::uint8_t>(p->GetProfileInt(s, kTriggerChannel, para.byTriggerChannel));
    if (dwMask & TrigMask::TriggerMode)
        para.byTriggerMode =
            static_cast<std::uint8_t>(p->GetProfileInt(s, kTriggerMode, para.byTriggerMode));
    if (dwMask & TrigMask::TriggerEdge)
        para.byTriggerEdge =
            static_cast<std::uint8_t>(p->GetProfileInt(s, kTriggerEdge, para.byTriggerEdge));
    // The trigger level is a double, so it goes through ReadProfileDouble rather than the owner's
    // integer call. Saving pairs it with WriteProfileDouble.
    if (dwMask & TrigMask::TrigValue)
        para.dTrigValue = ReadProfileDouble(s, kTrigValue, para.dTrigValue);
    if (dwMask & TrigMask::TrigDelay)
        para.nTrigDelay = p->GetProfileInt(s, kTrigDelay, para.nTrigDelay);
}

void SaveTriggerPara(const stTriggerPara& para, std::uint32_t dwMask)
{
    CProfileApp* p = ProfileOwner();
    const QString& s = para.strSection;
    if (dwMask & TrigMask::TriggerChannel)
        p->WriteProfileInt(s, kTriggerChannel, para.byTriggerChannel);
    if (dwMask & TrigMask::TriggerMode)
        p->WriteProfileInt(s, kTriggerMode, para.byTriggerMode);
    if (dwMask & TrigMask::TriggerEdge)
        p->WriteProfileInt(s, kTriggerEdge, para.byTriggerEdge);
    if (dwMask & TrigMask::TrigValue)
        WriteProfileDouble(s, kTrigValue, para.dTrigValue);
    if (dwMask & TrigMask::TrigDelay)
        p->WriteProfileInt(s, kTrigDelay, para.nTrigDelay);
}
