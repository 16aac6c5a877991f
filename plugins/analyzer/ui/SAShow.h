// CSAShow: the analyzer's display window on its page. It owns the renderer's
// layers and the intake with its worker; it paints by composing the last
// complete layers, so a paint never waits for an analysis.
//
// OnFrame runs on the publishing thread; everything else on the user-interface
// thread. The worker only posts repaints. Destroying the display stops and joins
// the worker first.
#pragma once
#include "SAIntake.h"
#include "SAReference.h"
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

    // References (SAShowRefs.cpp). The kept ones, read at construction from
    // the user's data folder (or folder, for tests).
    zvsa::CSAReferences& References() { return m_refs; }
    void LoadReferences(const QString& folder = QString());
    // Keeps the shown traces as a reference; the outcome goes to the status bar.
    void StoreReference();
    // Removes one reference, or all for -1.
    void ClearReference(int index);
    // The last message given to the status bar (tests).
    const QString& LastMessage() const { return m_lastMessage; }
    void ShowMessage(const QString& text);

    // The difference: on or off, and the reference it is taken from (by the
    // time it was kept); settings "RefDifference" and "RefChosen".
    void SetDifference(bool on);
    void ChooseReference(qint64 created);
    bool DifferenceOn() const { return m_diffOn; }
    qint64 ChosenReference() const { return m_diffChosen; }
    // The difference is drawn: it is on, the chosen reference exists and both
    // it and the display are "AMS".
    bool DifferenceShown() const;
    void LoadReferenceKeys();
    void ResetReferenceKeys();

    // Markers: 0 is placed by a left click, 1 by a right click; Escape removes
    // both. Place at a display point as a click there would.
    void PlaceMarker(int which, QPoint at);
    void RemoveMarkers();
    const zvsa::stMarker& Marker(int which) const { return m_markers[which & 1]; }
    // The traces the markers stand on (the live ones, or the difference); empty
    // while neither markers nor the difference show.
    const stSATraceSet& MarkerTraces() const { return m_markerSet; }
    // A copy of the traces of the last analysis (visible channels only).
    stSATraceSet LiveTraces() const;
    // Draws the difference and markers again from the shown traces.
    void UpdateOverlay();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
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
    zvsa::CSAReferences m_refs;
    int m_refused = 0;                     // references of another type at the last drawing
    int m_refusedUnit = 0;                 // references in a unit that cannot be shown
    QString m_lastMessage;
    bool m_diffOn = false;
    qint64 m_diffChosen = 0;
    bool m_diffRefusedTold = false;
    zvsa::stMarker m_markers[2];
    int m_markerType = -1;     // the type and series length the markers stand on
    int m_markerCount = 0;
    stSATraceSet m_markerSet;
    // Zoom and pan of the spectra's frequency axis (SAShowZoom.cpp): the wheel
    // zooms around the pointer, a left drag pans (and takes back the marker
    // its press placed).
    bool FrequencyZoomable() const;
    void ZoomAt(double x, double factor);
    void StartDrag(double x);
    bool m_dragging = false;
    bool m_pressed = false;
    double m_dragX = 0;
    double m_dragFrequency = 0;
    zvsa::stMarker m_beforePress;
    const stSAReference* ChosenReferenceItem() const;
    // After a store or clear: redrawn, and the panel's list follows.
    void ReferencesChanged();
};
