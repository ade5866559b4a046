// The naming group of the record bar.
#include "UI/RecBar/RecBarNaming.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Common/Motion.h"
#include "UI/Common/Theme.h"
#include "UI/RecBar/BarControls.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace RecBarNaming {

namespace {
// Builds the row of naming controls, keeps one text per field in m_texts and copies those texts,
// with the session's two switches, into every channel. Typing changes m_texts alone; Return, the
// stepper and the TEST and fps chips go on to applyGlobalNaming, which writes to the channels. In
// the other direction, session signals lead to syncGlobalNaming, which reads the channels back and
// leaves a field empty where they differ. Separately, the session's global naming switch drives
// m_reveal, which sets the row's width and the first chip's colours while the row opens or shuts.
struct FieldSpec {
    const char* label;
    int width;
};
// Indexed by the value of Field, so the order must match the enum: entry 2 is the scene, with the
// label S and an edit 38 pixels wide. Reordering one without the other gives fields the wrong
// label and width.
constexpr std::array<FieldSpec, 5> kSpecs = {{{"SE", 24}, {"EP", 24}, {"S", 38}, {"C", 38}, {"fps", 32}}};
} // namespace

// Only the sign of delta counts: a positive one adds 1, a negative one takes 1 off. With +1, "009"
// becomes "010" and "99" becomes "100"; with -1, "00" stays "00".
std::optional<QString> stepped(const QString& text, int delta)
{
    // \A and \z tie the pattern to the whole text; with $ at the end, a text with a final line
    // break would still match.
    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!wholeNumber.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok) {
        return std::nullopt; // beyond a signed 64-bit number
    }
    qint64 next = number;
    // The limits are tested before the step because overflowing a signed integer is undefined; at
    // the limit the number stays as it is.
    if (delta > 0 && number < std::numeric_limits<qint64>::max()) {
        next = number + 1;
    } else if (delta < 0 && number > std::numeric_limits<qint64>::min()) {
        next = number - 1;
    }
    // Clamped after the step, so a negative text lands on 0 in either direction: "-5" and +1 give
    // -4, then 0, written "00".
    next = std::max<qint64>(next, 0);
    const QString digits = QString::number(next);
    // The former width counts each character, leading zeros and the sign included, so "+5" has
    // width 2 and steps up to "06".
    const int width = std::max<int>(int(text.size()), int(digits.size()));
    return width < 2 ? digits : digits.rightJustified(width, QLatin1Char('0'));
}

// The set folds equal texts together, so exactly one entry is left when all agree: "A", "A" gives
// "A", while "A", "B" gives an empty text. Channels that all share an empty text give the same
// result as channels that differ.
QString common(const QList<QString>& texts)
{
    const QSet<QString> distinct(texts.begin(), texts.end());
    return distinct.size() == 1 ? *distinct.begin() : QString();
}

QString channelText(const CaptureChannel& channel, Field field)
{
    switch (field) {
    case Field::season:
        return channel.season();
    case Field::episode:
        return channel.episode();
    case Field::scene:
        return channel.scene();
    case Field::cut:
        return channel.cut();
    case Field::fps:
        return channel.fps();
    }
    // The switch has no default, so a compiler can warn when Field gains a value without a case;
    // this return covers a value outside the enum.
    return {};
}

} // namespace RecBarNaming

using namespace RecBarNaming;

namespace {

const QColor kOrange(255, 149, 0);
const QColor kYellow(255, 204, 0);
const QColor kGreen(40, 205, 65);

// Works on its own copy of the colour, so the shared constants keep theirs; a runs from 0, clear,
// to 1, opaque.
QColor alpha(QColor colour, double a)
{
    colour.setAlphaF(float(a));
    return colour;
}

// A thin vertical rule: w × h pixels of colour with margins left and right.
class Rule : public QWidget {
public:
    // A height of 0 or less makes the line follow the widget's height. The widget is as wide as
    // the line and both margins: 7 pixels for a margin of 3.
    Rule(int height, double ink, int margin, QWidget* parent) : QWidget(parent), m_height(height), m_ink(ink)
    {
        setFixedWidth(1 + 2 * margin);
        m_margin = margin;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The line that follows the height keeps 7 pixels free above and below: in a widget 32
        // pixels high it is 18 long and starts at y = 7.
        const int h = m_height > 0 ? m_height : height() - 14;
        painter.fillRect(QRect(m_margin, (height() - h) / 2, 1, h), Theme::ink(m_ink));
    }

private:
    int m_height;
    double m_ink;
    int m_margin = 0;
};

// The plate behind a field: radius 3, ink 0.09.
class FieldPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Theme::paintPlate(painter, rect(), 3, Theme::ink(0.09));
    }
};

