/*
 * Connects the scope core to Qt. Update hands data frames straight to the core, while parameter
 * messages change the core's settings and, when a panel is set, the panel too. The core's repaint
 * handler posts a queued update back to this widget's thread. paintEvent asks the core for a
 * composed image, and both paint and resize keep the core's layers at the widget's size and pixel
 * ratio. Shutdown detaches from the hub before stopping the worker and runs only once, so the
 * destructor may call it again after the host did.
 */
#include "Show.h"

#include "ScopeSettings.h"
#include "SystemCommand.h"
#include "WavrelCtl.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <cstdio>

CShow::CShow(QWidget* pParent) : QWidget(pParent), m_core(std::make_shared<CScopeCore>(true))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pNote = new CWaitingNote(this);
    // The queued call can arrive after the widget is gone; the QPointer is then null and the check
    // below makes the call do nothing.
    QPointer<CShow> self(this);
    m_core->SetRepaintHandler([self] {
        // Posted: the worker never waits for the user-interface thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (!self)
                    return;
                self->update();
                // The core may change the offsets itself, so the panel's offset spins are brought
                // in line after each repaint.
                if (CWavrelCtl* panel = self->Panel())
                    panel->SyncOffsets();
            },
            Qt::QueuedConnection);
    });
}

CShow::~CShow()
{
    Shutdown();
}

bool CShow::Shutdown()
{
    // A second call returns true without waiting again, even if the first one timed out.
    if (m_shutDown)
        return true;
    m_shutDown = true;
    AttachTo(nullptr);
    const bool stopped = m_core->StopWorker(2000);
    if (!stopped)
        std::fprintf(stderr, "Wavrel: the drawing thread did not stop within 2 s; it is left to end\n");
    return stopped;
}

void CShow::InitLayers()
{
    m_core->Resize(width(), height(), devicePixelRatioF());
}

void CShow::PlaceIn(const QRect& rect)
{
    QRect r = rect;
    // In Lissajous mode the display is made square at the rect's top-left corner, for example
    // 800x600 becomes 600x600. An empty rect is used as given.
    if (r.width() > 0 && r.height() > 0 && m_core->Show().byMixType == ZV_MIX_LISSAJOUS) {
        const int side = std::min(r.width(), r.height());
        r.setSize(QSize(side, side));
    }
    setGeometry(r);
    update();
}

void CShow::Update(void* pMessage)
{
    const auto* pHeader = static_cast<const stMsgHeader*>(pMessage);
    // Frames return here and never reach the parameter switch below.
    if (pHeader->byClass == ZV_MSG_DATAFRAME) {
        m_pNote->Frame();
        m_core->Intake(*static_cast<const stDataFrame*>(pMessage));
        return;
    }
    if (pHeader->byClass != ZV_MSG_PARAMETER)
        return;
    switch (pHeader->byKind) {
    case ZV_KIND_SYSTEM: {
        // Reset and reload change settings that the panel also shows, so each has its own
        // follow-up.
        const int command = ApplySystemCommand(pMessage);
        if (command == ZV_SYSCMD_RESET)
            RestoreDefaults();
        else if (command == ZV_SYSCMD_RELOAD)
            ReloadSettings();
        break;
    }
    case ZV_KIND_CAPTURE:
        m_pNote->SetSource(static_cast<const stCapturePara*>(pMessage)->wChannels == ZV_CHANNELS_GENERATOR
                               ? ZV_SOURCE_GENERATOR
                               : ZV_SOURCE_SOUNDCARD);
        // The core gets the new capture selection only when a panel is attached.
        if (m_pPanel) {
            const auto* pCap = static_cast<const stCapturePara*>(pMessage);
            m_core->SetCaptureSelection(pCap->wChannels);
            m_pPanel->ApplyCaptureSelection(pCap->wChannels);
        }
        break;
    case ZV_KIND_SCOPE:
        m_core->ApplyShow(*static_cast<const stShowPara*>(pMessage), true);
        update();
        break;
    case ZV_KIND_TRIGGER:
        m_core->ApplyTrigger(*static_cast<const stTriggerPara*>(pMessage), true);
        update();
        break;
    default:
        break;
    }
}

void CShow::ReloadSettings()
{
    ReloadScopeSettings(*m_core);
    if (m_pPanel)
        m_pPanel->UpdateFromShow();
}

void CShow::RestoreDefaults()
{
    RestoreScopeDefaults(*m_core);
    if (m_pPanel)
        m_pPanel->UpdateFromShow();
    m_core->Refresh();
    update();
}

void CShow::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another scale: the layers follow its pixels.
    if (m_core->DevicePixelRatio() != CScopeCore::UsableRatio(devicePixelRatioF()))
        m_core->Resize(width(), height(), devicePixelRatioF());
    const QImage picture = m_core->Compose();
    QPainter p(this);
    // With WA_OpaquePaintEvent set, Qt does not clear the background, so a missing image is
    // painted gray rather than left as stale pixels.
    if (picture.isNull())
        p.fillRect(rect(), Qt::gray);
    else
        p.drawImage(0, 0, picture);
}

void CShow::resizeEvent(QResizeEvent* pEvent)
{
    m_core->Resize(pEvent->size().width(), pEvent->size().height(), devicePixelRatioF());
    update();
}
