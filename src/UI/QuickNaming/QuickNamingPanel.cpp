// The quick-naming panel: a dimmed backdrop over the camera area with the entry card centred on it.
#include "UI/QuickNaming/QuickNamingPanel.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Common/Theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kTitle = QStringLiteral("네이밍 빠른 입력");
const QString kCurrentPrefix = QStringLiteral("지금  ");
const QString kPrompt = QStringLiteral("예: 37 14");
const QString kHint = QStringLiteral("테이크는 비워 두면 자동으로 이어집니다.");
const QString kRefused = QStringLiteral("알아볼 수 없는 형식입니다");
const QString kAutoTake = QStringLiteral("자동");
// The menu's Ctrl+arrow keys step the cut and the scene.
const QString kFooter = QStringLiteral("Enter 적용  ·  Esc 닫기  ·  Ctrl+→ 다음 컷  ·  Ctrl+↑ 다음 씬");
const QList<QPair<QString, QString>> kExamples = {
    {QStringLiteral("15"), QStringLiteral("컷만")},
    {QStringLiteral("37 14"), QStringLiteral("씬 · 컷")},
    {QStringLiteral("37 14 3"), QStringLiteral("씬 · 컷 · 테이크")},
    {QStringLiteral("ep2  s37a  t3"), QStringLiteral("원하는 칸만")},
};

// The backdrop and the card's shadow.
constexpr double kBackdropOpacity = 0.35;
constexpr double kShadowOpacity = 0.35;
constexpr qreal kShadowBlur = 18;
constexpr qreal kShadowOffsetY = 6;
constexpr qreal kCardRadius = 12;
constexpr int kCardPadding = 18;
constexpr int kRowSpacing = 12;
constexpr qreal kEntryRadius = 8;
constexpr int kExampleWidth = 110;
constexpr int kResultMinHeight = 20;
// The platform's standard red of the refused entry, light and dark.
const QColor kRedLight = QColor(255, 59, 48);
const QColor kRedDark = QColor(255, 69, 58);
constexpr double kRefusedOutlineOpacity = 0.7;
constexpr double kPlaceholderOpacity = 0.3;
constexpr double kDividerOpacity = 0.12;

QColor systemRed(double opacity = 1.0)
{
    QColor red = Theme::scheme() == ColorScheme::dark ? kRedDark : kRedLight;
    red.setAlphaF(float(opacity));
    return red;
}

QColor black(double opacity)
{
    QColor c(Qt::black);
    c.setAlphaF(float(opacity));
    return c;
}

// The text font at a pixel size; the family stays the one the widget inherits (the application's, which
// carries Hangul).
QFont textFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The system's fixed-pitch font (fontconfig's "monospace", which also picks the fixed-pitch Hangul).
QFont monoFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

