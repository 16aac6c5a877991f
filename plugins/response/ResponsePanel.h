// The response instrument's controls: F1, F2, length, level, reference,
// measured channel, smoothing and view, and the Measure button, which turns
// into Stop while a measurement runs, with a progress bar below it and a
// message after it. They flow into rows for the width the panel gets (it has a
// height for each width). Each change goes to the model and its key to the
// store at once.
// Measure plays the sweep and records through CSweepMeasurement; its outcome
// comes back to this thread as a posted call. User-interface thread only.
#pragma once
#include "SweepMeasurement.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class CSEComboBox;
class CSpineditctrl;
struct stResponseModel;

class CResponsePanel : public QWidget {
public:
    CResponsePanel(stResponseModel* pModel, QWidget* pParent = nullptr);
    // Stops a running measurement and waits for it.
    ~CResponsePanel() override;

    // Shows the model's settings in the controls (after a reload or a reset).
    void Load();
    void Retext();
    // Measure, as the button does; false when it could not start (the message says why).
    bool StartMeasurement();
    // Stop, as the button and Escape do.
    void StopMeasurement();
    bool Measuring() const;

    // Called after every change the page should show (settings, progress, a result).
    std::function<void()> onChanged;
    // Called once per measurement when its outcome has been taken in.
    std::function<void()> onFinished;

    // The controls, for tests.
    CSpineditctrl* F1Spin() const { return m_f1; }
    CSpineditctrl* F2Spin() const { return m_f2; }
    CSpineditctrl* LengthSpin() const { return m_length; }
    CSpineditctrl* LevelSpin() const { return m_level; }
    CSEComboBox* ReferenceBox() const { return m_reference; }
    CSEComboBox* ChannelBox() const { return m_channel; }
    CSEComboBox* SmoothingBox() const { return m_smoothing; }
    CSEComboBox* ViewBox() const { return m_view; }
    QComboBox* OutputBox() const { return m_output; }
    QPushButton* MeasureButton() const { return m_measure; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QString Message() const;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Store();
    void Changed();
    void Finish(stMeasureOutcome outcome);
    void ShowMessage(const QString& text, bool bProblem);
    // The output list: the default, the devices present, and a kept one that is not.
    void FillOutputs();
    // "Output: ... Input: ..." of the devices a measurement uses.
    QString DevicesText() const;

    stResponseModel* m_pModel;
    CSweepMeasurement m_measurement;
    QTimer m_tick;
    QLabel* m_label[8];
    CSpineditctrl* m_f1;
    CSpineditctrl* m_f2;
    CSpineditctrl* m_length;
    CSpineditctrl* m_level;
    CSEComboBox* m_reference;
    CSEComboBox* m_channel;
    CSEComboBox* m_smoothing;
    CSEComboBox* m_view;
    QLabel* m_outputLabel;
    QComboBox* m_output;
    QPushButton* m_measure;
    QProgressBar* m_progress;
    QLabel* m_message;
    bool m_bLoading = false;
};
