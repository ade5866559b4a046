// One per tile: turns scroll-wheel events over a stepping naming field into steps of +1 or −1.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The naming fields of a tile that can hold the keyboard or be stepped.
enum class TileNamingField { cameraName, season, episode, scene, cut, take, fps };

class FieldScrollController : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kPreciseStep = 12; // pixels of smooth scrolling per step

    using StepHandler = std::function<void(TileNamingField field, int step)>;

    // Watches every wheel event of the application for as long as it lives.
    explicit FieldScrollController(QObject* parent = nullptr);
    ~FieldScrollController() override;

    std::optional<TileNamingField> hoveredField;
    QPointer<QWidget> hoveredWidget; // the field's box under the pointer
    StepHandler onStep;
    qreal accumulator = 0;

    // One wheel event: precise (smooth, in pixels) or by lines, with its vertical delta. True when it is
    // taken (a step was made, or the field under the pointer swallows it); false when it goes on.
    bool handleWheel(bool precise, qreal deltaY);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QEvent* m_lastEvent = nullptr; // the event last judged: a passed event reaches us again per parent
    quint64 m_lastTimestamp = 0;
};