void setInk(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The card: the panel's colour, a hairline outline, and every click kept from the backdrop.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Theme::paintPlate(painter, rect(), kCardRadius, Theme::bar(), Theme::ink(0.15));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// After a press on the backdrop closed the panel: the second click of a double click arrives where the
// panel was, but belongs to the press that closed it. Caught at the application, it reaches nothing (a tile
// below would take it as a double click and enlarge its camera). Any other press goes its way.
class SecondClickCatcher : public QObject {
public:
    SecondClickCatcher(const QMouseEvent& first, QObject* parent)
        : QObject(parent), m_time(first.timestamp()), m_at(first.globalPosition()), m_button(first.button())
    {
        qApp->installEventFilter(this);
        // Past the double-click time the catcher is of no use: it goes (unless inside that second click).
        QTimer::singleShot(2 * QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100, this, [this] {
            if (!m_catching) {
                deleteLater();
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseMove) {
            return QObject::eventFilter(watched, event);
        }
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (m_catching) {
            if (type == QEvent::MouseButtonRelease && mouse->button() == m_button) {
                m_catching = false;
                qApp->removeEventFilter(this);
                deleteLater();
            }
            return true;
        }
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            const QStyleHints* hints = QGuiApplication::styleHints();
            const QPointF moved = mouse->globalPosition() - m_at;
            const bool second = mouse->button() == m_button && mouse->timestamp() >= m_time
                                && mouse->timestamp() - m_time <= ulong(hints->mouseDoubleClickInterval())
                                && std::max(std::abs(moved.x()), std::abs(moved.y())) <= hints->mouseDoubleClickDistance();
            if (!second) {
                qApp->removeEventFilter(this);
                deleteLater();
                return false;
            }
            m_catching = true;
            return true;
        }
        return false;
    }

private:
    const ulong m_time;
    const QPointF m_at;
    const Qt::MouseButton m_button;
    bool m_catching = false; // inside the second click: everything up to its release is caught
};

// The rounded field behind the entry, outlined in red while the typed line is refused.
class EntryFrame : public QWidget {
public:
    using QWidget::QWidget;
    void setRefused(bool refused)
    {
        setProperty("refused", refused);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool refused = property("refused").toBool();
        Theme::paintPlate(painter, rect(), kEntryRadius, Theme::ink(0.08),
                          refused ? systemRed(kRefusedOutlineOpacity) : Theme::ink(0.2));
    }
};

// One value chip: a small label and its value on a light rounded fill.
class ChipView : public QWidget {
public:
    static constexpr int kPaddingX = 7;
    static constexpr int kPaddingY = 2;
    static constexpr int kSpacing = 3;

    ChipView(const QuickNamingPanel::Chip& chip, QWidget* parent)
        : QWidget(parent), m_chip(chip), m_labelFont(monoFont(10, QFont::Medium)),
          m_valueFont(monoFont(13, QFont::Medium))
    {
        setObjectName(QStringLiteral("quickNamingChip"));
        setProperty("label", chip.label);
        setProperty("value", chip.value);
        setProperty("dim", chip.dim);
        // Narrower than its value where the row has no more room: the value is then cut, ending in "…".
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize minimumSizeHint() const override
    {
        const QFontMetricsF value(m_valueFont);
        const qreal least = value.horizontalAdvance(m_chip.value.left(1) + QStringLiteral("…"));
        return {widthFor(std::min(least, value.horizontalAdvance(m_chip.value))), sizeHint().height()};
    }
    // The value as it is drawn at the chip's present width.
    QString shownValue() const
    {
        return QFontMetricsF(m_valueFont).elidedText(m_chip.value, Qt::ElideRight, valueRoom());
    }
    QSize sizeHint() const override
    {
        const QFontMetrics label(m_labelFont), value(m_valueFont);
        return {widthFor(QFontMetricsF(m_valueFont).horizontalAdvance(m_chip.value)),
                kPaddingY * 2 + std::max(label.height(), value.height())};
    }

protected:
    void resizeEvent(QResizeEvent*) override { setProperty("shownValue", shownValue()); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Theme::paintPlate(painter, rect(), 4, Theme::ink(0.07));
        const QRect inner = rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
        painter.setFont(m_labelFont);
        painter.setPen(Theme::ink(0.5));
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, m_chip.label);
        painter.setFont(m_valueFont);
        painter.setPen(m_chip.dim ? Theme::ink(0.5) : Theme::blue());
        QRectF value(inner);
        value.setLeft(inner.left() + labelAdvance() + kSpacing);
        painter.drawText(value, Qt::AlignLeft | Qt::AlignVCenter, shownValue());
    }

private:
    // Advances are fractional: a chip is as wide as the whole of its texts, rounded up, or the value's
    // last character would not fit the room left for it and be cut.
    qreal labelAdvance() const { return QFontMetricsF(m_labelFont).horizontalAdvance(m_chip.label); }
    int widthFor(qreal valueAdvance) const
    {
        return int(std::ceil(kPaddingX * 2 + labelAdvance() + kSpacing + valueAdvance));
    }
    qreal valueRoom() const { return width() - kPaddingX * 2 - labelAdvance() - kSpacing; }

    const QuickNamingPanel::Chip m_chip;
    const QFont m_labelFont;
    const QFont m_valueFont;
};

// A one-pixel separator line.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::ink(kDividerOpacity)); }
};

} // namespace

