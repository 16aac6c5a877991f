/*
 * Runs the scope's pipeline. Intake filters and copies frames, then SubmitLocked makes a mixed
 * draw copy and marks it pending. The worker thread runs ProcessPending, which sets the trigger
 * windows and has each channel draw its layer; an unthreaded core is driven by its caller instead.
 * Compose fades the persistence image towards the grid, keys the channel layers over it and adds
 * the readout strip. Settings sit under m_paraLock, frames under m_frameLock, grid and persistence
 * under m_paintLock, and the strip under m_stripLock. A kept "Single" capture is redrawn on
 * display changes until Rearm drops it.
 */
#include "ScopeCore.h"

#include "KeepLoaded.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace ScopeGeometry;

namespace {
// Its address is passed to KeepLibraryLoaded in StopWorker.
const char kThisLibrary = 0;   // its address names the library that holds the drawing code
}

// threaded decides whether Intake starts a worker and whether a drawn frame calls the repaint
// handler.
CScopeCore::CScopeCore(bool threaded) : m_threaded(threaded), m_channels{CChannel(0), CChannel(1)} {}

CScopeCore::~CScopeCore()
{
    {
        std::lock_guard guard(m_eventLock);
        // m_stop is set under the lock the worker waits with, so its wait predicate cannot miss
        // it.
        m_stop = true;
    }
    m_event.notify_all();
    if (m_worker.joinable()) {
        // The worker may drop the last reference itself when it was left running.
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();
        else
            m_worker.join();
    }
}

// ---- intake ---------------------------------------------------------------

bool CScopeCore::Intake(const stDataFrame& frame)
{
    if (!m_enabled)
        return false;
    // Only frames from the selected source pass: the generator under ZV_CHANNELS_GENERATOR, the
    // sound card otherwise.
    const std::uint8_t wanted = m_captureSelection == ZV_CHANNELS_GENERATOR ? ZV_SOURCE_GENERATOR
                                                                            : ZV_SOURCE_SOUNDCARD;
    if (frame.bySource != wanted)
        return false;
    // A frame the drawing cannot use would divide by zero or never advance.
    if (!UsableFrame(frame))
        return false;
    // shared_from_this inside requires the core to be owned by a std::shared_ptr when it is
    // threaded.
    if (m_threaded)
        StartWorker();
    // While a frame waits to be drawn, newer frames are dropped, so at most one frame is queued.
    if (m_framePending)
        return false;
    // The grid takes the sample rate as input, so a new rate redraws it.
    if (frame.wfx.nSamplesPerSec != m_sampleRate) {
        m_sampleRate = frame.wfx.nSamplesPerSec;
        DrawGrid();
    }
    {
        // The calibration is applied where values are read (readouts, trigger,
        // the grid's scale), not to the samples: a gain would clip them.
        std::lock_guard guard(m_frameLock);
        m_rawFrame.CopyFrom(frame);
        // A live frame ends any replay of a kept Single capture.
        m_replayPending = false;
        SubmitLocked(m_rawFrame);
    }
    Signal();
    return true;
}

void CScopeCore::SubmitLocked(const stDataFrame& raw)
{
    // The raw frame stays unmixed for later redraws; only this draw copy is mixed.
    m_drawFrame.CopyFrom(raw);
    int mix;
    {
        std::lock_guard guard(m_paraLock);
        mix = m_show.byMixType;
    }
    // A negative op means the mix type needs no channel arithmetic.
    const int op = MixOpFor(mix);
    if (op >= 0)
        MixChannels(m_drawFrame, op);
    m_framePending = 1;
}

void CScopeCore::Signal()
{
    {
        // The flag is set under the worker's lock, so a notify falling between its check and its
        // wait is not lost.
        std::lock_guard guard(m_eventLock);
        m_frameReady = true;
    }
    m_event.notify_one();
}