// One of the cut stepper's two small buttons.
class StepButton : public QAbstractButton {
public:
    StepButton(bool up, QWidget* parent) : QAbstractButton(parent), m_up(up)
    {
        // Two of these and the one-pixel gap between them take 27 pixels, which fits the bar's
        // height of 32.
        setFixedSize(14, 13);
        // A click on the stepper leaves the keyboard focus where it is, so a field being edited
        // keeps it.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Theme::paintPlate(painter, rect(), 2, Theme::ink(0.12));
        painter.setPen(QPen(Theme::ink(0.8), 1.6));
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(QPointF(c.x() - 3, c.y()), QPointF(c.x() + 3, c.y()));
        // The horizontal stroke alone is the minus; the vertical one makes it a plus.
        if (m_up) {
            painter.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 3));
        }
    }

private:
    bool m_up;
};

// The naming row's scroll area: it scrolls only sideways, so every wheel turn scrolls it sideways, an
// ordinary vertical one and Shift with it included, not only a horizontal one.
class SidewaysScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // The horizontal bar takes a vertical turn as one along it.
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
    }
};

} // namespace

// The order matters: the two calls at the end use the row, the tail spacer, the motion and the
// fields, so these must exist by then. The session may be null; the chips then draw as off and the
// fields stay empty.
RecBarNamingGroup::RecBarNamingGroup(CaptureSession* session, QWidget* parent) : QWidget(parent), m_session(session)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_globalChip = new ChipButton(QStringLiteral("전체"), barFont(12, Theme::weight(QFont::DemiBold), true),
                                  QMargins(8, 3, 8, 3), [this] {
                                      // Drawn at the switch's moving position: off 0, on 1.
                                      const double on = std::clamp(m_reveal, 0.0, 1.0);
                                      // At 0.5 the ink is 0.75 and the orange 0.075. The clamp
                                      // keeps the spring's overshoot out of the colours, whose
                                      // alpha must stay within 0 to 1.
                                      return ChipLook{Theme::ink(0.6 + 0.3 * on), alpha(kOrange, 0.15 * on),
                                                      Qt::transparent, 5};
                                  });
    // The chip keeps its own size whatever the row beside it does.
    m_globalChip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The click only flips the session's switch. The drawing follows through
    // isGlobalNamingChanged, the same way as for a change made elsewhere.
    connect(m_globalChip, &QAbstractButton::clicked, this, [this] {
        if (m_session) {
            m_session->setIsGlobalNaming(!m_session->isGlobalNaming());
        }
    });
    layout->addSpacing(8);
    layout->addWidget(m_globalChip);
    layout->addSpacing(4);
    m_separator = new Rule(0, 0.18, 4, this);
    layout->addWidget(m_separator);

    // Made without a parent; setWidget further down hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Makes the look function for either chip. It asks the session each time it is called, so
    // after a change of the switch a repaint is enough. test is captured by value because the
    // inner function outlives this call.
    const auto chipLook = [this](bool test) {
        return [this, test] {
            const bool on = m_session && (test ? m_session->isGlobalTest() : m_session->isGlobalFps());
            if (!on) {
                return ChipLook{Theme::ink(0.6), Qt::transparent, Theme::ink(0.3), 5};
            }
            return test ? ChipLook{alpha(Qt::black, 0.75), alpha(kYellow, 0.85), Qt::transparent, 5}
                        : ChipLook{Qt::white, alpha(kGreen, 0.75), Qt::transparent, 5};
        };
    };
    auto* testChip = new ChipButton(QStringLiteral("TEST"), barFont(12, Theme::weight(QFont::DemiBold), true),
                                    QMargins(8, 2, 8, 2), chipLook(true), content);
    connect(testChip, &QAbstractButton::clicked, this, &RecBarNamingGroup::toggleTest);
    row->addWidget(testChip, 0, Qt::AlignVCenter);

    // Made before the loop but placed inside it, since it shares a holder with the fps field,
    // which comes last.
    auto* fpsChip = new ChipButton(QStringLiteral("fps"), barFont(11, Theme::weight(QFont::DemiBold), true),
                                   QMargins(8, 2, 8, 2), chipLook(false), content);
    connect(fpsChip, &QAbstractButton::clicked, this, &RecBarNamingGroup::toggleFps);

    for (Field f : allFields) {
        const size_t i = size_t(f);
        auto* plate = new FieldPlate(content);
        auto* plateLayout = new QHBoxLayout(plate);
        plateLayout->setContentsMargins(6, 2, 6, 2);
        plateLayout->setSpacing(3);
        auto* label = new QLabel(QString::fromLatin1(kSpecs[i].label), plate);
        label->setFont(barFont(10, Theme::weight(QFont::DemiBold), true));
        // Hidden explicitly, so showing the plate does not bring the label up; setWide decides
        // when it shows.
        label->setVisible(false);
        m_labels[i] = label;
        auto* edit = new QLineEdit(plate);
        edit->setFrame(false);
        edit->setPlaceholderText(QStringLiteral("—"));
        edit->setAlignment(Qt::AlignCenter);
        edit->setFont(barFont(14, Theme::weight(QFont::DemiBold), true));
        edit->setFixedWidth(kSpecs[i].width);
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_fields[i] = edit;
        // textEdited comes from the user's typing only, not from QLineEdit::setText, so setText
        // has to fill m_texts itself.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) { m_texts[i] = text; });
        connect(edit, &QLineEdit::returnPressed, this, [this, f] { submit(f); });
        plateLayout->addWidget(label);
        plateLayout->addWidget(edit);

        if (f == Field::fps) {
            row->addWidget(new Rule(14, 0.15, 3, content));
            // The holder keeps the chip and its field 4 pixels apart, with no rule between them.
            auto* pair = new QWidget(content);
            auto* pairLayout = new QHBoxLayout(pair);
            pairLayout->setContentsMargins(0, 0, 0, 0);
            pairLayout->setSpacing(4);
            pairLayout->addWidget(fpsChip, 0, Qt::AlignVCenter);
            pairLayout->addWidget(plate, 0, Qt::AlignVCenter);
            row->addWidget(pair);
        } else {
            row->addWidget(new Rule(14, 0.15, 3, content));
            row->addWidget(plate, 0, Qt::AlignVCenter);
        }
        if (f == Field::cut) {
            auto* stepper = new QWidget(content);
            auto* column = new QVBoxLayout(stepper);
            column->setContentsMargins(2, 0, 0, 0);
            column->setSpacing(1);
            auto* up = new StepButton(true, stepper);
            auto* down = new StepButton(false, stepper);
            connect(up, &QAbstractButton::clicked, this, [this] { stepCut(+1); });
            connect(down, &QAbstractButton::clicked, this, [this] { stepCut(-1); });
            column->addWidget(up);
            column->addWidget(down);
            row->addWidget(stepper);
        }
    }
    // Takes the spare width when the scroll area stretches its content, so the controls stay
    // together on the left.
    row->addStretch(1);

    m_row = new SidewaysScrollArea(this);
    m_row->setFrameShape(QFrame::NoFrame);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setWidgetResizable(true);
    m_row->setWidget(content);
    m_row->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns background filling on for the widget it is given.
    content->setAutoFillBackground(false);
    QPalette clear = m_row->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    m_row->setPalette(clear);
    m_row->viewport()->setPalette(clear);
    content->setPalette(clear);
    layout->addWidget(m_row, 1);
    // While the row is gone the rest of the slot stays empty bar background (a click there ends editing).
    m_tail = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The layout owns the spacer from here on; m_tail is kept to switch its size policy later.
    layout->addItem(m_tail);

    m_motion = new QVariantAnimation(this);
    m_motion->setEasingCurve(Motion::springCurve<kSpringResponseMs, kSpringDampingPermille>());
    m_motion->setDuration(Motion::springDurationMs<kSpringResponseMs>());
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setReveal(value.toDouble());
    });
    // finished is emitted when the motion reaches its end, not when stop() cuts it short, so code
    // that stops it early has to settle or restart the drawing itself.
    connect(m_motion, &QVariantAnimation::finished, this, [this] { settleReveal(); });

    // The group's keys reach the window through the bar.
    m_globalKey = new QAction(this);
    m_globalKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    // Without this, holding the keys down would flip the switch back and forth.
    m_globalKey->setAutoRepeat(false);
    // The key presses the chip, so both take the same path. It works with global naming off too,
    // since it is what turns it on.
    connect(m_globalKey, &QAction::triggered, m_globalChip, &QAbstractButton::click);
    m_testKey = new QAction(this);
    m_testKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    m_testKey->setAutoRepeat(false);
    // The TEST chip is hidden while global naming is off, but its key stays live, so the key
    // checks the switch itself. The fps key does the same.
    connect(m_testKey, &QAction::triggered, this, [this] {
        if (m_session && m_session->isGlobalNaming()) {
            toggleTest();
        }
    });
    m_fpsKey = new QAction(this);
    m_fpsKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    m_fpsKey->setAutoRepeat(false);
    connect(m_fpsKey, &QAction::triggered, this, [this] {
        if (m_session && m_session->isGlobalNaming()) {
            toggleFps();
        }
    });

    if (m_session) {
        connect(m_session, &CaptureSession::isGlobalNamingChanged, this, &RecBarNamingGroup::followGlobalNaming);
        connect(m_session, &CaptureSession::isGlobalTestChanged, testChip, qOverload<>(&QWidget::update));
        connect(m_session, &CaptureSession::isGlobalFpsChanged, fpsChip, qOverload<>(&QWidget::update));
        connect(m_session, &CaptureSession::namingRevisionChanged, this, &RecBarNamingGroup::syncGlobalNaming);
        // count lives in the lambda between calls and starts at -1, which no size equals, so the
        // first signal always reads the channels. Reading on every signal would replace text that
        // has been typed but not yet submitted.
        connect(m_session, &CaptureSession::channelsChanged, this, [this, count = qsizetype(-1)]() mutable {
            // Only a change in the number of cameras reads them again.
            if (m_session->channels().size() != count) {
                count = m_session->channels().size();
                syncGlobalNaming();
            }
        });
    }
    // The group is not visible yet, so this settles the drawing at once without motion.
    followGlobalNaming();
    syncGlobalNaming();
}

