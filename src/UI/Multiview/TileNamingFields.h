// The naming row of a tile's strip: TEST chip, camera name, season, episode, scene, cut, next take and
// frame-rate label of one channel, with chevrons on cut and take and wheel stepping.
#pragma once

#include "UI/Multiview/FieldScrollController.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class CaptureChannel;
class CaptureSession;
class NamingFieldBox;
class QAbstractButton;
class QVariantAnimation;

// Steps a numeric text and keeps its zero-padded width: the text read as a whole decimal number (an
// optional sign, then digits) plus step, at least minVal, padded with zeros to the text's length; a text
// that is not a number gives "1" for a step up and stays for a step down.
QString incrementPadded(const QString& text, qint64 step, qint64 minVal);

// A text read as a whole decimal number (an optional sign, then digits only), none otherwise (also when it
// does not fit 64 bits).
std::optional<qint64> wholeNumber(const QString& text);

// How many characters the operator sees: combined characters and Hangul syllables count once.
int graphemeCount(const QString& text);
// The first n of those.
QString firstGraphemes(const QString& text, int n);

class TileNamingFields : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 260; // a tile at least this wide shows the fields' labels
    static constexpr int kMaxCameraName = 4;
    static constexpr int kMaxTakeText = 4;
    static constexpr int kShownCharacters = 4; // the least a field shows whole (season and episode: two)

    TileNamingFields(CaptureSession& session, std::shared_ptr<CaptureChannel> channel,
                     FieldScrollController* scroll, QWidget* parent = nullptr);

    void setShowLabels(bool show);
    NamingFieldBox* field(TileNamingField field) const;
    QAbstractButton* testChip() const { return m_testChip; }
    QAbstractButton* fpsChip() const { return m_fpsChip; }

    // The step handler the tile's scroll controller and the chevrons call.
    void step(TileNamingField field, int step);
    // The take field's value: the channel's next take number, two digits at least.
    QString takeText() const;
    // What typing text in the take field does: a number above 0 (its first four characters) becomes the
    // next take number; anything else changes nothing.
    void applyTakeText(const QString& text);

    // The frame-rate field's coming and going: a spring from 0 (at 0.85 of its size at its leading edge,
    // transparent) to 1 (as laid out). The field itself shows or hides at once; only its drawing moves, and
    // a field that leaves is drawn by a picture of it over the window until the spring has run.
    QVariantAnimation* fpsAnimation() const { return m_fpsAnimation; }
    qreal fpsProgress() const { return m_fpsProgress; }
    QWidget* fpsGhost() const { return m_fpsGhost; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void animateFps(bool shown);
    void setFpsProgress(qreal progress);
    void endFpsMotion();

    QPointer<CaptureSession> m_session;
    std::shared_ptr<CaptureChannel> m_channel;
    QList<NamingFieldBox*> m_fields;
    QAbstractButton* m_testChip;
    QAbstractButton* m_fpsChip;
    std::optional<qint64> m_typedTake; // the take number the operator typed and the field shows as typed
    bool m_fpsShown = false;
    QVariantAnimation* m_fpsAnimation;
    qreal m_fpsProgress = 1;
    QPointer<QWidget> m_fpsGhost;
};
