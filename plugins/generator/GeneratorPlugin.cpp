// Entry points of the signal generator plug-in (module key "SignalGenerator").
// The hub source lives from library load to MMUninit. The page and the control
// panel are made, hidden, by the first entry point that needs them (the host's
// first call is MMGetPage): made during the library's static initialisation they
// would look up their texts before the text table's own statics exist.
#include "ExportSupport.h"
#include "GeneratorPage.h"
#include "GeneratorPanel.h"
#include "GeneratorSource.h"
#include "PluginBase.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

class CGeneratorPlugin {
public:
    CGeneratorPlugin() : m_base("SignalGenerator", "Generator", 0), m_source(std::make_unique<CGeneratorSource>())
    {
        m_source->onRecordChanged = [this](bool bReloaded) { RecordChanged(bReloaded); };
    }

    void EnsureWindows()
    {
        if (!m_source || m_page)
            return;
        m_page = new CGeneratorPage(m_source.get());
        m_page->hide();
        m_panel = new CGeneratorPanel(m_source.get());
        m_panel->hide();
    }

    QWidget* GetPage(QWidget* pParent, CAControl* pHub)
    {
        if (!m_source)
            return nullptr;
        EnsureWindows();
        if (pParent && m_page->parentWidget() != pParent)
            m_page->setParent(pParent);
        m_source->AttachTo(pHub);
        return m_page;
    }

    QWidget* GetCtlPanel(QWidget* pParent)
    {
        if (!m_source)
            return nullptr;
        EnsureWindows();
        if (pParent && m_panel->parentWidget() != pParent)
            m_panel->setParent(pParent);
        return m_panel;
    }

    CPluginBase& Base() { return m_base; }

    int SetInfo(stMMInfo* pInfo)
    {
        m_base.SetInfo(pInfo);
        if (m_panel)
            m_panel->Retext();
        if (m_page)
            m_page->Retext();
        return 0;
    }

    int Uninit()
    {
        delete m_panel;   // stops playback
        delete m_page;
        m_source.reset();   // detaches and ends the publishing thread
        return m_base.Uninit();
    }

    CGeneratorSource* Source() { return m_source.get(); }

    // The page's picture and the samples it shows, for the File menu.
    int Export(stMMExport* pExport)
    {
        switch (pExport->dwCommand) {
        case ZV_EXPORT_QUERY: {
            pExport->dwCaps = m_page ? ZV_EXPORT_CAN_PICTURE | ZV_EXPORT_CAN_DATA : 0u;
            pExport->dataFilters = QStringList{QStringLiteral("CSV (*.csv)")};
            pExport->strError.clear();
            return 0;
        }
        case ZV_EXPORT_PICTURE:
            return ExportDrawn(m_page, pExport, [this] { return std::make_unique<CGeneratorPage>(m_source.get()); });
        case ZV_EXPORT_DATA:
            if (!m_page)
                return ExportAnswer(pExport, ExportText("The instrument has no display yet."));
            return ExportAnswer(pExport, WriteGeneratorCsv(pExport->strPath, m_page->Shown()));
        default:
            return ExportUnknownCommand(pExport);
        }
    }

private:
    // On the user-interface thread, from the source's Update.
    void RecordChanged(bool bReloaded)
    {
        if (m_panel)
            m_panel->Load();
        if (m_page)
            m_page->update();
        if (!bReloaded || !m_source || !m_source->Control() || !m_page)
            return;
        // Once the settings are in (the host's reload at start-up), ask the
        // capturer to say again which source it has chosen, so a "Generator"
        // kept from the last run takes effect. It goes out after the reload has
        // reached every plug-in, the capturer included.
        QTimer::singleShot(0, m_page, [this] {
            if (!m_source || !m_source->Control())
                return;
            stGeneratorPara ask;
            ask.wState = ZV_GENSTATE_REAPPLY_CHANNELS;
            ask.dwMask = 0;
            m_source->Control()->Notify(&ask);
        });
    }

    CPluginBase m_base;
    std::unique_ptr<CGeneratorSource> m_source;
    QPointer<CGeneratorPage> m_page;
    QPointer<CGeneratorPanel> m_panel;
};

CGeneratorPlugin& Plugin()
{
    static CGeneratorPlugin plugin;
    return plugin;
}
[[maybe_unused]] CGeneratorPlugin& kLoaded = Plugin();   // created when the library loads

// The button's pictures, drawn for this project: a sine and a square leaving a socket.
QPixmap ButtonPicture(bool pressed)
{
    QPixmap pix(40, 40);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 60, 40), 2));
    p.setBrush(pressed ? QColor(60, 35, 15) : QColor(45, 30, 20));
    p.drawRoundedRect(QRectF(2, 4, 36, 32), 4, 4);
    QPainterPath sine;
    for (int i = 0; i <= 24; ++i) {
        const double x = 6 + i, y = 14 - 6 * std::sin(i * 3.14159265 / 6.0);
        i == 0 ? sine.moveTo(x, y) : sine.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pressed ? QColor(255, 220, 140) : QColor(250, 180, 70), 2));
    p.drawPath(sine);
    QPainterPath square;
    square.moveTo(6, 30);
    for (int i = 0; i < 2; ++i) {
        const double x = 6 + 12 * i;
        square.lineTo(x, 24);
        square.lineTo(x + 6, 24);
        square.lineTo(x + 6, 30);
        square.lineTo(x + 12, 30);
    }
    p.setPen(QPen(pressed ? QColor(170, 230, 255) : QColor(110, 190, 250), 2));
    p.drawPath(square);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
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
    return Plugin().Base().MakeButton(pRect, pParent, nID, ButtonPicture(false), ButtonPicture(true));
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget*, CAControl*)
{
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
    return pExport ? Plugin().Export(pExport) : 1;
}