void CScopeCore::Redraw()
{
    // With no running worker, a submitted frame would never be drawn, so nothing is submitted.
    if (m_threaded && !WorkerRunning())
        return;
    {
        std::lock_guard guard(m_frameLock);
        const bool caught = SingleCaught();
        // In Single mode with a kept capture, the caught frame is redrawn as a replay that passes
        // the latch; otherwise the last live frame is redrawn.
        const stDataFrame& raw = caught ? m_caughtFrame : m_rawFrame;
        if (!raw.hdr.lpData)
            return;
        m_replayPending = caught;
        SubmitLocked(raw);
    }
    Signal();
}

bool CScopeCore::SingleCaught() const
{
    std::lock_guard guard(m_frameLock);
    if (!m_hasCaught)
        return false;
    std::lock_guard para(m_paraLock);
    return m_trig.byTriggerMode == 2;
}

void CScopeCore::Rearm()
{
    std::lock_guard guard(m_frameLock);
    // Clearing the latches lets the next Single trigger capture again.
    for (CChannel& c : m_channels)
        c.singleLatched = 0;
    m_hasCaught = false;
    m_replayPending = false;
    m_caughtFrame.Clear();
}

void CScopeCore::Refresh()
{
    // The grid is redrawn first, then channel 0's layer and the strip are cleared, then the last
    // frame is submitted again.
    DrawGrid();
    ClearLayer(0);
    Redraw();
}

// ---- settings -------------------------------------------------------------

void CScopeCore::ApplyShow(const stShowPara& rec, bool refresh)
{
    {
        std::lock_guard guard(m_paraLock);
        ApplyMasked(m_show, rec);
        Sanitise(m_show);
    }
    if (refresh)
        Refresh();
}

void CScopeCore::ApplyTrigger(const stTriggerPara& rec, bool refresh)
{
    // Changing the trigger channel, mode, edge or level drops any Single capture before the new
    // settings take effect.
    constexpr std::uint32_t rearming =
        TrigMask::TriggerChannel | TrigMask::TriggerMode | TrigMask::TriggerEdge | TrigMask::TrigValue;
    if (rec.dwMask & rearming)
        Rearm();
    {
        std::lock_guard guard(m_paraLock);
        ApplyMasked(m_trig, rec);
        Sanitise(m_trig);
    }
    if (refresh)
        Refresh();
}

void CScopeCore::SetChannel(const stChannelPara& rec, bool redraw)
{
    if (rec.nIndex < 0 || rec.nIndex > 1)
        return;
    {
        CChannel& c = m_channels[rec.nIndex];
        std::lock_guard guard(c.lock);
        ApplyMasked(c.para, rec);
        Sanitise(c.para);
    }
    if (redraw)
        Redraw();
}

void CScopeCore::GetChannel(stChannelPara& rec) const
{
    if (rec.nIndex < 0 || rec.nIndex > 1)
        return;
    const CChannel& c = m_channels[rec.nIndex];
    std::lock_guard guard(c.lock);
    ApplyMasked(rec, c.para);
}

stShowPara CScopeCore::Show() const
{
    std::lock_guard guard(m_paraLock);
    return m_show;
}

stTriggerPara CScopeCore::Trigger() const
{
    std::lock_guard guard(m_paraLock);
    return m_trig;
}

void CScopeCore::ResetFrameState()
{
    std::lock_guard guard(m_frameLock);
    // A frame whose layout differs from this one makes ProcessPending reset the channel offsets.
    m_curChannels = 2;
    m_lastChannels = 2;
    m_lastSource = 0;
}

void CScopeCore::AssumeFrameLayout(int channels, std::uint8_t source)
{
    std::lock_guard guard(m_frameLock);
    // Marks this layout as already seen, so a matching frame keeps the current channel offsets.
    m_curChannels = channels;
    m_lastChannels = static_cast<std::uint16_t>(channels);
    m_lastSource = source;
}

// ---- layers ---------------------------------------------------------------

void CScopeCore::DrawGrid()
{
    stGridInput in;
    {
        std::lock_guard guard(m_paraLock);
        in.show = m_show;
        in.trigDelay = m_trig.nTrigDelay;
    }
    in.sampleRate = m_sampleRate;
    in.curChannels = m_curChannels;
    std::lock_guard paint(m_paintLock);
    for (int i = 0; i < 2; ++i) {
        std::lock_guard guard(m_channels[i].lock);
        in.channel[i] = m_channels[i].para;
    }
    // The grid's result is kept for LastGrid.
    m_lastGrid = ::DrawGrid(m_grid, in);
    m_persist = m_grid.copy();   // the afterglow is gone
}

