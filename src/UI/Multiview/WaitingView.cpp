// The waiting screen: logo, message, diagnosis with its copy button, driver hint.
#include "UI/Multiview/WaitingView.h"

#include "UI/Common/TileFont.h"
#include "UI/Multiview/TakekeeperLogo.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// Builds a black, vertically centred column once and afterwards only changes texts and shows or
// hides blocks. Each setState() stores the message and diagnostics, has blocksFor() choose the
// visible blocks and breaks the diagnosis into lines with wrappedLines(), which a small widget
// then paints. The copy button reads the stored diagnostics when clicked, so the report belongs to
// the latest setState() call.
const QString WaitingView::kCopyTitle = QStringLiteral("진단 정보 복사");
const QString WaitingView::kCopiedTitle = QStringLiteral("복사했습니다 ✓");
const QString WaitingView::kDriverHint =
    QStringLiteral("Blackmagic Desktop Video 드라이버가 설치되어 있지 않습니다.\n"
                   "드라이버 패키지를 설치하고 컴퓨터를 재시동한 뒤\n"
                   "앱을 다시 실행하세요.");
const QString WaitingView::kDownloadHint =
    QStringLiteral("다운로드: Blackmagic 지원 페이지 검색창에 \"Desktop Video\" 입력");
const QString WaitingView::kSupportUrl = QStringLiteral("https://www.blackmagicdesign.com/kr/support/");
const QString WaitingView::kSupportTitle = QStringLiteral("blackmagicdesign.com/kr/support");

namespace {

const QString kCopyTooltip = QStringLiteral("장비 인식 상태를 복사합니다. 카카오톡·메일에 붙여 넣어 보내 주세요.");
constexpr int kLogoGap = 60;
constexpr int kProblemWidth = 520;

QColor accent() { return TakekeeperLogo::accent(); }

// Colour channels go out as whole numbers from 0 to 255 and alpha as a fraction: opaque white
// becomes rgba(255,255,255,1). Used for style sheets and for the link's inline style.
QString css(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF());
}

// The painted logo at the waiting screen's size.
class LogoView : public QWidget {
public:
    explicit LogoView(QWidget* parent) : QWidget(parent)
    {
        // toSize() rounds to the nearest pixel and may round down; the extra 4 by 2 pixels leave
        // room for that.
        setFixedSize(m_logo.size().toSize() + QSize(4, 2));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_logo.paint(painter, width() / 2.0, 0);
    }

private:
    TakekeeperLogo m_logo;
};

// Lines of text, each centred, the widget as wide as the widest and as tall as all of them.
class CentredLines : public QWidget {
public:
    CentredLines(const QFont& font, const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour)
    {
        setFont(font);
    }
    void setLines(const QStringList& lines)
    {
        m_lines = lines;
        const QFontMetrics metrics(font());
        int width = 1;
        for (const QString& line : lines) {
            width = std::max(width, metrics.horizontalAdvance(line) + 2);
        }
        // One pixel is spare above and below the lines. Three lines at a spacing of 15 give a
        // height of 47, with rows starting at 1, 16 and 31 in paintEvent(); both places must use
        // the same font and spacing. An empty list leaves a widget 1 by 2 pixels in size.
        setFixedSize(width, std::max(1, int(lines.size()) * metrics.lineSpacing() + 2));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_colour);
        const int step = QFontMetrics(font()).lineSpacing();
        for (int i = 0; i < m_lines.size(); ++i) {
            painter.drawText(QRect(0, 1 + i * step, width(), step), Qt::AlignHCenter | Qt::AlignVCenter, m_lines[i]);
        }
    }

private:
    QColor m_colour;
    QStringList m_lines;
};

QLabel* label(const QString& text, qreal size, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(TileFont::make(size, weight));
    l->setAlignment(Qt::AlignHCenter);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
    return l;
}

} // namespace

WaitingView::Blocks WaitingView::blocksFor(const QString& message, const DeviceDiagnostics& diagnostics,
                                           bool driverInstalled)
{
    Blocks blocks;
    blocks.message = !message.isEmpty();
    // Diagnostics that name a problem stay hidden while there is no message.
    blocks.problem = blocks.message && diagnostics.problem().has_value();
    blocks.driverHint = !driverInstalled;
    return blocks;
}

