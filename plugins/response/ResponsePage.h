// The response instrument's plot: the result of the model in the chosen view
// (magnitude, phase, group delay and distortion on a logarithmic frequency
// axis; impulse, step and energy-time curve against time), the readouts above
// it, and the prompt, progress or problem text when there is no plot to show.
// Draws only; user-interface thread only.
#pragma once
#include <QWidget>

#include <functional>

struct stResponseModel;

class CResponsePage : public QWidget {
public:
    explicit CResponsePage(const stResponseModel* pModel, QWidget* pParent = nullptr);

    void Retext() { update(); }
    // Escape on the page stops a running measurement.
    std::function<void()> onStop;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    const stResponseModel* m_pModel;
};
