// The options dialog: the oscilloscope's and the generator's input calibration,
// and "Reset" of every plug-in's settings. Every change goes to the hub and the
// store at once; closing saves or discards nothing.
#pragma once
#include <QDialog>

class CAControl;
class CSpineditctrl;
class QPushButton;

class COptionDlg : public QDialog {
public:
    COptionDlg(QWidget* parent, CAControl* pHub);

    CSpineditctrl* ScopeCalibration() const { return m_pScope; }
    CSpineditctrl* GeneratorCalibration() const { return m_pGenerator; }
    QPushButton* ResetButton() const { return m_pReset; }
    QPushButton* CloseButton() const { return m_pClose; }

    void OnScopeCalibration(double value);
    void OnGeneratorCalibration(double value);
    void OnReset();
    void LoadValues();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CAControl* m_pHub;
    CSpineditctrl* m_pScope = nullptr;
    CSpineditctrl* m_pGenerator = nullptr;
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pClose = nullptr;
};
