// CSAShow: the analyzer's display window on its page. It owns the renderer's
// layers and the intake with its worker; it paints by composing the last
// complete layers, so a paint never waits for an analysis.
//
// OnFrame runs on the publishing thread; everything else on the user-interface
// thread. The worker only posts repaints. Destroying the display stops and joins
// the worker first.
#pragma once
#include "SAIntake.h"
#include "SARenderer.h"
#include "SASettings.h"

#include <QWidget>

class CLumetraCtl;

class CSAShow : public QWidget {
public:
    explicit CSAShow(CSASettings& settings, QWidget* pParent = nullptr);
    ~CSAShow() override;

    // Publishing thread: one data record.
    void OnFrame(const stDataFrame& r) { m_intake.OnFrame(r); }
    // The last assembled block analysed again (a setting changed).
    void Reanalyse() { m_intake.Reanalyse(); }
    // Background redrawn, channel 0's layer emptied, the block analysed again.
    void Refresh();
    void DrawBackground();
    // Both channels' layers emptied (a new background colour).
    void ClearLayers();
    // Layers made at the current size (page initialisation).
    void InitLayers();
    // Stops the worker (also done by the destructor).
    void StopWorker() { m_intake.Stop(); }

    void SetCtlPanel(CLumetraCtl* pPanel) { m_pCtl = pPanel; }
    CLumetraCtl* CtlPanel() const { return m_pCtl; }
    CSAIntake& Intake() { return m_intake; }
    CSARenderer& Renderer() { return m_renderer; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void RemakeLayers(int width, int height);
    // After an analysis: the time axes follow the block it had.
    void AnalysisDrawn();

    CSASettings& m_settings;
    CSARenderer m_renderer;
    CSAIntake m_intake;
    CLumetraCtl* m_pCtl = nullptr;
    std::int32_t m_backgroundPoints = 0;   // the block the background's axes span
};
