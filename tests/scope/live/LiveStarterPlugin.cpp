// A plug-in for looking at the live oscilloscope before the capturer's panel is
// there: once the host hands out the hub, it sends what that panel would send
// (the capture start, the trigger settings) and a display record, all read from
// the environment. Built for the live checks only; it never ships.
//   ZV_LIVE_RATE, ZV_LIVE_CHANNELS           capture format (44100, 2)
//   ZV_LIVE_TRIGGER "channel,mode,edge,level,delay"
//   ZV_LIVE_SHOW "mix,fluor,zoom"
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {
CAControl* g_hub = nullptr;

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
}
} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget*, CAControl* pHub)
{
    g_hub = pHub;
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
    g_hub = nullptr;
    return 0;
}