void CScopeCore::ClearLayer(int channel)
{
    if (channel < 0 || channel > 1)
        return;
    std::lock_guard frame(m_frameLock);
    COLORREF background;
    {
        std::lock_guard guard(m_paraLock);
        background = m_show.crBackground;
    }
    {
        std::lock_guard guard(m_channels[channel].lock);
        m_channels[channel].ClearLayer();
    }
    // Clearing channel 0 also fills the strip with the background colour.
    if (channel == 0) {
        std::lock_guard guard(m_stripLock);
        if (!m_strip.isNull())
            m_strip.fill(ToQColor(background));
    }
}

namespace {
// A layer of w x h logical pixels at dpr device pixels each.
QImage DeviceImage(int w, int h, qreal dpr)
{
    QImage image(std::max(qRound(w * dpr), 1), std::max(qRound(h * dpr), 1), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    return image;
}
} // namespace

qreal CScopeCore::UsableRatio(qreal dpr)
{
    // Non-finite or non-positive ratios become 1; others are held within 0.5 to 4, so 6 becomes 4.
    return std::isfinite(dpr) && dpr > 0.0 ? std::clamp(dpr, 0.5, 4.0) : 1.0;
}

void CScopeCore::Resize(int w, int h, qreal dpr)
{
    w = std::max(w, 1);
    h = std::max(h, 1);
    dpr = UsableRatio(dpr);
    {
        std::lock_guard frame(m_frameLock);
        // The frame lock is taken before the paint lock, the same order as ProcessPending, which
        // calls DrawGrid while holding the frame lock.
        std::lock_guard paint(m_paintLock);
        m_width = w;
        m_height = h;
        m_dpr = dpr;
        m_grid = DeviceImage(w, h, dpr);
        m_persist = DeviceImage(w, h, dpr);
        COLORREF background;
        {
            std::lock_guard guard(m_paraLock);
            background = m_show.crBackground;
        }
        m_grid.fill(ToQColor(background));
        m_persist.fill(ToQColor(background));
        // Between the side scales: the right one's top label stays visible.
        m_stripWork = DeviceImage(std::max(w - 2 * Left, 1), StripHeight, dpr);
        m_stripWork.fill(ToQColor(background));
        for (CChannel& c : m_channels) {
            std::lock_guard guard(c.lock);
            c.ResizeLayer(w, h, dpr);
        }
        std::lock_guard strip(m_stripLock);
        m_strip = m_stripWork.copy();
    }
    // Grid and trace are redrawn after every lock above has been released.
    DrawGrid();
    Redraw();
}

QSize CScopeCore::Size() const
{
    return QSize(m_width, m_height);
}

namespace {
// Copies into the existing buffer: a fresh one would be mapped page by page.
void CopyPixels(QImage& dst, const QImage& src)
{
    // Writes into the existing buffer only when size, format and row length all match; otherwise
    // it takes a fresh deep copy.
    if (dst.size() == src.size() && dst.format() == src.format() && dst.bytesPerLine() == src.bytesPerLine())
        std::memcpy(dst.bits(), src.constBits(), static_cast<std::size_t>(src.sizeInBytes()));
    else
        dst = src.copy();
}

// dst = src where src is not black. Written as a select so that it vectorises.
void KeyCopy(QImage& dst, const QImage& src)
{
    if (src.size() != dst.size())
        return;
    const int w = dst.width();
    for (int y = 0; y < dst.height(); ++y) {
        auto* d = reinterpret_cast<QRgb*>(dst.scanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        // The mask drops the top byte, so only black in the colour bytes counts as transparent.
        for (int x = 0; x < w; ++x)
            d[x] = (s[x] & 0xFFFFFFu) ? s[x] : d[x];
    }
}

// The afterglow in place: each byte becomes (old * alpha + base * (255 - alpha)) / 255.
// The fourth byte is 255 in both, and stays 255.
void FadeTowards(QImage& glow, const QImage& base, int alpha)
{
    if (glow.size() != base.size() || glow.format() != base.format())
        return;
    if (alpha <= 0) {
        CopyPixels(glow, base);
        return;
    }
    if (alpha >= 255)
        return;
    // 16-bit lanes: a product sum stays below 65536, and the division by the
    // constant vectorises.
    const auto a = static_cast<std::uint16_t>(alpha);
    const auto b = static_cast<std::uint16_t>(255 - alpha);
    const qsizetype bytes = glow.bytesPerLine();
    for (int y = 0; y < glow.height(); ++y) {
        std::uint8_t* g = glow.scanLine(y);
        const std::uint8_t* s = base.constScanLine(y);
        for (qsizetype i = 0; i < bytes; ++i)
        {
            const auto v = static_cast<std::uint16_t>(g[i] * a + s[i] * b);
            g[i] = static_cast<std::uint8_t>(v / std::uint16_t(255));
        }
    }
}
} // namespace

QImage CScopeCore::Compose()
{
    int fluor, mix;
    {
        std::lock_guard guard(m_paraLock);
        fluor = m_show.byFluor;
        mix = m_show.byMixType;
    }
    const int channels = m_curChannels;
    std::lock_guard paint(m_paintLock);
    if (m_grid.isNull())
        return {};
    // The persistence layer holds the last picture; faded towards the grid it is
    // the background of this one, and this picture becomes the next persistence.
    FadeTowards(m_persist, m_grid, fluor);
    for (int i = 0; i < 2; ++i) {
        {
            std::lock_guard guard(m_channels[i].lock);
            if (m_channels[i].para.bValid)
                KeyCopy(m_persist, m_channels[i].layer);
        }
        // The X-Y mix uses only channel 0's layer, and a one-channel frame uses only that
        // channel's layer.
        if (mix == ZV_MIX_LISSAJOUS || i + 1 == channels)
            break;
    }
    {
        std::lock_guard guard(m_stripLock);
        QPainter p(&m_persist);
        // The strip is drawn at x = Left, between the side scales.
        p.drawImage(QPoint(Left, 0), m_strip);
    }
    return m_persist;
}

// ---- drawing --------------------------------------------------------------

bool CScopeCore::FindTriggerAll(const stDrawContext& ctx)
{
    // Value 2 gives no shared window: each channel searches its own samples in Draw.
    if (ctx.trig.byTriggerChannel == 2)
        return true;
    if (ctx.bytes == 0)
        return false;
    const int t = ctx.trig.byTriggerChannel;
    std::int64_t start = 0, count = 0;
    // The other channel gets the same window moved by the difference in channel offsets. Example:
    // trigger channel 1, 2-byte samples and start 402 give channel 0 the start 400.
    const bool found = m_channels[t].FindTrigger(ctx, std::int64_t(t) * ctx.shape.bytesPerSample,
                                                  &start, &count);
    const int o = (t + 1) % 2;
    std::int64_t shifted = start + std::int64_t(o - t) * ctx.shape.bytesPerSample;
    m_channels[o].FindTrigger(ctx, -1, &shifted, &count);
    // Only the trigger channel's result counts; the other channel draws the window it was handed.
    return found;
}

bool CScopeCore::DrawFrame()
{
    stDrawContext ctx;
    ctx.data = m_drawFrame.hdr.lpData;
    ctx.bytes = m_drawFrame.hdr.dwBytesRecorded;
    if (!UsableFrame(m_drawFrame, &ctx.shape))
        return false;
    {
        std::lock_guard guard(m_paraLock);
        ctx.show = m_show;
        ctx.trig = m_trig;
    }
    ctx.width = m_width;
    ctx.height = m_height;
    {
        std::lock_guard guard(m_channels[1].lock);
        ctx.partner = m_channels[1].para;
    }
    ctx.replay = m_replayPending;
    // The latch state before this draw tells whether this frame is the one that set it.
    const int latchedBefore = m_channels[0].singleLatched | m_channels[1].singleLatched;
    if (!FindTriggerAll(ctx))
        return false;
    // The strip starts empty for every drawn frame, whichever channel draws.
    if (!m_stripWork.isNull())
        m_stripWork.fill(ToQColor(ctx.show.crBackground));
    bool drawn = false;
    for (CChannel& c : m_channels) {
        // A channel this frame does not draw shows nothing any more.
        std::lock_guard guard(c.lock);
        c.shown.clear();
    }
    for (int i = 0; i < 2; ++i) {
        m_channels[i].readout = stReadout{};
        drawn |= m_channels[i].Draw(ctx, std::int64_t(i) * ctx.shape.bytesPerSample, &m_stripWork);
        // The X-Y mix draws only channel 0, which reads B itself, and a one-channel frame draws
        // only channel 0.
        if (ctx.show.byMixType == ZV_MIX_LISSAJOUS || i + 1 == ctx.shape.channels)
            break;
    }
    // The frame that set a "Single" latch is kept: display changes redraw it.
    if (!ctx.replay && ctx.trig.byTriggerMode == 2 && drawn &&
        (m_channels[0].singleLatched | m_channels[1].singleLatched) && !latchedBefore) {
        // The raw, unmixed frame is kept, so a replay mixes it again with the settings current at
        // that time.
        m_caughtFrame.CopyFrom(m_rawFrame);
        m_hasCaught = true;
    }
    std::lock_guard guard(m_stripLock);
    // The finished strip is published under its own lock for Compose.
    m_strip = m_stripWork.copy();
    return drawn;
}

bool CScopeCore::ProcessPending()
{
    std::lock_guard frame(m_frameLock);
    if (!m_framePending)
        return false;
    stFrameShape shape;
    if (!UsableFrame(m_drawFrame, &shape)) {
        m_framePending = 0;
        return false;
    }
    m_curChannels = shape.channels;
    // On a change of channel count or source, both vertical offsets are reset. Two channels in the
    // A/B mix split to +0.25 (upper half) and -0.25 (lower half); otherwise both are centred.
    if (shape.channels != m_lastChannels || m_drawFrame.bySource != m_lastSource) {
        m_lastChannels = static_cast<std::uint16_t>(shape.channels);
        m_lastSource = m_drawFrame.bySource;
        int mix;
        {
            std::lock_guard guard(m_paraLock);
            mix = m_show.byMixType;
        }
        const bool split = shape.channels == 2 && mix == ZV_MIX_AB;
        for (int i = 0; i < 2; ++i) {
            stChannelPara rec(i);
            GetChannel(rec);
            rec.dVOffset = split ? (i == 0 ? 0.25 : -0.25) : 0.0;
            SetChannel(rec, true);
        }
        DrawGrid();
    }
    const bool drawn = DrawFrame();
    // The replay flag lasts for one draw only.
    m_replayPending = false;
    if (drawn && m_threaded) {
        std::lock_guard guard(m_handlerLock);
        if (m_repaint)
            m_repaint();
    }
    // Pending is cleared only after drawing, so Intake keeps dropping frames until then.
    m_framePending = 0;
    return drawn;
}

// ---- worker ---------------------------------------------------------------

void CScopeCore::StartWorker()
{
    std::lock_guard guard(m_eventLock);
    // A second start does nothing, and no worker starts once stopping has begun.
    if (m_worker.joinable() || m_stop)
        return;
    // The thread keeps its own shared_ptr to the core. That is why the destructor can run on the
    // worker itself, and then detaches.
    std::shared_ptr<CScopeCore> self = shared_from_this();
    m_workerDone = false;
    m_worker = std::thread([self] { self->WorkerLoop(); });
}

bool CScopeCore::WorkerRunning() const
{
    std::lock_guard guard(m_eventLock);
    return m_worker.joinable() && !m_workerDone;
}

void CScopeCore::WorkerLoop()
{
    for (;;) {
        {
            std::unique_lock lk(m_eventLock);
            m_event.wait(lk, [this] { return m_frameReady || m_stop; });
            // The flag is consumed before drawing, so a frame signalled during ProcessPending
            // wakes the loop once more.
            m_frameReady = false;
            if (m_stop)
                break;
        }
        ProcessPending();
    }
    {
        std::lock_guard guard(m_eventLock);
        // m_workerDone lets StopWorker's timed wait tell a finished loop from a busy one.
        m_workerDone = true;
    }
    m_event.notify_all();
}

void CScopeCore::SetRepaintHandler(std::function<void()> handler)
{
    std::lock_guard guard(m_handlerLock);
    m_repaint = std::move(handler);
}

bool CScopeCore::StopWorker(int timeoutMs)
{
    // The handler is removed first. Once this returns, no draw in progress can call it, because
    // ProcessPending calls it under the same lock.
    SetRepaintHandler(nullptr);
    std::unique_lock lk(m_eventLock);
    m_stop = true;
    m_event.notify_all();
    if (!m_worker.joinable())
        return true;
    // Waits at most timeoutMs for the loop to set m_workerDone.
    const bool done = m_event.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                       [this] { return m_workerDone; });
    std::thread worker = std::move(m_worker);
    lk.unlock();
    if (done) {
        worker.join();
        return true;
    }
    // Still drawing (or stuck): it holds its own reference to the core and ends
    // by itself; killing it could leave a lock held. Its code must outlive the
    // plug-in's unloading.
    KeepLibraryLoaded(&kThisLibrary);
    worker.detach();
    return false;
}

// ---- copies ---------------------------------------------------------------

QImage CScopeCore::GridLayer() const
{
    std::lock_guard guard(m_paintLock);
    return m_grid.copy();
}

QImage CScopeCore::PersistenceLayer() const
{
    std::lock_guard guard(m_paintLock);
    return m_persist.copy();
}

QImage CScopeCore::ChannelLayer(int channel) const
{
    if (channel < 0 || channel > 1)
        return {};
    std::lock_guard guard(m_channels[channel].lock);
    return m_channels[channel].layer.copy();
}

QImage CScopeCore::Strip() const
{
    std::lock_guard guard(m_stripLock);
    return m_strip.copy();
}

stReadout CScopeCore::Readout(int channel) const
{
    if (channel < 0 || channel > 1)
        return {};
    // The worker writes readouts while holding the frame lock, so they are read under it.
    std::lock_guard guard(m_frameLock);
    return m_channels[channel].readout;
}

stGridResult CScopeCore::LastGrid() const
{
    std::lock_guard guard(m_paintLock);
    return m_lastGrid;
}

stScopeShown CScopeCore::Shown() const
{
    stScopeShown out;
    for (int i = 0; i < 2; ++i) {
        const CChannel& c = m_channels[i];
        std::lock_guard guard(c.lock);
        out.values[i] = c.shown;
        // The rate comes from a channel that kept samples; when both did, channel 1's rate is
        // used.
        if (!c.shown.empty())
            out.rate = c.shownRate;
    }
    return out;
}

QImage CScopeCore::RenderAt(int width, int height) const
{
    // A separate unthreaded core, given copies of the settings, draws at the requested size and
    // leaves this core's images and state untouched.
    CScopeCore twin(false);
    stShowPara show = Show();
    twin.ApplyShow(show, false);
    twin.ApplyTrigger(Trigger(), false);
    for (int i = 0; i < 2; ++i) {
        stChannelPara rec(i);
        GetChannel(rec);
        twin.SetChannel(rec, false);
    }
    twin.SetCaptureSelection(CaptureSelection());
    twin.Resize(width, height);
    twin.SetEnabled(true);
    stDataFrame frame;
    {
        std::lock_guard guard(m_frameLock);
        // The kept Single capture is used if there is one, otherwise the last live frame.
        frame.CopyFrom(m_hasCaught ? m_caughtFrame : m_rawFrame);
        // The channels keep their places (no repositioning for a "new" layout).
        twin.AssumeFrameLayout(m_lastChannels, m_lastSource);
    }
    // Unthreaded, Intake only submits and ProcessPending draws here synchronously. With no usable
    // frame the picture shows just the grid and the strip.
    if (UsableFrame(frame) && twin.Intake(frame))
        twin.ProcessPending();
    return twin.Compose();
}
