// The camera tab: connection rows and diagnostics.
#include "UI/Settings/CameraSettingsTab.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Common/SettingsControls.h"
#include "UI/Settings/SecondaryText.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

// Builds one row for each input that can switch between SDI and HDMI, and below them the
// diagnostics with their copy button. Session signals drive it: a change of channels rebuilds the
// rows, a change of diagnostics goes only to that section. A row holds its channel weakly, sends
// the chosen connection to it and redraws itself from the channel's signals, so the channel's
// state decides what is shown and not the click. The session is kept by reference and must outlive
// the tab.
const QString CameraSettingsTab::kNoDevice = QStringLiteral("연결된 캡처 장비가 없습니다.");
const QString CameraSettingsTab::kNoSwitchable = QStringLiteral("SDI / HDMI를 바꿀 수 있는 장비가 없습니다.");

namespace {
const QString kConnectionTitle = QStringLiteral("입력 연결 방식");
const QString kDiagnosticsTitle = QStringLiteral("진단");
const QString kHint = QStringLiteral("문제가 있으면 복사해서 보내 주세요.");
const QString kCopy = QStringLiteral("진단 정보 복사");
const QString kCopied = QStringLiteral("복사했습니다 ✓");
const QColor kGreen(40, 205, 65);
const QColor kRed(255, 59, 48);
constexpr int kDotSize = 6;
constexpr int kPickerWidth = 110;

// Text that wraps at word boundaries, and inside a word too long for a line: a name without spaces never
// widens its column.
class WrappingLabel : public QLabel {
public:
    // Word wrap also makes QLabel's size policy height-for-width, so layouts ask heightForWidth
    // for the height at the width they give.
    WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }
    QSize minimumSizeHint() const override
    {
        // Four wide letters and one line are the least size, whatever the text; this lets a layout
        // squeeze the label below the length of its longest word.
        return {fontMetrics().horizontalAdvance(QStringLiteral("WWWW")), fontMetrics().height()};
    }
    QSize sizeHint() const override
    {
        // The preferred width holds the text on one line; the extra pixel keeps rounding from
        // wrapping its end.
        const int width = fontMetrics().horizontalAdvance(text()) + 1;
        return {width, heightForWidth(width)};
    }
    int heightForWidth(int width) const override
    {
        QTextLayout layout;
        return lay(layout, width);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QTextLayout layout;
        // Measuring and painting share lay(), so the lines break at the same places in both and
        // the reserved height fits what is drawn.
        lay(layout, contentsRect().width());
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        layout.draw(&painter, contentsRect().topLeft());
    }

private:
    // Breaks the label's text into lines of the given width, stacks them from y = 0 and returns
    // the total height, rounded up so that the last line is not cut. The caller owns the layout
    // and can draw it afterwards.
    int lay(QTextLayout& layout, int width) const
    {
        layout.setText(text());
        layout.setFont(font());
        // Only the horizontal alignment is used; the text starts at the top of the label in any
        // case.
        QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the height is read, since setting it decides which
            // characters the line takes. A width of 0 or less counts as 1, which still places at
            // least one character on a line.
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return int(std::ceil(y));
    }
};

// A pixelSize of 0 leaves the label's font as it is.
void secondary(QLabel* label, int pixelSize = 0)
{
    followSecondaryText(label);
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
}
} // namespace

// ---- ConnectionRow ----

ConnectionRow::ConnectionRow(const std::shared_ptr<CaptureChannel>& channel, QWidget* parent)
    : QWidget(parent), m_channel(channel), m_channelObject(channel.get())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kDotSize + 10, 2, 0, 2); // the dot is painted in the left margin
    layout->setSpacing(10);
    m_name = new QLabel(this);
    // The device's name (on one line, cut short in the middle) and a failure (wrapped) in a column beside
    // the camera name; the picker keeps its place at the trailing side however long they are.
    m_device = new ElidedLabel(this);
    secondary(m_device, 11);
    m_failure = new WrappingLabel(QString(), this);
    secondary(m_failure, 11);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_device);
    texts->addWidget(m_failure);
    m_picker = new SegmentedPicker({QStringLiteral("SDI"), QStringLiteral("HDMI")}, this);
    m_picker->setFixedWidth(kPickerWidth);
    layout->addWidget(m_name);
    layout->addLayout(texts, 1);
    layout->addWidget(m_picker);

    connect(m_picker, &SegmentedPicker::activated, this, [this](int index) {
        const auto target = index == 1 ? DLInputConnection::HDMI : DLInputConnection::SDI;
        if (auto c = m_channel.lock()) {
            // Set before the switch is asked for, so that a refresh set off by the channel during
            // the call already counts a status text as the switch's failure. Choosing the
            // connection already in force leaves it false.
            m_switching = target != c->connection();
            c->switchConnection(target);
        }
        // The picker shows the connection in force until the input has started on the new one.
        refresh();
    });
    // The list has a single element type, so a signal added here must have the same signature as
    // the others.
    for (auto signal : {&CaptureChannel::hasSignalChanged, &CaptureChannel::cameraNameChanged,
                        &CaptureChannel::connectionChanged, &CaptureChannel::statusTextChanged}) {
        connect(channel.get(), signal, this, &ConnectionRow::refresh);
    }
    refresh();
}

