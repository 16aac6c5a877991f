// Entry points of the Lumetra plug-in (module key "SpectrumAnalyzer").
#include "ExportSupport.h"
#include "HelpLauncher.h"
#include "LumetraApp.h"
#include "SAChannel.h"
#include "SAExport.h"
#include "SARenderer.h"
#include "TextTable.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The single application object, built on the first call; every entry point goes through it, so
// they all share one page, one set of settings and one set of panels.
CLumetraApp& App()
{
    static CLumetraApp app;
    return app;
}
// Calling App() while the library's statics are initialised makes the object exist before any
// entry point runs.
[[maybe_unused]] CLumetraApp& kLoaded = App();   // created when the library loads

// The button's pictures, drawn for this project: spectral lines.
QPixmap ButtonPicture(bool pressed)
{
    QPixmap pix(40, 40);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 90), 2));
    p.setBrush(pressed ? QColor(45, 35, 10) : QColor(20, 30, 45));
    p.drawRoundedRect(QRectF(2, 4, 36, 32), 4, 4);
    // Bar heights in pixels, one per drawn line; the loop below draws eleven bars, so this array
    // must keep eleven entries.
    static const int heights[] = {4, 22, 9, 14, 6, 18, 5, 8, 3, 10, 4};
    p.setPen(QPen(pressed ? QColor(255, 220, 120) : QColor(250, 190, 60), 2));
    for (int i = 0; i < 11; ++i)
        p.drawLine(QPointF(7 + i * 2.6, 32), QPointF(7 + i * 2.6, 32 - heights[i]));
    return pix;
}

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl* pHub)
{
    return App().GetPage(pParent, pHub);
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    return App().GetButton(pRect, pParent, nID, ButtonPicture(false), ButtonPicture(true));
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget*, CAControl*)
{
    return nullptr;
}

ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget* pParent, CAControl*)
{
    return App().GetCtlPanel(pParent);
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    return App().GetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    return App().SetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    CloseHelpViewer();
    const int result = App().Uninit();
    // The worker has stopped with the page: its transform area and the text
    // table's key schedule go now, not at an unknown point of static clean-up.
    ReleaseFftWorkArea();
    ReleaseTextKeys();
    return result;
}

namespace {

// The display drawn at another size by a renderer of its own, from the series
// the last analysis plotted (no scaling: grid, labels and traces at that size).
QImage DrawAtSize(CSAShow& show, const stSAPlot& plot, const QSize& size)
{
    const stSpectrumPara para = App().Settings().Snapshot();
    CSARenderer renderer;
    renderer.Resize(size.width(), size.height(), para.crBackg);
    // A plot that carries no rate (0) falls back to the intake's current rate, which is also used
    // for the background's frequency grid.
    const std::uint32_t rate = plot.rate ? plot.rate : show.Intake().Rate();
    renderer.BeginAnalysis(&para, rate, show.Intake().LastChannels());
    // The stored series are replayed into the fresh renderer and published before the background
    // and composition, so the picture shows the last plotted analysis at the new size.
    SAReplay(plot, renderer);
    renderer.Publish();
    renderer.DrawBackground(para, rate, show.Intake().BlockPoints());
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    renderer.Compose(painter, show.Intake().Channel1Visible());
    return picture;
}

} // namespace

ZV_PLUGIN_EXPORT int MMExport(stMMExport* pExport)
{
    // With no request block there is nothing to answer into, so the result is the bare error 1.
    if (!pExport)
        return 1;
    App().InitInstance();
    CLumetraPage* page = App().Page();
    // Without a page the plot is an empty stSAPlot, so the query offers no data export and a data
    // request is answered with the nothing-plotted text.
    const stSAPlot plot = page ? page->Show().Intake().Plotted().Shown() : stSAPlot{};
    switch (pExport->dwCommand) {
    case ZV_EXPORT_QUERY:
        pExport->dwCaps = (page ? ZV_EXPORT_CAN_PICTURE : 0u) | (plot.Empty() ? 0u : ZV_EXPORT_CAN_DATA);
        pExport->dataFilters = QStringList{QStringLiteral("CSV (*.csv)")};
        // CSV is always listed; FRD is added when nothing is plotted yet or when the plot's type
        // can be written as FRD.
        if (plot.Empty() || SAExportHasFrd(plot.type))
            pExport->dataFilters << QStringLiteral("FRD (*.frd)");
        pExport->strError.clear();
        return 0;
    case ZV_EXPORT_PICTURE: {
        // The shown widget is grabbed when there is no page, when the requested size is the shown
        // one, or when nothing is plotted; only otherwise is the size checked and the display
        // redrawn.
        if (!page || ExportAsShown(pExport->size) || plot.Empty())
            return ExportGrab(page ? &page->Show() : nullptr, pExport);
        const QString bad = ExportSizeProblem(pExport->size);
        if (!bad.isEmpty())
            return ExportAnswer(pExport, bad);
        pExport->image = DrawAtSize(page->Show(), plot, pExport->size);
        pExport->strError.clear();
        return 0;
    }
    case ZV_EXPORT_DATA:
        if (plot.Empty())
            return ExportAnswer(pExport, ExportText("Nothing is plotted to write yet."));
        // The target path alone decides between FRD and CSV output.
        return ExportAnswer(pExport, ExportWantsFrd(pExport->strPath)
                                         ? WriteSpectrumFrd(pExport->strPath, plot)
                                         : WriteSpectrumCsv(pExport->strPath, plot));
    default:
        return ExportUnknownCommand(pExport);
    }
}