QuickNamingPanel::QuickNamingPanel(CaptureSession* session, QWidget* cameraArea)
    : QWidget(cameraArea), m_session(session)
{
    setObjectName(QStringLiteral("quickNamingPanel"));
    setFocusPolicy(Qt::NoFocus);

    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("quickNamingCard"));
    m_card->setFixedWidth(kCardWidth);
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(black(kShadowOpacity));
    shadow->setBlurRadius(kShadowBlur);
    shadow->setOffset(0, kShadowOffsetY);
    m_card->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(kRowSpacing);

    // 1. Title and target.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = label(kTitle, textFont(13), m_card);
    m_targetLabel = label(QString(), textFont(11, QFont::Medium), m_card);
    m_targetLabel->setObjectName(QStringLiteral("quickNamingTarget"));
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_targetLabel);
    column->addLayout(titleRow);

    // 2. What the first target holds now.
    m_current = label(QString(), monoFont(12), m_card);
    m_current->setObjectName(QStringLiteral("quickNamingCurrent"));
    column->addWidget(m_current);

    // 3. The entry.
    m_entryFrame = new EntryFrame(m_card);
    m_entryFrame->setFixedWidth(kCardWidth - 2 * kCardPadding);
    auto* entryBox = new QHBoxLayout(m_entryFrame);
    entryBox->setContentsMargins(12, 8, 12, 8);
    m_entry = new QLineEdit(m_entryFrame);
    m_entry->setObjectName(QStringLiteral("quickNamingEntry"));
    m_entry->setFrame(false);
    m_entry->setPlaceholderText(kPrompt);
    m_entry->setFont(monoFont(22, QFont::Medium));
    m_entry->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_entry->installEventFilter(this);
    entryBox->addWidget(m_entry);
    column->addWidget(m_entryFrame);
    connect(m_entry, &QLineEdit::textChanged, this, &QuickNamingPanel::showResult);

    // 4. The live reading of the line.
    m_result = new QWidget(m_card);
    m_result->setObjectName(QStringLiteral("quickNamingResult"));
    m_result->setMinimumHeight(kResultMinHeight);
    auto* resultRow = new QHBoxLayout(m_result);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->setSpacing(6);
    column->addWidget(m_result);

    // 5. Examples.
    auto* examples = new QVBoxLayout;
    examples->setSpacing(3);
    for (const auto& [example, meaning] : kExamples) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* e = label(example, monoFont(11, QFont::Medium), m_card);
        e->setFixedWidth(kExampleWidth);
        QLabel* m = label(meaning, textFont(11), m_card);
        row->addWidget(e);
        row->addWidget(m, 1);
        examples->addLayout(row);
        m_examples.append(e);
        m_meanings.append(m);
    }
    column->addLayout(examples);

    // 6. Divider and 7. the keys.
    m_divider = new Divider(m_card);
    column->addWidget(m_divider);
    m_footer = label(kFooter, textFont(11), m_card);
    QFont footerFont = m_footer->font();
    footerFont.setPointSizeF(10.5 * 72.0 / 96.0); // 10.5 pixels at 96 dpi
    m_footer->setFont(footerFont);
    column->addWidget(m_footer);

    applyColours();
    cameraArea->installEventFilter(this);
    setGeometry(cameraArea->rect());

    if (m_session) {
        connect(m_session, &CaptureSession::showQuickNamingChanged, this, &QuickNamingPanel::followSwitch);
        for (auto signal : {&CaptureSession::namingRevisionChanged, &CaptureSession::changed,
                            &CaptureSession::focusedChannelIDChanged, &CaptureSession::isGlobalNamingChanged}) {
            connect(m_session, signal, this, &QuickNamingPanel::refresh);
        }
        connect(m_session, &CaptureSession::nextTakeNumberChanged, this, &QuickNamingPanel::refresh);
        connect(m_session, &CaptureSession::channelsChanged, this, &QuickNamingPanel::watchChannels);
        watchChannels();
    }
    hide();
    followSwitch();
}

QList<QuickNamingPanel::Chip> QuickNamingPanel::chips(const QuickNaming& naming)
{
    QList<Chip> chips;
    const auto add = [&](const char* label, const std::optional<QString>& value) {
        if (value) {
            chips.append({QString::fromLatin1(label), *value, false});
        }
    };
    add("SE", naming.season);
    add("EP", naming.episode);
    add("S", naming.scene);
    add("C", naming.cut);
    if (naming.take) {
        chips.append({QStringLiteral("T"), QStringLiteral("%1").arg(*naming.take, 2, 10, QLatin1Char('0')), false});
    } else {
        chips.append({QStringLiteral("T"), kAutoTake, true});
    }
    return chips;
}

void QuickNamingPanel::followSwitch()
{
    const bool on = m_session && m_session->showQuickNaming();
    if (on == isVisible()) {
        return; // a repeated switch keeps the line typed so far
    }
    if (on) {
        ++m_showing;
        m_entry->clear();
        showResult();
        refresh();
        applyColours();
        setGeometry(parentWidget()->rect());
        raise();
        show();
        placeCard();
        // At once, not later: the key typed right after the one that opened the panel belongs here, also
        // when that key was pressed in another window of the application (the take panel).
        m_entry->setFocus(Qt::OtherFocusReason);
        if (!window()->isActiveWindow()) {
            window()->activateWindow();
        }
    } else {
        // Give the keyboard up before hiding, or Qt hands it to the next field behind the backdrop.
        if (m_entry->hasFocus() || isAncestorOf(QApplication::focusWidget())) {
            m_entry->clearFocus();
        }
        hide();
        m_entry->clear();
    }
}

void QuickNamingPanel::watchChannels()
{
    delete m_channelWatch;
    m_channelWatch = new QObject(this);
    if (!m_session) {
        return;
    }
    for (const auto& channel : m_session->channels()) {
        for (auto signal : {&CaptureChannel::sceneChanged, &CaptureChannel::cutChanged, &CaptureChannel::seasonChanged,
                            &CaptureChannel::episodeChanged, &CaptureChannel::cameraNameChanged}) {
            connect(channel.get(), signal, m_channelWatch, [this] { refresh(); });
        }
    }
    refresh();
}

