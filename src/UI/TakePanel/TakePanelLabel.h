// One line of text of the take panel, painted at paint time in its tone's colour (so a change between the
// light and dark schemes needs no rebuild) and, when asked, shortened in the middle to the width it has.
#pragma once

#include <QWidget>

class TakePanelLabel : public QWidget {
    Q_OBJECT
public:
    enum class Tone { primary, secondary };

    explicit TakePanelLabel(Tone tone = Tone::primary, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Shortened in the middle ("S12 · C…T05") when the width given is less than the text needs; the
    // label may then be laid out narrower than its text.
    void setElideMiddle(bool elide);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    Tone m_tone;
    bool m_elideMiddle = false;
};
