// Entry points of the response instrument plug-in (module key
// "ResponseAnalyzer"). The page and the panel are made, hidden, by the first
// entry point that needs them; the settings and the last result come in with
// the host's reload (and at that first call, for a host that sends none).
#include "ExportSupport.h"
#include "Observer.h"
#include "PluginBase.h"
#include "ResponseExport.h"
#include "ResponseModel.h"
#include "ResponsePage.h"
#include "ResponsePanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <memory>

namespace {

// One instance, made through Plugin(), owns the model that the page and the panel share by
// pointer, plus the hub subscription and both windows. Every entry point goes through it.
class CResponsePlugin {
public:
    CResponsePlugin() : m_base(ZV_KEY_RESPONSE, "Response", 0) {}

    void EnsureWindows()
    {
        // Both windows are made together, keyed on the page alone.
        if (m_page)
            return;
        // The model is read from the store before the windows exist, since the panel's constructor
        // calls Load on it.
        LoadModel();
        m_page = new CResponsePage(&m_model);
        m_page->hide();
        m_panel = new CResponsePanel(&m_model);
        m_panel->hide();
        // The page's stop request goes through the panel, which owns the measurement.
        m_page->onStop = [this] {
            if (m_panel)
                m_panel->StopMeasurement();
        };
        m_panel->onChanged = [this] {
            if (m_page)
                m_page->update();
        };
    }

    QWidget* GetPage(QWidget* pParent, CAControl* pHub)
    {
        EnsureWindows();
        // Reparented only when the host passes a different parent.
        if (pParent && m_page->parentWidget() != pParent)
            m_page->setParent(pParent);
        m_observer.pPlugin = this;
        // A repeated call with the same hub keeps the one subscription, and a new hub takes over
        // from the old one.
        if (m_pHub != pHub) {
            if (m_pHub)
                m_pHub->Detach(&m_observer);
            m_pHub = pHub;
            if (m_pHub)
                m_pHub->Attach(&m_observer);
        }
        return m_page;
    }

    QWidget* GetCtlPanel(QWidget* pParent)
    {
        EnsureWindows();
        if (pParent && m_panel->parentWidget() != pParent)
            m_panel->setParent(pParent);
        return m_panel;
    }

    CPluginBase& Base() { return m_base; }

    // The page's picture and the result it plots, for the File menu.
    int Export(stMMExport* pExport)
    {
        // A result is offered for writing only when no measurement is running.
        const bool data = m_model.result.has_value() && !m_model.bMeasuring;
        switch (pExport->dwCommand) {
        case ZV_EXPORT_QUERY:
            // Picture export needs the page to exist; both filters are offered either way.
            pExport->dwCaps = (m_page ? ZV_EXPORT_CAN_PICTURE : 0u) | (data ? ZV_EXPORT_CAN_DATA : 0u);
            pExport->dataFilters = QStringList{QStringLiteral("CSV (*.csv)"), QStringLiteral("FRD (*.frd)")};
            pExport->strError.clear();
            return 0;
        case ZV_EXPORT_PICTURE:
            // ExportDrawn gets the live page and a factory for a fresh page over the same model.
            return ExportDrawn(m_page, pExport, [this] { return std::make_unique<CResponsePage>(&m_model); });
        case ZV_EXPORT_DATA:
            if (!data)
                return ExportAnswer(pExport, m_model.bMeasuring
                                                 ? ExportText("A measurement is running: write when it has finished.")
                                                 : ExportText("Nothing is plotted to write yet."));
            // ExportWantsFrd picks FRD or CSV from the path; only the CSV writer takes the current
            // view.
            return ExportAnswer(pExport, ExportWantsFrd(pExport->strPath)
                                             ? WriteResponseFrd(pExport->strPath, *m_model.result)
                                             : WriteResponseCsv(pExport->strPath, *m_model.result,
                                                                m_model.settings.nView));
        default:
            return ExportUnknownCommand(pExport);
        }
    }

    int SetInfo(stMMInfo* pInfo)
    {
        m_base.SetInfo(pInfo);
        // Only windows that exist are retexted; a panel made later calls Retext in its own
        // constructor.
        if (m_panel)
            m_panel->Retext();
        if (m_page)
            m_page->Retext();
        return 0;
    }

