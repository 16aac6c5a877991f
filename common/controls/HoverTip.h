// The tooltip and status-bar prompt that every value control carries.
//
// A control owns one CHoverTip and passes its events through HandleEvent. The
// tooltip is a small window of our own (light grey, at most 400 pixels wide,
// hidden after 32767 ms), created on first use. The prompt goes to the control's
// top-level window as a status tip once when the mouse enters; leaving sends an
// empty status tip (the idle text) when the clear-on-leave flag is set.
// User-interface thread only.
#pragma once
#include <QPointer>
#include <QString>

class QEvent;
#include <QLabel>
class QTimer;
class QWidget;

class CHoverTip {
public:
    static constexpr int kMaxTipWidth = 400;
    static constexpr int kTipHideMs = 32767;

    CHoverTip() = default;
    ~CHoverTip();
    CHoverTip(const CHoverTip&) = delete;
    CHoverTip& operator=(const CHoverTip&) = delete;

    // A null text is ignored; otherwise the one tool gets this text and the tip
    // is switched on or off by bActivate.
    void SetTipText(QWidget* pOwner, const QString& text, bool bActivate);
    void SetPrompt(const QString& text, bool bClearOnLeave);

    // Handles enter, move, leave, press and tooltip events of the owner. True
    // when the event was consumed (a tooltip request).
    bool HandleEvent(QWidget* pOwner, QEvent* pEvent);
    void HideTip();

    bool HasTool() const { return m_hasTool; }
    QString TipText() const { return m_tipText; }
    bool TipActive() const { return m_tipActive; }
    QString Prompt() const { return m_prompt; }
    bool ClearOnLeave() const { return m_clearOnLeave; }
    bool PromptShown() const { return m_promptShown; }
    // The tip window, or null before first use.
    QLabel* TipWindow() const { return m_tip.data(); }

private:
    void CreateTip(QWidget* pOwner);
    void ShowTipAt(QWidget* pOwner, const QPoint& globalPos);
    void MouseOver(QWidget* pOwner);
    void MouseLeft(QWidget* pOwner);

    QPointer<QLabel> m_tip;
    QTimer* m_hideTimer = nullptr; // child of m_tip
    QString m_tipText;
    bool m_hasTool = false;
    bool m_tipActive = false;
    QString m_prompt;
    bool m_clearOnLeave = true;
    bool m_promptShown = false;
};

// Sends text to the top-level window of pWidget as its status-bar message; an
// empty text restores the idle text.
void SendStatusPrompt(QWidget* pWidget, const QString& text);