// The index counts from 0: an empty name with index 0 gives "CAM 1", the name "B" gives "CAM B".
QString ConnectionRow::cameraLabel(const QString& cameraName, int index)
{
    return QStringLiteral("CAM ") + (cameraName.isEmpty() ? QString::number(index + 1) : cameraName);
}

QString ConnectionRow::nameText() const
{
    return m_name->text();
}

QString ConnectionRow::deviceText() const
{
    // isHidden() tells only whether the label itself was hidden, so the text is also returned
    // while the window has not been shown yet.
    return m_device->isVisible() || !m_device->isHidden() ? m_device->text() : QString();
}

// Copies the channel's present state into the widgets. With the channel gone it returns early and
// the row keeps its last texts.
void ConnectionRow::refresh()
{
    const auto c = m_channel.lock();
    if (!c) {
        return;
    }
    m_name->setText(cameraLabel(c->cameraName(), c->index));
    const QString display = c->deviceName();
    m_device->setText(display.isEmpty() ? QString() : QStringLiteral("· ") + display);
    m_device->setToolTip(display);
    m_device->setHidden(display.isEmpty());
    // The same mapping as in the picker's handler: index 1 is HDMI, and whatever else is in force
    // shows as index 0.
    m_picker->setCurrentIndex(c->connection() == DLInputConnection::HDMI ? 1 : 0);
    if (m_switching && !c->statusText().isEmpty()) {
        // A switch that failed leaves the old connection; the channel's status says why.
        m_failure->setText(c->statusText());
    }
    // This comes after the failure text is set, so a signal wins: it ends the switch and clears
    // the message. Without a signal the message stays, even when the status text becomes empty
    // again.
    if (c->hasSignal()) {
        m_switching = false;
        m_failure->clear();
    }
    m_failure->setHidden(m_failure->text().isEmpty());
    // The dot is painted by the row itself and not by a child widget, so a changed signal needs a
    // repaint of the row.
    update();
}

void ConnectionRow::paintEvent(QPaintEvent*)
{
    const auto c = m_channel.lock();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dot = secondaryText(this);
    // Without a signal, or with the channel gone, the dot is the secondary text colour at 40 %
    // opacity.
    dot.setAlphaF(0.4f);
    if (c && c->hasSignal()) {
        dot = kGreen;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    // Centres the dot on the camera name rather than on the row, which grows when a failure text
    // wraps. A name centred at y = 12 puts the top of the dot at 12 - 3 = 9.
    const int y = m_name->geometry().center().y() - kDotSize / 2;
    painter.drawEllipse(QRect(2, y, kDotSize, kDotSize));
}

// ---- DiagnosticsSection ----

DiagnosticsSection::DiagnosticsSection(const DeviceDiagnostics& diagnostics, QWidget* parent)
    : QGroupBox(kDiagnosticsTitle, parent), m_diagnostics(diagnostics)
{
    auto* layout = new QVBoxLayout(this);
    // The checklist has a layout of its own above the hint and the button, so rebuild() can
    // replace it without disturbing them.
    m_rows = new QVBoxLayout;
    layout->addLayout(m_rows);
    auto* bottom = new QHBoxLayout;
    auto* hint = new QLabel(kHint, this);
    secondary(hint, 11);
    hint->setWordWrap(true);
    m_copy = new QPushButton(kCopy, this);
    // Inside a dialog a push button is auto-default, and Enter could then copy the report.
    m_copy->setAutoDefault(false);
    bottom->addWidget(hint, 1);
    bottom->addWidget(m_copy, 0, Qt::AlignVCenter);
    layout->addLayout(bottom);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // The report is made at the click from the stored diagnostics, the same ones the checklist
        // was built from.
        QApplication::clipboard()->setText(m_diagnostics.report());
        m_copied = true;
        m_copy->setText(kCopied);
    });
    rebuild();
}