void QuickNamingPanel::refresh()
{
    if (!m_session) {
        return;
    }
    m_targetLabel->setText(m_session->namingTargetLabel());
    const auto targets = m_session->namingTargets();
    m_current->setVisible(!targets.isEmpty());
    if (!targets.isEmpty()) {
        m_current->setText(kCurrentPrefix + m_session->namingSummary(*targets.first()));
    }
    placeCard();
}

void QuickNamingPanel::showResult()
{
    QLayout* row = m_result->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString text = m_entry->text();
    const std::optional<QuickNaming> parsed = QuickNaming::parse(text);
    static_cast<EntryFrame*>(m_entryFrame)->setRefused(!text.isEmpty() && !parsed);
    if (text.isEmpty() || !parsed) {
        QLabel* line = label(text.isEmpty() ? kHint : kRefused, textFont(11), m_result);
        line->setObjectName(text.isEmpty() ? QStringLiteral("quickNamingHint") : QStringLiteral("quickNamingError"));
        setInk(line, text.isEmpty() ? Theme::ink(0.5) : systemRed());
        row->addWidget(line);
    } else {
        for (const Chip& chip : chips(*parsed)) {
            row->addWidget(new ChipView(chip, m_result));
        }
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
}

void QuickNamingPanel::applyColours()
{
    QFont titleFont = m_title->font();
    titleFont.setWeight(Theme::weight(QFont::DemiBold));
    m_title->setFont(titleFont);
    setInk(m_title, Theme::ink(0.9));
    setInk(m_targetLabel, Theme::ink(0.55));
    setInk(m_current, Theme::ink(0.55));
    for (QLabel* e : m_examples) {
        setInk(e, Theme::ink(0.75));
    }
    for (QLabel* m : m_meanings) {
        setInk(m, Theme::ink(0.5));
    }
    setInk(m_footer, Theme::ink(0.5));

    QPalette entry = m_entry->palette();
    entry.setColor(QPalette::Base, Qt::transparent);
    entry.setColor(QPalette::Text, Theme::ink(0.95));
    entry.setColor(QPalette::PlaceholderText, Theme::ink(kPlaceholderOpacity));
    m_entry->setPalette(entry);
    showResult(); // the hint and the error take their colours when made
}

void QuickNamingPanel::placeCard()
{
    m_card->setFixedHeight(m_card->sizeHint().height()); // the width is fixed, the rows give the height
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

void QuickNamingPanel::submit()
{
    const std::optional<QuickNaming> parsed = QuickNaming::parse(m_entry->text());
    if (!parsed || !m_session) {
        return; // the error stays on show; an empty entry is refused too
    }
    m_session->applyQuickNaming(*parsed);
    closePanel();
}

void QuickNamingPanel::closePanel()
{
    if (m_session) {
        m_session->setShowQuickNaming(false); // hides the panel
    }
    // On the next turn no field of the window keeps the keyboard, so the camera area's keys work again;
    // unless the panel has shown again in between (Return and N pressed together): that showing's entry
    // keeps the keyboard it was given.
    QPointer<QWidget> window = this->window();
    QPointer<QuickNamingPanel> panel = this;
    const quint64 closed = m_showing;
    QTimer::singleShot(0, window, [window, panel, closed] {
        if (panel && (panel->m_showing != closed || panel->isVisible())) {
            return;
        }
        if (window && window->focusWidget()) {
            window->focusWidget()->clearFocus();
        }
    });
}

bool QuickNamingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == m_entry
               && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // Esc, Return and Enter are the entry's alone: no window shortcut takes them first, and a line
        // edit would pass Return on to the window after handling it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) {
            return QWidget::eventFilter(watched, event);
        }
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            if (key == Qt::Key_Escape) {
                closePanel();
            } else {
                submit();
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QuickNamingPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), black(kBackdropOpacity));
}

void QuickNamingPanel::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // nothing behind the backdrop gets the click
    if (event->button() == Qt::LeftButton) {
        new SecondClickCatcher(*event, this); // nor the second click of a double click
    }
    closePanel();
}

void QuickNamingPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void QuickNamingPanel::wheelEvent(QWheelEvent* event)
{
    event->accept(); // no naming field behind the backdrop steps
}

void QuickNamingPanel::resizeEvent(QResizeEvent*)
{
    placeCard();
}

void QuickNamingPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange) {
        applyColours(); // light and dark are application palettes
    }
    QWidget::changeEvent(event);
}

bool QuickNamingPanel::focusNextPrevChild(bool)
{
    return true; // Tab keeps the keyboard in the entry
}
