// A note over an instrument's display that says the display waits for frames:
// "Waiting for frames from the sound card" (or the signal generator, the
// source the instrument follows) when none has come for a while, so a frozen
// picture is never taken for a measurement. Frame() may be called on any
// thread; the note itself lives on the user-interface thread.
#pragma once
#include "DataFrame.h"
#include "TextTable.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>

class CWaitingNote : public QObject {
public:
    // How long without a frame before the note shows.
    static constexpr int kQuietMs = 1500;

    explicit CWaitingNote(QWidget* pDisplay) : QObject(pDisplay), m_pDisplay(pDisplay)
    {
        m_pLabel = new QLabel(pDisplay);
        m_pLabel->setObjectName(QStringLiteral("WaitingNote"));
        m_pLabel->setAlignment(Qt::AlignCenter);
        m_pLabel->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,224,230); color: #202020;"
                                               " border: 1px solid #808080; padding: 4px 10px; }"));
        m_pLabel->hide();
        pDisplay->installEventFilter(this);
        m_timer.setInterval(250);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Check(); });
        m_timer.start();
    }

    // A frame of the followed source has arrived.
    void Frame() { m_last.store(Now()); }
    // A frame of some source has arrived: it counts when it is the followed one.
    void FrameFrom(std::uint8_t source)
    {
        if (source == m_source.load())
            Frame();
    }
    // The source the instrument follows (ZV_SOURCE_SOUNDCARD or ZV_SOURCE_GENERATOR).
    void SetSource(std::uint8_t source)
    {
        if (m_source.exchange(source) != source)
            m_last.store(Now());   // a new source gets its own time to deliver
    }
    bool Showing() const { return m_pLabel->isVisible(); }
    QString Text() const { return m_pLabel->text(); }
    // Checks now (the timer does so four times a second).
    void Check()
    {
        const bool quiet = Now() - m_last.load() > std::int64_t(kQuietMs) * 1000000;
        if (!quiet || !m_pDisplay->isVisible()) {
            m_pLabel->hide();
            return;
        }
        const QString text = LookupText(m_source.load() == ZV_SOURCE_GENERATOR
                                            ? QStringLiteral("IDLNG_WAIT_GENERATOR")
                                            : QStringLiteral("IDLNG_WAIT_SOUNDCARD"));
        if (m_pLabel->text() != text)
            m_pLabel->setText(text);
        Place();
        m_pLabel->show();
        m_pLabel->raise();
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pWatched == m_pDisplay && pEvent->type() == QEvent::Resize)
            Place();
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    static std::int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Place()
    {
        m_pLabel->setMaximumWidth(std::max(60, m_pDisplay->width() - 20));
        m_pLabel->setWordWrap(m_pLabel->sizeHint().width() > m_pDisplay->width() - 20);
        m_pLabel->adjustSize();
        m_pLabel->move((m_pDisplay->width() - m_pLabel->width()) / 2, (m_pDisplay->height() - m_pLabel->height()) / 3);
    }

    QWidget* m_pDisplay;
    QLabel* m_pLabel = nullptr;
    QTimer m_timer;
    std::atomic<std::int64_t> m_last{Now()};
    std::atomic<std::uint8_t> m_source{ZV_SOURCE_SOUNDCARD};
};
