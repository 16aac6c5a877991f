/*
 * Draws the start-up picture once into a pixmap and shows it in a frameless, always-on-top window
 * centred on the primary screen. Show and Hide change the window opacity through a property
 * animation and run a local event loop until it finishes, so they return only when the fade is
 * done. On a platform whose name starts with "wayland" the opacity is left alone and the loop only
 * waits out the fade's length.
 */
#include "SplashScreen.h"

#include "HostText.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <cmath>

QString ProgramVersion();

QPixmap SplashPicture()
{
    QPixmap pix(446, 246);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 246);
    bg.setColorAt(0, QColor(18, 36, 66));
    bg.setColorAt(1, QColor(6, 14, 28));
    p.fillRect(pix.rect(), bg);
    // A graticule with a decaying sine on the left and a spectrum on the right.
    p.setPen(QPen(QColor(60, 90, 130), 1));
    for (int x = 20; x <= 426; x += 29)
        p.drawLine(x, 90, x, 206);
    for (int y = 90; y <= 206; y += 29)
        p.drawLine(20, y, 426, y);
    QPainterPath wave;
    for (int x = 20; x <= 215; ++x) {
        const double t = (x - 20) / 195.0;
        // The curve is centred on y = 148, the middle of the graticule, and makes 4.5 periods over
        // 195 px while its 50 px amplitude decays.
        const double y = 148 - 50 * std::exp(-2.2 * t) * std::sin(t * 6.28318 * 4.5);
        x == 20 ? wave.moveTo(x, y) : wave.lineTo(x, y);
    }
    p.setPen(QPen(QColor(110, 255, 140), 2));
    p.drawPath(wave);
    p.setPen(QPen(QColor(255, 200, 80), 2));
    for (int i = 0; i < 30; ++i) {
        const int x = 240 + i * 6;
        const double h = 8 + 95 * std::exp(-std::pow((i - 7) / 2.5, 2)) +
                         40 * std::exp(-std::pow((i - 21) / 1.5, 2)) + 6 * std::sin(i * 1.7);
        // Every bar is at least 4 px tall, even where the sum comes out smaller.
        p.drawLine(x, 206, x, 206 - int(std::max(4.0, h)));
    }
    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(235, 240, 250));
    p.drawText(QRect(20, 18, 406, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Halvercorn Zentavia"));
    QFont small(QStringLiteral("Sans Serif"));
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(160, 185, 220));
    p.drawText(QRect(20, 56, 406, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sound-card measurement workbench  ") + ProgramVersion());
    return pix;
}

namespace {
bool OpacityWorks()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}
} // namespace

CSplashScreenEx::CSplashScreenEx()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(SplashPicture())
{
    setObjectName(QStringLiteral("SplashScreenExClass"));
    // Closing only hides the window; its owner keeps and deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(m_picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CSplashScreenEx::Fade(double to, int fadeMs)
{
    // The start-up has no event loop of its own yet: one runs here for the
    // fade's duration, so that every step of it is drawn (user input waits).
    QEventLoop loop;
    // Wayland has no window opacity: the splash stays opaque for the fade's time.
    if (!OpacityWorks()) {
        QTimer::singleShot(fadeMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    auto* anim = new QPropertyAnimation(this, "windowOpacity", this);
    anim->setDuration(fadeMs);
    anim->setStartValue(windowOpacity());
    anim->setEndValue(to);
    QObject::connect(anim, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
    // The animation is a child of the splash and deletes itself when it stops, so repeated fades
    // leave none behind.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CSplashScreenEx::Show(int fadeMs)
{
    if (fadeMs > 0) {
        // Starting at zero opacity keeps the first frame from showing at full strength before the
        // fade begins.
        if (OpacityWorks())
            setWindowOpacity(0.0);
        show();
        repaint();
        Fade(1.0, fadeMs);
    } else {
        show();
        repaint();
    }
}

void CSplashScreenEx::Hide(int fadeMs)
{
    // Without a fade, or when already hidden, the window is hidden at once.
    if (fadeMs > 0 && isVisible())
        Fade(0.0, fadeMs);
    hide();
}

void CSplashScreenEx::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, m_picture);
}
