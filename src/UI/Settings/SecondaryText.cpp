// The secondary text colour kept in step with the appearance.
#include "UI/Settings/SecondaryText.h"

#include "UI/Common/SettingsControls.h"

#include <QEvent>
#include <QLabel>

namespace {

// One per label, its child: recolours the label whenever the palette it inherits may have changed.
class SecondaryInk : public QObject {
public:
    explicit SecondaryInk(QLabel* label) : QObject(label), m_label(label) { label->installEventFilter(this); }

    void recolour()
    {
        // From the parent's colour, not the label's own: that one is set here and stays as it is set.
        const QWidget* parent = m_label->parentWidget();
        if (!parent) {
            return; // until it is placed
        }
        const QColor colour = secondaryText(parent);
        if (m_label->palette().color(QPalette::WindowText) != colour) {
            QPalette palette = m_label->palette();
            palette.setColor(QPalette::WindowText, colour);
            m_label->setPalette(palette); // sends a palette change of its own, which finds the colour set
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ParentChange:
            if (watched == m_label) {
                recolour();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* const m_label;
};

} // namespace

void followSecondaryText(QLabel* label)
{
    (new SecondaryInk(label))->recolour();
}
