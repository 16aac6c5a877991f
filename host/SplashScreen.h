// The start-up picture: a frameless window centred on the screen that fades in
// and out.
#pragma once
#include <QWidget>

class CSplashScreenEx : public QWidget {
public:
    CSplashScreenEx();
    // Fades in over fadeMs (0: at once); returns when fully shown.
    void Show(int fadeMs);
    // Fades out over fadeMs, then hides; returns when hidden.
    void Hide(int fadeMs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Fade(double to, int fadeMs);

    QPixmap m_picture;
};

// The splash picture, 446 by 246 pixels, drawn for this project.
QPixmap SplashPicture();
