// Wheel stepping of the naming fields.
#include "UI/Multiview/FieldScrollController.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

FieldScrollController::FieldScrollController(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

FieldScrollController::~FieldScrollController() { qApp->removeEventFilter(this); }

bool FieldScrollController::handleWheel(bool precise, qreal deltaY)
{
    if (!hoveredField) {
        return false;
    }
    int step = 0;
    if (precise) {
        accumulator += deltaY;
        if (std::abs(accumulator) < kPreciseStep) {
            return false;
        }
        step = accumulator > 0 ? 1 : -1;
    } else {
        if (deltaY == 0) {
            return false;
        }
        step = deltaY > 0 ? 1 : -1;
    }
    accumulator = 0;
    if (onStep) {
        onStep(*hoveredField, step);
    }
    return true;
}

bool FieldScrollController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // An event that goes on is offered again to each parent of its widget: judge it once.
        // Only events over the field under the pointer count, once each: an event that goes on is offered
        // again to the field's parents (and a scroll area hands it to its scroll bars).
        auto* widget = static_cast<QWidget*>(watched);
        if (!hoveredWidget || !(widget == hoveredWidget || hoveredWidget->isAncestorOf(widget))) {
            return false;
        }
        if (event == m_lastEvent && wheel->timestamp() == m_lastTimestamp) {
            return false;
        }
        m_lastEvent = event;
        m_lastTimestamp = wheel->timestamp();
        const bool precise = !wheel->pixelDelta().isNull();
        const qreal delta = precise ? wheel->pixelDelta().y() : wheel->angleDelta().y();
        return handleWheel(precise, delta);
    }
    return QObject::eventFilter(watched, event);
}