QString RecBarNamingGroup::text(Field field) const
{
    return m_texts[size_t(field)];
}

void RecBarNamingGroup::setText(Field field, const QString& text)
{
    m_texts[size_t(field)] = text;
    // QLineEdit::setText also puts the cursor at the end and clears the undo history.
    m_fields[size_t(field)]->setText(text);
}

// The colours are set on every call, even when wide has not changed, so calling it again picks up
// what Theme::ink returns now. The constructor does not set them: until the first call the fields
// have their default palette.
void RecBarNamingGroup::setWide(bool wide)
{
    m_wide = wide;
    for (QLabel* label : m_labels) {
        label->setVisible(wide);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::ink(0.6));
        label->setPalette(palette);
    }
    // Plain fields: no background of their own, on the plate's light fill.
    for (QLineEdit* edit : m_fields) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Theme::ink(0.9));
        palette.setColor(QPalette::PlaceholderText, Theme::ink(0.35));
        edit->setPalette(palette);
    }
}

void RecBarNamingGroup::followGlobalNaming()
{
    // The switch has changed already; only its drawing moves, and only on screen.
    const bool on = m_session && m_session->isGlobalNaming();
    // Stopped first so that a second flip during the motion starts from where the drawing stands.
    m_motion->stop();
    if (!isVisible()) {
        settleReveal();
        return;
    }
    // Shown for shutting as well as opening, because the row has to be visible while it shrinks;
    // settleReveal hides both at the end.
    m_separator->setVisible(true);
    m_row->setVisible(true);
    // The row opens and shuts from the chip; what it leaves of the slot stays empty.
    m_tail->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A spacer's changeSize does not tell the layout, so the new policy takes effect only after
    // this.
    layout()->invalidate();
    // A flip back at 0.4 runs from 0.4 to 0 and not from 1, so the row does not jump.
    m_motion->setStartValue(m_reveal);
    m_motion->setEndValue(on ? 1.0 : 0.0);
    m_motion->start();
}

