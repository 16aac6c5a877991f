// CWavrelPage: the oscilloscope's instrument page; it holds only the display.
// Showing or hiding the page switches the display's frame intake on or off.
#pragma once
#include "Show.h"

#include <QFontMetrics>
#include <QWidget>

// Pixels of one horizontal dialog unit: a quarter of the average width of the
// Latin letters, so that the layout does not widen with a CJK default font.
double DialogUnitX(const QFontMetrics& fm);

class CWavrelPage : public QWidget {
public:
    static constexpr int kDisplayId = 3000;

    explicit CWavrelPage(QWidget* pParent = nullptr);
    CShow* Display() const { return m_pShow; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    CShow* m_pShow;
};