void DiagnosticsSection::setDiagnostics(const DeviceDiagnostics& diagnostics)
{
    // Stored before rebuild(), which reads the member.
    m_diagnostics = diagnostics;
    rebuild();
}

QStringList DiagnosticsSection::rejectedLines() const
{
    QStringList lines;
    for (const auto& r : m_diagnostics.rejected) {
        lines.append(QStringLiteral("사용 불가 — ") + r.name + QStringLiteral(": ") + r.reason);
    }
    return lines;
}

// Makes the whole checklist anew under one container widget. Deleting the old container takes its
// labels and layouts with it and removes it from m_rows; on the first call it is null and the
// delete does nothing.
void DiagnosticsSection::rebuild()
{
    delete m_content;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    for (const DeviceDiagnostics::Step& step : m_diagnostics.steps()) {
        auto* row = new QHBoxLayout;
        auto* mark = new QLabel(step.ok ? QStringLiteral("✔") : QStringLiteral("✖"), m_content);
        QPalette palette = mark->palette();
        // WindowText is the role a QLabel draws its text with, so this colours the mark alone.
        palette.setColor(QPalette::WindowText, step.ok ? kGreen : kRed);
        mark->setPalette(palette);
        auto* title = new QLabel(step.title, m_content);
        // The detail (every device's name, joined) wraps, its lines at the trailing edge.
        auto* detail = new WrappingLabel(step.detail, m_content);
        detail->setAlignment(Qt::AlignRight | Qt::AlignTop);
        secondary(detail);
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(title, 0, Qt::AlignTop);
        row->addSpacing(12);
        row->addWidget(detail, 1);
        column->addLayout(row);
    }
    for (const QString& line : rejectedLines()) {
        auto* label = new WrappingLabel(line, m_content);
        secondary(label, 11);
        column->addWidget(label);
    }
    m_rows->addWidget(m_content);
}

// ---- CameraSettingsTab ----

CameraSettingsTab::CameraSettingsTab(CaptureSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    // Keeps the tab at least as large as its contents need, so that a smaller window cannot squash
    // the rows.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* connections = new QGroupBox(kConnectionTitle, this);
    m_rowsLayout = new QVBoxLayout(connections);
    m_empty = new QLabel(connections);
    secondary(m_empty);
    m_rowsLayout->addWidget(m_empty);
    layout->addWidget(connections);
    m_diagnostics = new DiagnosticsSection(session.diagnostics(), this);
    layout->addWidget(m_diagnostics);
    layout->addStretch(1);

    connect(&m_session, &CaptureSession::channelsChanged, this, &CameraSettingsTab::rebuild);
    connect(&m_session, &CaptureSession::diagnosticsChanged, this,
            [this] { m_diagnostics->setDiagnostics(m_session.diagnostics()); });
    // Runs last because it needs the rows' layout and the empty-state label.
    rebuild();
}

QList<std::shared_ptr<CaptureChannel>> CameraSettingsTab::switchableChannels() const
{
    QList<std::shared_ptr<CaptureChannel>> out;
    for (const auto& c : m_session.channels()) {
        if (c->supportsSDI() && c->supportsHDMI()) {
            out.append(c);
        }
    }
    return out;
}

QString CameraSettingsTab::emptyText() const
{
    return m_empty->isHidden() ? QString() : m_empty->text();
}

// Deletes the rows at once and makes new ones, so pointers taken from rows() earlier are no longer
// valid. The empty-state label stays in the layout throughout and is only hidden.
void CameraSettingsTab::rebuild()
{
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    const auto channels = switchableChannels();
    for (const auto& c : channels) {
        // Made without a parent; adding it to the layout gives it to the group box.
        auto* row = new ConnectionRow(c);
        m_rowsLayout->addWidget(row);
        m_rowWidgets.append(row);
    }
    // Tells no device at all from devices without a choice: no channels give kNoDevice, two
    // channels with SDI alone give kNoSwitchable. With rows present the text is set too but
    // hidden.
    m_empty->setText(m_session.channels().isEmpty() ? kNoDevice : kNoSwitchable);
    m_empty->setHidden(!channels.isEmpty());
}