// An empty function is replaced by the DeviceDiagnostics check, so m_driverInstalled can be called
// without a test. A function passed in must be ready at once, because the constructor already
// calls it through setState().
WaitingView::WaitingView(QWidget* parent, std::function<bool()> driverInstalled)
    : QWidget(parent),
      m_driverInstalled(driverInstalled ? std::move(driverInstalled) : [] { return DeviceDiagnostics::driverInstalled(); })
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Without this a plain QWidget would not paint its palette's window colour, and the black
    // would be missing.
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the column
    // centred whichever blocks show.
    column->addStretch(1);
    column->addWidget(new LogoView(this), 0, Qt::AlignHCenter);
    column->addSpacing(kLogoGap);

    // The message takes the area's width and wraps, its lines centred, so a long one never widens the window.
    m_messageLabel = label({}, 13, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.45f), this);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_messageLabel);

    m_problemBlock = new QWidget(this);
    auto* problem = new QVBoxLayout(m_problemBlock);
    // The distance to the message is a margin inside the block, not spacing in the column, so it
    // disappears together with the block.
    problem->setContentsMargins(0, 14, 0, 0);
    problem->setSpacing(10);
    m_problemText = new CentredLines(TileFont::make(12), accent(), m_problemBlock);
    problem->addWidget(m_problemText, 0, Qt::AlignHCenter);
    m_copy = new QPushButton(kCopyTitle, m_problemBlock);
    m_copy->setToolTip(kCopyTooltip);
    m_copy->setFont(TileFont::make(13));
    m_copy->setCursor(Qt::PointingHandCursor);
    // The standard push button, drawn for the black screen.
    m_copy->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(255,255,255,0.10); border: 1px solid rgba(255,255,255,0.28);"
        " border-radius: 5px; padding: 4px 14px; }"
        "QPushButton:hover { background: rgba(255,255,255,0.16); }"
        "QPushButton:pressed { background: rgba(255,255,255,0.24); }"));
    connect(m_copy, &QPushButton::clicked, this, &WaitingView::copyReport);
    problem->addWidget(m_copy, 0, Qt::AlignHCenter);
    column->addWidget(m_problemBlock, 0, Qt::AlignHCenter);

    m_driverBlock = new QWidget(this);
    auto* hint = new QVBoxLayout(m_driverBlock);
    hint->setContentsMargins(0, 16, 0, 0);
    hint->setSpacing(10);
    const QColor hintWhite = QColor::fromRgbF(1, 1, 1, 0.6f);
    hint->addWidget(label(kDriverHint, 12, QFont::Normal, hintWhite, m_driverBlock), 0, Qt::AlignHCenter);
    hint->addWidget(label(kDownloadHint, 12, QFont::Normal, hintWhite, m_driverBlock), 0, Qt::AlignHCenter);
    // The three-argument arg() fills all places in one pass, so a percent sign in the address or
    // title would not be taken for a placeholder.
    auto* link = label(QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                           .arg(kSupportUrl, css(accent()), kSupportTitle),
                       12, QFont::Medium, accent(), m_driverBlock);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setCursor(Qt::PointingHandCursor);
    // QLabel does not open external links by itself by default; it emits linkActivated, and this
    // handler passes the address to the desktop.
    connect(link, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    hint->addWidget(link, 0, Qt::AlignHCenter);
    column->addWidget(m_driverBlock, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Must come last, since setState() uses the widgets created above. With an empty message it
    // hides the message and problem blocks and makes the first driver check.
    setState(QString(), DeviceDiagnostics());
}

void WaitingView::setState(const QString& message, const DeviceDiagnostics& diagnostics)
{
    m_message = message;
    m_diagnostics = diagnostics;
    m_blocks = blocksFor(message, diagnostics, m_driverInstalled());
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(m_blocks.message);
    // The diagnosis wraps at 520 pixels (inside a word too wide for a line), its lines centred.
    m_problemLines = wrappedLines(diagnostics.problem().value_or(QString()), m_problemText->font(), kProblemWidth);
    // The header can hold this widget only as a QWidget, its class being local to this source; the
    // constructor assigns nothing but a CentredLines.
    static_cast<CentredLines*>(m_problemText)->setLines(m_problemLines);
    m_problemBlock->setVisible(m_blocks.problem);
    m_driverBlock->setVisible(m_blocks.driverHint);
}

QStringList WaitingView::wrappedLines(const QString& text, const QFont& font, int maxWidth)
{
    QStringList lines;
    // Line breaks in the text are kept: each paragraph is laid out separately, and an empty one
    // between two others still yields one empty line.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read and before the
            // next createLine(), because it decides where the line ends.
            line.setLineWidth(maxWidth);
            // A broken line includes the space it was broken at; trimming removes it, as it would
            // otherwise push the centred text to the left.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    // Splitting an empty text gives one empty paragraph, and so one empty line; clearing it makes
    // no text mean no lines.
    if (text.isEmpty()) {
        lines.clear();
    }
    return lines;
}

void WaitingView::copyReport()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_diagnostics.report());
    // Nothing resets this flag or the button's title, not even new diagnostics. The button still
    // works, and another click copies the report then current.
    m_copied = true;
    m_copy->setText(kCopiedTitle);
}
