// A small bitmap button for the instrument column and the capturer's Start/Stop.
//
// The button is created in a plug-in and driven by the host, which runs its own
// copy of this code on the same object; so everything the host uses is a plain
// member or a plain member function (no signals, no casts by meta-object):
//  1. m_pfnClick: called with the button after it has handled a click;
//  2. m_nSelected: non-zero draws the button pressed;
//  3. SetTooltipText(text, activate);
//  4. SetCaption(text);
//  5. CaptureBackground(): remembers the parent's pixels beneath the button.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class CButtonST : public QPushButton {
public:
    using ClickRoutine = int (*)(CButtonST* pButton);

    explicit CButtonST(QWidget* pParent = nullptr);

    void SetTooltipText(const QString& text, bool bActivate = true);
    void SetCaption(const QString& text);
    void CaptureBackground();
    // The picture drawn in the button (scaled to fit), and an optional one for
    // the pressed state.
    void SetBitmaps(const QPixmap& normal, const QPixmap& pressed = QPixmap());

    ClickRoutine m_pfnClick = nullptr;
    int m_nSelected = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void Clicked();

    QPixmap m_normal;
    QPixmap m_pressed;
    QImage m_background;
    QString m_caption;
};
