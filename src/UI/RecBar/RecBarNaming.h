// The record bar's naming group: the "전체" chip and, while global naming is on, the TEST chip, the SE,
// EP, S and C fields with the cut's stepper, and the fps chip with its field. The group keeps its own copy
// of the five texts; Return, a step or a chip writes them into every camera.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class CaptureSession;
class CaptureChannel;
class ChipButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QAction;
class QSpacerItem;
class QVariantAnimation;

namespace RecBarNaming {
enum class Field { season, episode, scene, cut, fps };
inline constexpr std::array<Field, 5> allFields = {Field::season, Field::episode, Field::scene, Field::cut, Field::fps};

// The cut after one step: the number plus delta, never below 0, zero-padded to the former width when that
// is 2 or more. Nothing for an empty text or one that is not a whole number (sign and digits only).
std::optional<QString> stepped(const QString& text, int delta);
// The text every channel shares in field, else an empty text (also with no channel).
QString common(const QList<QString>& texts);
QString channelText(const CaptureChannel& channel, Field field);
} // namespace RecBarNaming

class RecBarNamingGroup : public QWidget {
    Q_OBJECT
public:
    explicit RecBarNamingGroup(CaptureSession* session, QWidget* parent = nullptr);

    QString text(RecBarNaming::Field field) const;
    // Typing into a field changes only the bar's copy (as the operator typing would).
    void setText(RecBarNaming::Field field, const QString& text);
    // Labels beside the fields on a wide bar only.
    void setWide(bool wide);
    bool isWide() const { return m_wide; }

    // Fills the five texts from the channels: the text all of them share, else empty.
    void syncGlobalNaming();
    // Writes the five texts and the session's TEST and fps switches into every channel.
    void applyGlobalNaming();
    // Return in a field.
    void submit(RecBarNaming::Field field);
    // A press of the cut's stepper.
    void stepCut(int delta);
    QLineEdit* field(RecBarNaming::Field field) const { return m_fields[size_t(field)]; }

    // The keys of the group, added to the window by the bar.
    QList<QAction*> actions() const { return {m_globalKey, m_testKey, m_fpsKey}; }

    // Switching global naming moves the row and the chip with a spring (response 0.25 s, damping 0.75);
    // the session's switch itself changes at once. The motion's animation (tests step it) and where the
    // drawing stands: 0 off, 1 on.
    static constexpr int kSpringResponseMs = 250;
    static constexpr int kSpringDampingPermille = 750;
    QVariantAnimation* motion() const { return m_motion; }
    double reveal() const { return m_reveal; }
    QWidget* chip() const;
    QWidget* row() const;

signals:
    // A submit or a step ended the editing: the bar clears the keyboard focus.
    void editingDone();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void followGlobalNaming();
    void setReveal(double reveal);
    void settleReveal(); // the drawing where the switch stands, no motion
    void toggleTest();
    void toggleFps();

    QPointer<CaptureSession> m_session;
    std::array<QString, 5> m_texts;
    std::array<QLineEdit*, 5> m_fields{};
    std::array<QLabel*, 5> m_labels{};
    ChipButton* m_globalChip = nullptr;
    QWidget* m_separator = nullptr;
    QScrollArea* m_row = nullptr;
    QAction* m_globalKey = nullptr;
    QAction* m_testKey = nullptr;
    QAction* m_fpsKey = nullptr;
    bool m_wide = false;
    QSpacerItem* m_tail = nullptr; // takes the slot's width while the row is gone
    QVariantAnimation* m_motion = nullptr;
    double m_reveal = 0.0;
};
