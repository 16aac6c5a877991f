// A plug-in for looking at the live oscilloscope before the capturer's panel is
// there: it carries the capturer's own capture observer (real wave input through
// PortAudio) and, once the host hands out the hub, sends what that panel would
// send (the trigger settings, the capture start) and a display record, all read
// from the environment. Built for the live checks only; it never ships.
//   ZV_LIVE_RATE, ZV_LIVE_CHANNELS           capture format (44100, 2)
//   ZV_LIVE_TRIGGER "channel,mode,edge,level,delay"
//   ZV_LIVE_SHOW "mix,fluor,zoom"
//   ZV_LIVE_SETTINGS "Section/Key=value;..." written to the host's store before
//                    the host asks every plug-in to read its settings
#include "DataCapture.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"

#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
CAControl* g_hub = nullptr;

// Counts the frames on the hub, for the log.
struct FrameCounter : CAObserver {
    int frames = 0;
    void Update(void* pMessage) override
    {
        if (static_cast<const stMsgHeader*>(pMessage)->byClass != ZV_MSG_DATAFRAME || ++frames % 50 != 1)
            return;
        const auto* f = static_cast<const stDataFrame*>(pMessage);
        int peak = 0;
        if (f->wfx.wBitsPerSample == 16 && f->hdr.lpData)
            for (std::uint32_t i = 0; i + 1 < f->hdr.dwBytesRecorded; i += 2)
                peak = std::max(peak, std::abs(int(std::int16_t(std::uint8_t(f->hdr.lpData[i]) | (std::uint8_t(f->hdr.lpData[i + 1]) << 8)))));
        std::fprintf(stderr, "live starter: %d frames, %u bytes, peak %d\n", frames, f->hdr.dwBytesRecorded, peak);
    }
};
FrameCounter g_counter;
CDataCapture* g_capture = nullptr;

QStringList Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? QString::fromLatin1(v).split(QLatin1Char(',')) : QStringList();
}

void Send()
{
    if (!g_hub)
        return;
    const QStringList trig = Env("ZV_LIVE_TRIGGER");
    if (trig.size() == 5) {
        stTriggerPara t;
        t.byTriggerChannel = static_cast<std::uint8_t>(trig[0].toInt());
        t.byTriggerMode = static_cast<std::uint8_t>(trig[1].toInt());
        t.byTriggerEdge = static_cast<std::uint8_t>(trig[2].toInt());
        t.dTrigValue = trig[3].toDouble();
        t.nTrigDelay = trig[4].toInt();
        g_hub->Notify(&t);
    }
    const QStringList show = Env("ZV_LIVE_SHOW");
    if (show.size() == 3) {
        stShowPara s;
        s.dwMask = ShowMask::MixType | ShowMask::Fluor | ShowMask::Zoom;
        s.byMixType = static_cast<std::uint8_t>(show[0].toInt());
        s.byFluor = static_cast<std::uint8_t>(show[1].toInt());
        s.dZoom = show[2].toDouble();
        g_hub->Notify(&s);
    }
    stCapturePara c;
    c.wCommand = CapCmd::StartPressed;
    c.dwSamplesPerSec = static_cast<std::uint32_t>(std::getenv("ZV_LIVE_RATE") ? std::atoi(std::getenv("ZV_LIVE_RATE")) : 44100);
    c.wChannels = static_cast<std::uint16_t>(std::getenv("ZV_LIVE_CHANNELS") ? std::atoi(std::getenv("ZV_LIVE_CHANNELS")) : 2);
    c.wBitsPerSample = 16;
    g_hub->Notify(&c);
    std::fprintf(stderr, "live starter: capture start sent (%u Hz, %u channels)\n", c.dwSamplesPerSec, c.wChannels);
}
} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget*, CAControl* pHub)
{
    g_hub = pHub;
    if (const char* settings = std::getenv("ZV_LIVE_SETTINGS"); settings && pHub) {
        // The same store as the host's; one process shares one copy of the file.
        QSettings store(QStringLiteral("Halvercorn"), QStringLiteral("Halvercorn Zentavia"));
        for (const QString& item : QString::fromLatin1(settings).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const auto eq = item.indexOf(QLatin1Char('='));
            if (eq > 0)
                store.setValue(item.left(eq), item.mid(eq + 1));
        }
        store.sync();
    }
    if (!g_capture)
        g_capture = new CDataCapture();
    g_capture->AttachTo(pHub);
    g_counter.AttachTo(pHub);
    if (pHub)
        QTimer::singleShot(1500, [] { Send(); });
    return nullptr;
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    if (g_hub) {
        stCapturePara c;
        c.wCommand = CapCmd::StopPressed;
        g_hub->Notify(&c);
    }
    g_counter.AttachTo(nullptr);
    delete g_capture;
    g_capture = nullptr;
    g_hub = nullptr;
    return 0;
}
