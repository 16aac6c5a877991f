// CTamselTopCtl: the capturer's top strip. Start/Stop, the source, bits and rate
// lists, and the five trigger controls. Every change is written to the settings
// store at once; capture changes go out in the capture message (kind 1), trigger
// changes in the trigger message (kind 5), both through the hub.
//
// States: Stopped (button enabled, "Start" picture), Running (enabled, "Stop"),
// Generator (disabled, "Stop"). A start that the device refuses, and a device
// that stops delivering while capture runs, bring the strip back to Stopped and
// tell the user why.
//
// Threads: everything runs on the user-interface thread, except CaptureLost,
// which the capture's completion thread calls and which only posts.
#pragma once
#include "CaptureParams.h"
#include "CapturePanel.h"
#include "DataCapture.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class CButtonST;
class CSEComboBox;
class CSpineditctrl;
class QLayout;
class QLabel;


class CTamselTopCtl : public QWidget, public CCapturePanel {
public:
    // Control identifiers; each control's object name is its number.
    enum : int {
        IDC_STARTSTOP = 1000,
        IDC_LABEL_CAPTURER = 3005,
        IDC_CHANNELS = 3004,
        IDC_BITS = 3003,
        IDC_RATE = 3002,
        IDC_DEVICE = 3007,
        IDC_LABEL_TRIGGER = 3006,
        IDC_TRIGCHANNEL = 1004,
        IDC_TRIGMODE = 1005,
        IDC_TRIGEDGE = 1006,
        IDC_TRIGVALUE = 1030,
        IDC_TRIGDELAY = 1031,
    };
    enum State { Stopped, Running, Generator };

    // Builds the controls and loads the settings (the dialog's initialisation).
    explicit CTamselTopCtl(QWidget* pParent = nullptr);
    // Stops capture and leaves the hub before any control goes.
    ~CTamselTopCtl() override;

    // The observer that the plug-in attaches to the host's hub.
    CDataCapture& Capture() { return m_capture; }

    // CCapturePanel
    void OnChannelSelect() override;
    void RestoreDefaults() override;
    void Reload() override;
    void CaptureLost(unsigned nSession, std::uint32_t nError) override;

    // Shows the settings of both records (no message, no change of capture).
    void Load();
    // Texts of the current language section.
    void Retext();

    State CurrentState() const;
    bool IsRunningFlag() const { return m_bRunning != 0; }
    bool IsResumeFlag() const { return m_bResume != 0; }
    int ButtonState() const { return m_nButtonState; }
    const stCapturePara& CaptureMessage() const { return m_capPara; }
    const stTriggerPara& TriggerMessage() const { return m_trigPara; }
    // The message box of the last failure while it is open, else null.
    QMessageBox* MessageBox() const { return m_pMessage.data(); }

    // The trigger level shown for a stored fraction: percent, truncated toward
    // zero after a nudge of far less than the store's resolution away from zero,
    // so that a stored "%f" text gives back the whole percentage it came from.
    static int LevelPercent(double dFraction);

    // The input device list: "Default" (the system's default input), then every
    // input the audio library and a running sound server offer. The choice is
    // kept by name; a kept device that is missing at load shows the default and
    // says so in the status bar (the setting stays until the user picks another).
    QString DeviceNotice() const { return m_strDeviceNotice; }
    // Greys out the rates and bits the chosen device refuses at the current
    // channel count; nothing is asked of a device while it captures.
    void OfferFormats();
    void OnDeviceChanged();

    // The user's actions, as the controls call them.
    void OnStartStop();
    void OnBitsChanged();
    void OnRateChanged();
    void OnTriggerList(int nId);
    void OnTrigValue(double dValue);
    void OnTrigDelay(double dValue);

protected:
    void showEvent(QShowEvent* pEvent) override;
    // Opening the rate or bits list first checks what the chosen device takes.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Build();
    void SetButtonState(int nState);
    void SetLabels();
    void SetTips(bool bRetext);
    void TakeListValues();
    void SendCapture(std::uint32_t dwMask);
    void SendTrigger();
    void StartFailed(MMRESULT nResult);
    void HandleLost(unsigned nSession, std::uint32_t nError);
    void Tell(const QString& text);
    void ShowHelp();
    void BuildDeviceList(QLayout* pRow);
    void FitStrip();
    void FillDevices();
    void ShowDeviceNotice();

    CDataCapture m_capture;
    int m_bRunning = 0;
    int m_bResume = 0;
    int m_nPrevChannel = 2;
    int m_nButtonState = 0;
    stTriggerPara m_trigPara;
    stCapturePara m_capPara;

    CButtonST* m_pButton = nullptr;
    QLabel* m_pLabelCapturer = nullptr;
    QLabel* m_pLabelTrigger = nullptr;
    CSEComboBox* m_pChannels = nullptr;
    CSEComboBox* m_pBits = nullptr;
    CSEComboBox* m_pRate = nullptr;
    CSEComboBox* m_pDevice = nullptr;
    QString m_strDeviceNotice;
    QString m_strOfferedFor;   // device and channels the lists were last checked for
    CSEComboBox* m_pTrigChannel = nullptr;
    CSEComboBox* m_pTrigMode = nullptr;
    CSEComboBox* m_pTrigEdge = nullptr;
    CSpineditctrl* m_pTrigValue = nullptr;
    CSpineditctrl* m_pTrigDelay = nullptr;
    QPointer<QMessageBox> m_pMessage;
};