    int Uninit()
    {
        // Detached before the windows go, so no message can reach a deleted panel.
        if (m_pHub) {
            m_pHub->Detach(&m_observer);
            m_pHub = nullptr;
        }
        delete m_panel;   // stops a running measurement
        delete m_page;
        return m_base.Uninit();
    }

private:
    // The host's system command: adopt its store, then reload or reset.
    struct SystemObserver : CAObserver {
        CResponsePlugin* pPlugin = nullptr;
        void Update(void* pMessage) override
        {
            const auto* header = static_cast<const stMsgHeader*>(pMessage);
            // A capture parameter message is handled here alone and never reaches
            // ApplySystemCommand.
            if (header->byClass == ZV_MSG_PARAMETER && header->byKind == ZV_KIND_CAPTURE && pPlugin &&
                pPlugin->m_panel) {
                // A new capture rate (already in the store) moves F2's reach.
                pPlugin->m_panel->Load();
                return;
            }
            // A negative command ends the handling, as does an observer with no plug-in.
            const int command = ApplySystemCommand(pMessage);
            if (command < 0 || !pPlugin)
                return;
            // Reset comes first, so LoadModel reads the settings after the reset.
            if (command == ZV_SYSCMD_RESET)
                ResetResponseSettings();
            pPlugin->LoadModel();
            if (pPlugin->m_panel)
                pPlugin->m_panel->Load();
            if (pPlugin->m_page)
                pPlugin->m_page->update();
        }
    };

    void LoadModel()
    {
        m_model.settings = ReadResponseSettings();
        // An existing result is kept, as is anything during a measurement; the saved last result
        // fills in only when there is none.
        if (!m_model.result && !m_model.bMeasuring) {
            stResponseResult r;
            if (LoadLastResult(r))
                m_model.result = std::move(r);
        }
    }

    CPluginBase m_base;
    stResponseModel m_model;
    SystemObserver m_observer;
    CAControl* m_pHub = nullptr;
    QPointer<CResponsePage> m_page;
    QPointer<CResponsePanel> m_panel;
};

CResponsePlugin& Plugin()
{
    // A function-local static, made on the first entry-point call.
    static CResponsePlugin plugin;
    return plugin;
}

// The button's pictures, drawn for this project: a frequency-response curve
// rising over a log grid, with a dot for the sweep's end.
QPixmap ButtonPicture(bool pressed)
{
    QPixmap pix(40, 40);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 80, 100), 2));
    p.setBrush(pressed ? QColor(20, 40, 60) : QColor(24, 30, 40));
    p.drawRoundedRect(QRectF(2, 4, 36, 32), 4, 4);
    p.setPen(QPen(QColor(70, 90, 110), 1));
    for (int x : {10, 20, 30})
        p.drawLine(x, 8, x, 32);
    QPainterPath curve;
    for (int i = 0; i <= 28; ++i) {
        const double x = 6 + i;
        // Two logistic steps: y drops by 10 around i = 6, so the curve rises, and grows by 6
        // around i = 22. For example, i = 0 gives about 23.5 and i = 28 gives about 14 + 5.9 =
        // 19.9, next to the dot at (34, 20).
        const double y = 24 - 10 / (1 + std::exp(-(i - 6) / 2.0)) + 6 / (1 + std::exp(-(i - 22) / 1.5));
        i == 0 ? curve.moveTo(x, y) : curve.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pressed ? QColor(255, 225, 140) : QColor(250, 196, 70), 2));
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 190, 250));
    p.drawEllipse(QPointF(34, 20), 2.5, 2.5);
    return pix;
}

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl* pHub)
{
    return Plugin().GetPage(pParent, pHub);
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    // Both pictures are drawn anew on each call.
    return Plugin().Base().MakeButton(pRect, pParent, nID, ButtonPicture(false), ButtonPicture(true));
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget*, CAControl*)
{
    // This instrument has no top panel, so the host gets null.
    return nullptr;
}

ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget* pParent, CAControl*)
{
    return Plugin().GetCtlPanel(pParent);
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    return Plugin().Base().GetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    return Plugin().SetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    return Plugin().Uninit();
}

ZV_PLUGIN_EXPORT int MMExport(stMMExport* pExport)
{
    // A null request is answered with 1 without reaching the plug-in.
    return pExport ? Plugin().Export(pExport) : 1;
}
