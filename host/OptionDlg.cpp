/*
 * Builds the options dialog, laid out in dialog units taken from the font, with two spin fields
 * showing the stored oscilloscope and generator calibration. A field's ValueChanged runs its
 * handler, which notifies the hub with a record that carries only the calibration mask and then
 * writes that record to the store. Reset asks for confirmation, sends a system reset command
 * through the hub and rereads both values with LoadValues. ShowOptionDialog runs the dialog modal
 * to its owner window and returns when it closes.
 */
#include "OptionDlg.h"

#include "HelpLauncher.h"
#include "ParamStore.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "Spineditctrl.h"
#include "TextTable.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace {
void ShowOptionHelp()
{
    ShowHelpTopic(LookupText(QStringLiteral("IDLNG_OPTION_HELPTOPIC")));
}
} // namespace

COptionDlg::COptionDlg(QWidget* parent, CAControl* pHub) : QDialog(parent), m_pHub(pHub)
{
    setObjectName(QStringLiteral("COptionDlg"));
    setWindowTitle(LookupText(QStringLiteral("Option")));
    const QFontMetrics fm(font());
    // Dialog units: x = average character width / 4, y = character height / 8.
    const double dx = fm.averageCharWidth() / 4.0, dy = fm.height() / 8.0;
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
        w->setGeometry(int(x * dx), int(y * dy), int(cx * dx), int(cy * dy));
    };
    auto label = [&](int id, const char* key, int y, int cx) {
        auto* l = new QLabel(LookupText(QString::fromLatin1(key)), this);
        l->setObjectName(QString::number(id));
        place(l, 7, y, cx + 12, 10);
        return l;
    };
    QLabel* labels[] = {label(1042, "Oscilloscope Calibration", 8, 76),
                        label(1043, "Generator Calibration", 31, 76)};
    // The fields stand right of the longer label, in whatever language and font.
    int labelWidth = 0;
    for (QLabel* l : labels) {
        // adjustSize replaces the width set in the label helper with the text's own width, so
        // labelWidth measures the translated text.
        l->adjustSize();
        labelWidth = std::max(labelWidth, l->width());
    }
    // With dx = 2, labels of 150 px give max(190, 14 + 150 + 8) = 190, the fixed column; labels of
    // 200 px push the fields to 222.
    const int fieldX = std::max(int(95 * dx), int(7 * dx) + labelWidth + int(4 * dx));

    static const char* const presets[] = {
        "30.00 dB", "25.00 dB", "20.00 dB", "15.00 dB", "10.00 dB", "9.00 dB", "8.00 dB",
        "7.00 dB", "6.00 dB", "5.00 dB", "4.00 dB", "3.00 dB", "2.00 dB", "1.00 dB", "0.00 dB",
        "-1.00 dB", "-2.00 dB", "-3.00 dB", "-4.00 dB", "-5.00 dB", "-6.00 dB", "-7.00 dB",
        "-8.00 dB", "-9.00 dB", "-10.00 dB", "-15.00 dB", "-20.00 dB", "-25.00 dB", "-30.00 dB"};
    auto spin = [&](int id, const char* key, int y) {
        auto* s = new CSpineditctrl(this);
        s->setObjectName(QString::number(id));
        for (const char* p : presets)
            s->AddPreset(QString::fromLatin1(p));
        s->SetMinimum(-30.0);
        s->SetMaximum(30.0);
        s->SetDisplayFormat(QStringLiteral("%2.2f dB"));
        s->SetStep(0.01);
        s->SetStepKind(1);
        s->SetTipText(LookupText(QString::fromLatin1(key)));
        s->SetPrompt(LookupText(QString::fromLatin1(key)));
        place(s, 95, y, 77, 13);
        // Keeps the y position and size set by place and moves only the column to fieldX.
        s->move(fieldX, s->y());
        return s;
    };
    m_pScope = spin(1041, "Oscilloscope Calibration", 7);
    m_pGenerator = spin(1044, "Generator Calibration", 30);

    auto button = [&](int id, const char* key, int x) {
        auto* b = new QPushButton(LookupText(QString::fromLatin1(key)), this);
        b->setObjectName(QString::number(id));
        // Focus does not turn a button into the default, so Return reaches keyPressEvent instead
        // of clicking the focused button.
        b->setAutoDefault(false);
        place(b, x, 142, 50, 14);
        return b;
    };
    QPushButton* help = button(1038, "Help", 7);
    m_pReset = button(1037, "Reset", 68);
    m_pClose = button(2, "Close", 272);
    // 84 units are the field's 77 plus a 7-unit margin, so the dialog widens when the fields move
    // right of 95 units.
    setFixedSize(std::max(int(329 * dx), fieldX + int(84 * dx)), int(163 * dy));
    // 57 units are the button's 50 plus the 7-unit margin, so Close stays flush with the right
    // edge of a widened dialog.
    m_pClose->move(width() - int(57 * dx), m_pClose->y());

    LoadValues();
    connect(m_pScope, &CSpineditctrl::ValueChanged, this, [this](double v) { OnScopeCalibration(v); });
    connect(m_pGenerator, &CSpineditctrl::ValueChanged, this,
            [this](double v) { OnGeneratorCalibration(v); });
    connect(help, &QPushButton::clicked, this, [] { ShowOptionHelp(); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(); });
    // Close only rejects, because every change has already gone to the hub and the store.
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
}

void COptionDlg::LoadValues()
{
    stShowPara show;
    show.dwMask = ShowMask::Calibration;
    ReadShowPara(show);
    m_pScope->SetValue(show.dCalibration);
    stGeneratorPara gen;
    gen.dwMask = GenMask::Calibration;
    ReadGeneratorPara(gen, -1);
    m_pGenerator->SetValue(gen.dCalibration);
}

void COptionDlg::OnScopeCalibration(double value)
{
    stShowPara para;
    para.dwMask = ShowMask::Calibration;
    para.dCalibration = value;
    // Observers hear the change before it is stored. The record may live on the stack because
    // Notify delivers synchronously and returns only after every Update.
    m_pHub->Notify(&para);
    WriteShowPara(para);
}

void COptionDlg::OnGeneratorCalibration(double value)
{
    stGeneratorPara para;
    para.dwMask = GenMask::Calibration;
    para.dCalibration = value;
    m_pHub->Notify(&para);
    WriteGeneratorPara(para, -1);
}

void COptionDlg::OnReset()
{
    QMessageBox box(QMessageBox::Warning, LookupText(QStringLiteral("Warning")),
                    LookupText(QStringLiteral("Reset all")), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setObjectName(QStringLiteral("ResetQuestion"));
    // Anything but Yes, including closing the box, leaves all settings unchanged.
    if (box.exec() != QMessageBox::Yes)
        return;
    stSystemCmd cmd;
    cmd.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    cmd.byCommand = ZV_SYSCMD_RESET;
    m_pHub->Notify(&cmd);
    // Rereads both calibrations so the fields show the values left after the reset.
    LoadValues();
}

void COptionDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter only move focus to Close; the dialog closes through the button or
        // Escape.
        m_pClose->setFocus();   // Return does not close the dialog
        return;
    case Qt::Key_F1:
        ShowOptionHelp();
        return;
    default:
        // Every other key, Escape included, gets QDialog's own handling.
        QDialog::keyPressEvent(event);
    }
}

void ShowOptionDialog(QWidget* owner, CAControl* pHub)
{
    COptionDlg dlg(owner, pHub);
    // Modal to the main window only: a help window opened from the dialog takes
    // input beside it.
    dlg.setWindowModality(Qt::WindowModal);
    dlg.exec();
}
