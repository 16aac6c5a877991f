// CShow: the oscilloscope's display window and its member of the data hub. It
// hands frames to the display core on the producer's thread and applies the
// parameter messages on the user-interface thread; the core's worker draws and
// posts the repaint, the paint composes the layers.
//
// Teardown: the destructor first leaves the hub (which waits until no producer
// is inside Update), then stops the worker, so neither thread reaches a display
// that is going away.
#pragma once
#include "Observer.h"
#include "ScopeCore.h"
#include "WaitingNote.h"

#include <QWidget>
#include <memory>

class CWavrelCtl;

class CShow : public QWidget, public CAObserver {
public:
    explicit CShow(QWidget* pParent = nullptr);
    ~CShow() override;

    void Update(void* pMessage) override;

    CScopeCore& Core() { return *m_core; }
    // Creates the layers for the current size.
    void InitLayers();
    // Places the display; in "Lissajous" the larger side is reduced to the smaller.
    void PlaceIn(const QRect& rect);

    void SetPanel(CWavrelCtl* pPanel) { m_pPanel = pPanel; }
    CWavrelCtl* Panel() const { return m_pPanel; }
    // Says on the display when no frame comes.
    CWaitingNote& Note() { return *m_pNote; }

    // The host's system commands (settings owner, reload, restore defaults).
    void ReloadSettings();
    void RestoreDefaults();

    // Stops the worker (2 s at most); false when it had to be left running.
    bool Shutdown();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    std::shared_ptr<CScopeCore> m_core;
    CWavrelCtl* m_pPanel = nullptr;
    CWaitingNote* m_pNote = nullptr;
    bool m_shutDown = false;
};
