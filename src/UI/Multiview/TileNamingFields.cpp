// The naming row: fields written through on every edit, steppers, chips.
#include "UI/Multiview/TileNamingFields.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Common/Motion.h"
#include "UI/Common/Symbols.h"
#include "UI/Common/Theme.h"
#include "UI/Common/TileFont.h"
#include "UI/Multiview/NamingFieldBox.h"
#include "UI/Multiview/SystemColor.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVariantAnimation>

#include <limits>

namespace {

const QString kDash = QStringLiteral("\u2014");

// The thin line between groups of the row: 1×9 with 3 pixels either side.
class NamingSeparator : public QWidget {
public:
    explicit NamingSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(7, 9); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(3, 0, 1, 9), SystemColor::white(0.08)); }
};

// The TEST switch: "t.circle" in the chip look, yellow while on.
class TestChip : public QAbstractButton {
public:
    TestChip(CaptureChannel& channel, QWidget* parent) : QAbstractButton(parent), m_channel(channel)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("TEST 이름"));
        setFixedSize(13 + 10, 13 + 4 + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool on = m_channel.includeTestInName();
        const ChipStyle style = ChipStyle::make(on, SystemColor::yellow(), SystemColor::white(0.4), SystemColor::white(0.22), 5);
        style.paintFrame(painter, QRectF(rect()));
        Symbols::letterCircle(painter, QRectF((width() - 13) / 2.0, (height() - 13) / 2.0, 13, 13), "T", on, style.text);
    }

private:
    CaptureChannel& m_channel;
};

// The frame-rate switch: "fps", on a green capsule while on.
class FpsChip : public QAbstractButton {
public:
    FpsChip(CaptureChannel& channel, QWidget* parent) : QAbstractButton(parent), m_channel(channel)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("이름에 프레임레이트 넣기"));
        const QFontMetricsF fm(font());
        setFixedSize(int(std::ceil(fm.horizontalAdvance("fps"))) + 10, int(std::ceil(fm.height())) + 6);
    }
    QFont font() const { return TileFont::make(9, QFont::Medium, TileFont::Design::monospaced); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = m_channel.includeFpsInName();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        if (on) {
            painter.fillPath(shape, SystemColor::green(0.75));
        } else {
            painter.setPen(QPen(SystemColor::white(0.22), 1));
            painter.drawPath(shape);
        }
        painter.setFont(font());
        painter.setPen(on ? SystemColor::white() : SystemColor::white(0.4));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("fps"));
    }

private:
    CaptureChannel& m_channel;
};

// One chevron button of a stepper: "plus" or "minus" in a 14×13 box.
class ChevronButton : public QAbstractButton {
public:
    ChevronButton(bool plus, QWidget* parent) : QAbstractButton(parent), m_plus(plus)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(14, 13);
        setAutoRepeat(false); // one step per click, however long the press
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(box, SystemColor::white(isDown() ? 0.2 : 0.1));
        painter.setPen(QPen(SystemColor::white(0.65), 1.4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(QPointF(c.x() - 3, c.y()), QPointF(c.x() + 3, c.y()));
        if (m_plus) {
            painter.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 3));
        }
    }

private:
    bool m_plus;
};

// The frame-rate field's motion at progress p: grown from 0.85 of its size about its leading edge, faded in.
void paintGrown(QPainter& painter, const QPixmap& picture, const QPointF& at, qreal p)
{
    const qreal progress = std::clamp(p, 0.0, 1.0);
    const QSizeF size = picture.deviceIndependentSize();
    const qreal scale = 0.85 + 0.15 * p;
    painter.save();
    painter.setOpacity(painter.opacity() * progress);
    painter.translate(at.x(), at.y() + size.height() / 2);
    painter.scale(scale, scale);
    painter.drawPixmap(QPointF(0, -size.height() / 2), picture);
    painter.restore();
}

// Draws the field coming in.
class GrowEffect : public QGraphicsEffect {
public:
    void setProgress(qreal p)
    {
        m_progress = p;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        paintGrown(*painter, picture, offset, m_progress);
    }

private:
    qreal m_progress = 0;
};

// A picture of the field that has left, drawn where it was until the spring has run.
class FieldGhost : public QWidget {
public:
    FieldGhost(QPixmap picture, QWidget* parent) : QWidget(parent), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setProgress(qreal p)
    {
        m_progress = p;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintGrown(painter, m_picture, QPointF(0, 0), m_progress);
    }

private:
    QPixmap m_picture;
    qreal m_progress = 1;
};

} // namespace

