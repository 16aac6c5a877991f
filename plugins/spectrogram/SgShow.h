// CSgShow: the spectrogram's display on its page. It owns the intake with its
// worker and paints the picture the worker keeps, with the axes, the colour bar
// and a crosshair readout of time, frequency and level under the mouse.
//
// OnFrame runs on the publishing thread; everything else on the user-interface
// thread. Destroying the display stops and joins the worker first.
#pragma once
#include "SgIntake.h"
#include "WaitingNote.h"

#include <QWidget>

class CSgShow : public QWidget {
public:
    explicit CSgShow(CSgSettings& settings, QWidget* pParent = nullptr);
    ~CSgShow() override;

    void OnFrame(const stDataFrame& r)
    {
        m_pNote->FrameFrom(r.bySource);
        m_intake.OnFrame(r);
    }
    CWaitingNote& Note() { return *m_pNote; }
    // The settings changed (panel, reload, reset): the picture follows them.
    void SettingsChanged();
    void SetPaused(bool paused) { m_intake.SetPaused(paused); }
    void StopWorker() { m_intake.Stop(); }
    CSgIntake& Intake() { return m_intake; }
    // The readout for a point in client coordinates; empty outside the panes.
    QString ReadoutAt(QPoint at);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;

private:
    int PanesWanted();
    void Relayout();

    CSgSettings& m_settings;
    CSgIntake m_intake;
    QPoint m_mouse{-1, -1};
    CWaitingNote* m_pNote = nullptr;
};
