// CLumetraPage: the analyzer's instrument page. It hosts the display over its
// whole area and lets data records through to it only while it is shown.
// Forward runs on the publishing thread; the rest on the user-interface thread.
#pragma once
#include "WaitingNote.h"
#include "SAShow.h"

#include <QWidget>
#include <atomic>

class CLumetraPage : public QWidget {
public:
    static constexpr int kDisplayId = 3001;
    explicit CLumetraPage(CSASettings& settings, QWidget* pParent = nullptr);

    // Passes a data record to the display while the page is shown.
    void Forward(const stDataFrame& r);
    bool Shown() const { return m_shown.load(); }
    CSAShow& Show() { return m_show; }
    // Says on the display when no frame of the followed source comes.
    CWaitingNote& Note() { return *m_pNote; }

protected:
    bool event(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    std::atomic<int> m_shown{0};
    CSAShow m_show;
    CWaitingNote* m_pNote = nullptr;
};