std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString incrementPadded(const QString& text, qint64 step, qint64 minVal)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch()) {
        return step > 0 ? QStringLiteral("1") : text;
    }
    const std::optional<qint64> value = wholeNumber(text);
    qint64 sum = 0;
    if (!value || __builtin_add_overflow(*value, step, &sum)) {
        return text; // a number beyond 64 bits is left as it is
    }
    const qint64 result = std::max(minVal, sum);
    const QString digits = QString::number(result);
    return digits.rightJustified(std::max<qsizetype>(text.size(), digits.size()), QLatin1Char('0'));
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

QString firstGraphemes(const QString& text, int n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

TileNamingFields::TileNamingFields(CaptureSession& session, std::shared_ptr<CaptureChannel> channel,
                                   FieldScrollController* scroll, QWidget* parent)
    : QWidget(parent), m_session(&session), m_channel(std::move(channel))
{
    CaptureChannel* c = m_channel.get();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 5, 0);
    row->setSpacing(0);
    // Always at its natural width: a field that shows or hides lays the row out again, never squeezed.
    row->setSizeConstraint(QLayout::SetFixedSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_testChip = new TestChip(*c, this);
    connect(m_testChip, &QAbstractButton::clicked, this, [this] { m_channel->setIncludeTestInName(!m_channel->includeTestInName()); });
    row->addWidget(m_testChip, 0, Qt::AlignVCenter);

    auto addField = [&](TileNamingField field, const QString& label, int width, const QString& placeholder, bool dim) {
        row->addWidget(new NamingSeparator(this), 0, Qt::AlignVCenter);
        auto* box = new NamingFieldBox(field, label, width, placeholder, dim, scroll, this);
        m_fields.append(box);
        row->addWidget(box, 0, Qt::AlignVCenter);
        return box;
    };
    auto addChevrons = [&](TileNamingField field) {
        auto* stack = new QWidget(this);
        auto* column = new QVBoxLayout(stack);
        column->setContentsMargins(1, 0, 0, 0);
        column->setSpacing(1);
        auto* plus = new ChevronButton(true, stack);
        auto* minus = new ChevronButton(false, stack);
        column->addWidget(plus);
        column->addWidget(minus);
        connect(plus, &QAbstractButton::clicked, this, [this, field] { step(field, 1); });
        connect(minus, &QAbstractButton::clicked, this, [this, field] { step(field, -1); });
        row->addWidget(stack, 0, Qt::AlignVCenter);
    };

    // Every field keeps its width whatever it holds, so that the chevrons, the take and the frame-rate chip
    // stay in the strip: the camera name, scene, cut, take and frame rate show four characters at least
    // (a camera name and a take have no more); season and episode keep their narrow width for their two
    // digits (four characters there too would push the frame-rate chip out of a 634-pixel tile beside the
    // connection pill). Longer text scrolls inside its field.
    auto fourAtLeast = [](int width) { return NamingFieldBox::widthShowing(kShownCharacters, width); };
    // The separator before the camera name follows the TEST chip; addField puts one before every field.
    NamingFieldBox* camera = addField(TileNamingField::cameraName, "CAM", fourAtLeast(22), kDash, false);
    NamingFieldBox* season = addField(TileNamingField::season, "SE", 20, kDash, true);
    NamingFieldBox* episode = addField(TileNamingField::episode, "EP", 20, kDash, true);
    NamingFieldBox* scene = addField(TileNamingField::scene, "S", fourAtLeast(28), kDash, false);
    NamingFieldBox* cut = addField(TileNamingField::cut, "C", fourAtLeast(28), kDash, false);
    addChevrons(TileNamingField::cut);
    NamingFieldBox* take = addField(TileNamingField::take, "T", fourAtLeast(26), "01", false);
    addChevrons(TileNamingField::take);

    row->addWidget(new NamingSeparator(this), 0, Qt::AlignVCenter);
    auto* fpsGroup = new QWidget(this);
    auto* fpsRow = new QHBoxLayout(fpsGroup);
    fpsRow->setContentsMargins(0, 0, 0, 0);
    fpsRow->setSpacing(3);
    m_fpsChip = new FpsChip(*c, fpsGroup);
    connect(m_fpsChip, &QAbstractButton::clicked, this, [this] { m_channel->setIncludeFpsInName(!m_channel->includeFpsInName()); });
    fpsRow->addWidget(m_fpsChip, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* fps = new NamingFieldBox(TileNamingField::fps, "fps", fourAtLeast(26), kDash, false, scroll, fpsGroup);
    m_fields.append(fps);
    fpsRow->addWidget(fps, 0, Qt::AlignVCenter);
    row->addWidget(fpsGroup, 0, Qt::AlignVCenter);

    // Edits go straight into the channel, which stores them; values set by the model are not edits.
    connect(camera, &NamingFieldBox::edited, this, [this](const QString& t) { m_channel->setCameraName(t); });
    connect(season, &NamingFieldBox::edited, this, [this](const QString& t) { m_channel->setSeason(t); });
    connect(episode, &NamingFieldBox::edited, this, [this](const QString& t) { m_channel->setEpisode(t); });
    connect(scene, &NamingFieldBox::edited, this, [this](const QString& t) { m_channel->setScene(t); });
    connect(cut, &NamingFieldBox::edited, this, [this](const QString& t) { m_channel->setCut(t); });
    connect(fps, &NamingFieldBox::edited, this, [this](const QString& t) { m_channel->setFps(t); });
    connect(take, &NamingFieldBox::edited, this, &TileNamingFields::applyTakeText);
    // The take field shows what was applied (or refused) once the keyboard has left it: Return takes the
    // focus away on the next turn, after the edit has finished.
    connect(take, &NamingFieldBox::focusLeft, this, &TileNamingFields::refresh);

    // The camera name keeps at most four characters as the operator sees them.
    connect(c, &CaptureChannel::cameraNameChanged, this, [this] {
        const QString name = m_channel->cameraName();
        if (graphemeCount(name) > kMaxCameraName) {
            m_channel->setCameraName(firstGraphemes(name, kMaxCameraName));
        }
    });
    for (auto signal : {&CaptureChannel::cameraNameChanged, &CaptureChannel::seasonChanged,
                        &CaptureChannel::episodeChanged, &CaptureChannel::sceneChanged, &CaptureChannel::cutChanged,
                        &CaptureChannel::fpsChanged, &CaptureChannel::includeFpsInNameChanged,
                        &CaptureChannel::includeTestInNameChanged, &CaptureChannel::isRecordingChanged}) {
        connect(c, signal, this, &TileNamingFields::refresh);
    }
    m_fpsShown = c->includeFpsInName();
    m_fpsAnimation = new QVariantAnimation(this);
    m_fpsAnimation->setEasingCurve(Motion::springCurve<200, 800>());
    m_fpsAnimation->setDuration(Motion::springDurationMs<200>());
    connect(m_fpsAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFpsProgress(v.toReal()); });
    connect(m_fpsAnimation, &QVariantAnimation::finished, this, &TileNamingFields::endFpsMotion);

    connect(&session, &CaptureSession::changed, this, &TileNamingFields::refresh);
    connect(&session, &CaptureSession::takeGroupsChanged, this, &TileNamingFields::refresh);
    connect(&session, &CaptureSession::namingRevisionChanged, this, &TileNamingFields::refresh);
    connect(&session, &CaptureSession::nextTakeNumberChanged, this, [this](const QUuid& id) {
        if (m_channel && m_channel->id == id)
            refresh();
    });
    refresh();
}

NamingFieldBox* TileNamingFields::field(TileNamingField which) const
{
    for (NamingFieldBox* box : m_fields) {
        if (box->field() == which) {
            return box;
        }
    }
    return nullptr;
}

void TileNamingFields::setShowLabels(bool show)
{
    for (NamingFieldBox* box : m_fields) {
        box->setShowLabel(show);
    }
}

QString TileNamingFields::takeText() const
{
    // The channel's own session reference; 1 when it has none any more.
    const qint64 next = m_session ? m_session->nextTakeNumber(*m_channel) : 1;
    return QString::asprintf("%02lld", static_cast<long long>(next));
}

void TileNamingFields::applyTakeText(const QString& typed)
{
    const QString text = typed.size() > kMaxTakeText ? typed.left(kMaxTakeText) : typed;
    const std::optional<qint64> number = wholeNumber(text);
    if (number && *number > 0 && m_session) {
        m_typedTake = *number; // the field already says it, as typed
        m_session->setNextTakeNumber(*number, *m_channel);
    }
    if (typed.size() > kMaxTakeText) {
        field(TileNamingField::take)->setValue(text);
    }
}

void TileNamingFields::step(TileNamingField which, int step)
{
    CaptureChannel& c = *m_channel;
    switch (which) {
    case TileNamingField::season:
        c.setSeason(incrementPadded(c.season(), step, 0));
        break;
    case TileNamingField::episode:
        c.setEpisode(incrementPadded(c.episode(), step, 0));
        break;
    case TileNamingField::cut:
        c.setCut(incrementPadded(c.cut(), step, 0));
        break;
    case TileNamingField::take:
        if (m_session) {
            const qint64 next = m_session->nextTakeNumber(c);
            qint64 stepped = 0;
            if (__builtin_add_overflow(next, qint64(step), &stepped)) {
                stepped = next; // the largest take number has no next
            }
            m_session->setNextTakeNumber(std::max<qint64>(1, stepped), c);
        }
        break;
    case TileNamingField::cameraName:
    case TileNamingField::scene:
    case TileNamingField::fps:
        break;
    }
}

void TileNamingFields::refresh()
{
    const CaptureChannel& c = *m_channel;
    field(TileNamingField::cameraName)->setValue(c.cameraName());
    field(TileNamingField::season)->setValue(c.season());
    field(TileNamingField::episode)->setValue(c.episode());
    field(TileNamingField::scene)->setValue(c.scene());
    field(TileNamingField::cut)->setValue(c.cut());
    field(TileNamingField::fps)->setValue(c.fps());
    // A take number of more than four characters (quick naming takes any) is cut to its first four.
    QString next = takeText();
    if (next.size() > kMaxTakeText) {
        applyTakeText(next);
        m_typedTake.reset(); // cut here, not typed
        next = takeText();
    }
    // The take field shows the number the next take will use, also while it has the keyboard: a wheel step,
    // a chevron, a take that starts or quick naming replace the text. Only what the operator has just typed
    // stays as typed ("7" rather than "07") until the keyboard leaves the field.
    NamingFieldBox* take = field(TileNamingField::take);
    const qint64 number = m_session ? m_session->nextTakeNumber(*m_channel) : 1;
    if (!take->isFocused() || number != m_typedTake) {
        take->setValue(next);
        m_typedTake.reset();
    }
    if (c.includeFpsInName() != m_fpsShown) {
        m_fpsShown = c.includeFpsInName();
        animateFps(m_fpsShown);
    }
    field(TileNamingField::fps)->setVisible(m_fpsShown);
    m_testChip->update();
    m_fpsChip->update();
}

void TileNamingFields::animateFps(bool shown)
{
    endFpsMotion();
    NamingFieldBox* fps = field(TileNamingField::fps);
    if (!isVisible()) {
        return; // nothing moves in a hidden window
    }
    if (shown) {
        fps->setGraphicsEffect(new GrowEffect);
        m_fpsAnimation->setStartValue(0.0);
        m_fpsAnimation->setEndValue(1.0);
    } else {
        // Taken while the field is still shown; the ghost lies over the window, where the row has no room.
        QWidget* host = window();
        if (host == this || !fps->isVisible()) {
            return;
        }
        // Drawn on nothing: the strip shows through it as it does through the field.
        QPixmap picture(fps->size() * fps->devicePixelRatio());
        picture.setDevicePixelRatio(fps->devicePixelRatio());
        picture.fill(Qt::transparent);
        fps->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        auto* ghost = new FieldGhost(picture, host);
        ghost->setGeometry(QRect(fps->mapTo(host, QPoint(0, 0)), fps->size()));
        ghost->show();
        ghost->raise();
        m_fpsGhost = ghost;
        m_fpsAnimation->setStartValue(1.0);
        m_fpsAnimation->setEndValue(0.0);
    }
    setFpsProgress(m_fpsAnimation->startValue().toReal());
    m_fpsAnimation->start();
}

void TileNamingFields::setFpsProgress(qreal progress)
{
    m_fpsProgress = progress;
    if (auto* effect = dynamic_cast<GrowEffect*>(field(TileNamingField::fps)->graphicsEffect())) {
        effect->setProgress(progress);
    }
    if (auto* ghost = dynamic_cast<FieldGhost*>(m_fpsGhost.data())) {
        ghost->setProgress(progress);
    }
}

void TileNamingFields::endFpsMotion()
{
    m_fpsAnimation->stop();
    field(TileNamingField::fps)->setGraphicsEffect(nullptr);
    delete m_fpsGhost;
    m_fpsProgress = m_fpsShown ? 1 : 0;
}

void TileNamingFields::hideEvent(QHideEvent*) { endFpsMotion(); }