void RecBarNamingGroup::setReveal(double reveal)
{
    m_reveal = reveal;
    // The row opens from the chip to its full width (a spring may overshoot past it).
    const int full = m_row->widget()->sizeHint().width();
    // With a full width of 400, a reveal of 0.25 allows 100 pixels and an overshoot to 1.1 allows
    // 440. Below 0, where the spring can swing while shutting, the width stays 0.
    m_row->setMaximumWidth(std::max(0, int(std::lround(std::max(0.0, reveal) * full))));
    m_globalChip->update();
}

void RecBarNamingGroup::settleReveal()
{
    const bool on = m_session && m_session->isGlobalNaming();
    m_reveal = on ? 1.0 : 0.0;
    // Lifts the limit the motion left behind; otherwise the row could not grow with the window.
    m_row->setMaximumWidth(QWIDGETSIZE_MAX);
    m_separator->setVisible(on);
    m_row->setVisible(on);
    // With the row shown the spacer takes nothing; with it hidden the spacer expands, which keeps
    // the chip at the left.
    m_tail->changeSize(0, 0, on ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout()->invalidate();
    m_globalChip->update();
}

void RecBarNamingGroup::hideEvent(QHideEvent* event)
{
    // No motion while nobody sees it: the drawing jumps to where the switch stands.
    if (m_motion->state() != QAbstractAnimation::Stopped) {
        m_motion->stop();
        settleReveal();
    }
    QWidget::hideEvent(event);
}

// Replaces all five texts, including one being typed. Without a session or channels they all
// become empty.
void RecBarNamingGroup::syncGlobalNaming()
{
    for (Field f : allFields) {
        QList<QString> texts;
        if (m_session) {
            for (const auto& channel : m_session->channels()) {
                texts.append(channelText(*channel, f));
            }
        }
        setText(f, common(texts));
    }
}

// Writes all five texts whichever field led here, an empty one like any other. The two switches
// are read from the session, so a caller that changes one must do so before this call.
void RecBarNamingGroup::applyGlobalNaming()
{
    if (!m_session) {
        return;
    }
    for (const auto& channel : m_session->channels()) {
        channel->setSeason(text(Field::season));
        channel->setEpisode(text(Field::episode));
        channel->setScene(text(Field::scene));
        channel->setCut(text(Field::cut));
        channel->setIncludeTestInName(m_session->isGlobalTest());
        channel->setIncludeFpsInName(m_session->isGlobalFps());
        channel->setFps(text(Field::fps));
    }
}

void RecBarNamingGroup::submit(Field field)
{
    if (field == Field::fps && m_session) {
        // Blanks and tabs only: a line break is not trimmed away.
        QString fps = text(Field::fps);
        while (!fps.isEmpty() && (fps.front() == u' ' || fps.front() == u'\t')) {
            fps.remove(0, 1);
        }
        while (!fps.isEmpty() && (fps.back() == u' ' || fps.back() == u'\t')) {
            fps.chop(1);
        }
        // Any fps text besides blanks turns the switch on, before the write below so that the same
        // pass carries it to the channels. Blanks alone leave the switch as it was. The trimmed
        // copy serves this test only; the channels get the text as typed.
        if (!fps.isEmpty()) {
            m_session->setIsGlobalFps(true);
        }
    }
    applyGlobalNaming();
    emit editingDone();
}

// An empty cut, as when the cameras differ, or one that is not a number is left alone and nothing
// is written. Otherwise the new text goes into m_texts first, because applyGlobalNaming reads it
// from there.
void RecBarNamingGroup::stepCut(int delta)
{
    const std::optional<QString> next = stepped(text(Field::cut), delta);
    if (!next) {
        return;
    }
    setText(Field::cut, *next);
    applyGlobalNaming();
}

void RecBarNamingGroup::toggleTest()
{
    if (m_session) {
        // Set before the write, which takes the switch from the session.
        m_session->setIsGlobalTest(!m_session->isGlobalTest());
        applyGlobalNaming();
    }
}

// Flips the switch whatever the fps field holds, then writes the texts and both switches to every
// channel.
void RecBarNamingGroup::toggleFps()
{
    if (m_session) {
        m_session->setIsGlobalFps(!m_session->isGlobalFps());
        applyGlobalNaming();
    }
}

QWidget* RecBarNamingGroup::chip() const
{
    return m_globalChip;
}

QWidget* RecBarNamingGroup::row() const
{
    return m_row;
}
