// The small self-hiding message capsule at the bottom left of the camera area: it shows the session's
// status message whenever it is said (a report said again shows again) and hides 6 s after the last one.
#pragma once

#include "UI/Common/Scheduler.h"

#include <QString>
#include <QWidget>

class QVariantAnimation;

class StatusToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 6000;
    static constexpr int kFadeMs = 200;
    static constexpr int kDotSize = 5;
    static constexpr int kSpacing = 6;
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 5;
    static constexpr int kFontPixels = 11; // the caption size
    static const QColor kTextColor;        // orange
    static const QColor kCapsuleColor;     // black at 0.65

    explicit StatusToast(QWidget* parent = nullptr, Scheduler& scheduler = Scheduler::system());

    // The text to show. Any text shows and restarts the hide, the same text again too (a refusal said a
    // second time is shown a second time); an empty text hides at once.
    void setMessage(const QString& message);
    QString message() const { return m_message; }
    // Shows the current message and restarts the hide, or hides at once for an empty message.
    void flash();
    // Whether the toast is meant to be on screen (the fade may still run).
    bool isShowing() const { return m_showing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setShowing(bool showing);

    Scheduler& m_scheduler;
    QString m_message;
    bool m_showing = false;
    Scheduler::TaskRef m_hideTask;
    double m_opacity = 0.0;
    QVariantAnimation* m_fade;
};
