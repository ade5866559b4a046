// The help window's table and layout.
#include "UI/Shell/HelpView.h"

#include "UI/Shell/MainWindow.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Lays out a fixed table of keys and descriptions as one page of labels and puts that page in a
// scroll area filling the window. The constructor walks the table once, building a two-column grid
// per section, and then sizes the window from the finished page. The fit is computed again at each
// showing, since the screen may differ by then. Labels in the dimmed colour are kept in a list, so
// that a palette change can recolour them without rebuilding the page.
const QString HelpView::kTitle = QStringLiteral("Takekeeper 도움말");
const QString HelpView::kFooter = QStringLiteral("N · 1~4 · 0 은 글자 입력 칸 밖에서 눌러야 동작합니다.");
const QString HelpView::kDriverSupportPage = QStringLiteral("www.blackmagicdesign.com/kr/support");

const QList<HelpView::Section>& HelpView::sections()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The constructor takes its blocks and rows from here, so a new entry needs no change
    // to the layout code.
    static const QList<Section> table = {
        {QStringLiteral("녹화"),
         {
             {QStringLiteral("Ctrl+R"), QStringLiteral("보이는 카메라 전체 녹화 시작 / 정지")},
             {QStringLiteral("Ctrl+1 ~ Ctrl+4"), QStringLiteral("카메라 하나만 녹화 (하단 STBY 버튼과 같음)")},
             {QStringLiteral("자동녹화"), QStringLiteral("켜 두면 카메라의 REC 신호에 맞춰 자동 녹화")},
             {QStringLiteral("Ⓐ"), QStringLiteral("카메라별 자동녹화 켜기 / 끄기")},
             {QStringLiteral("Ctrl+⌫"), QStringLiteral("마지막 테이크를 휴지통으로 (번호도 되돌림)")},
             {QStringLiteral("테이크 창"), QStringLiteral("녹화가 끝나면 위에 떠서 유지 · 번호 변경 · 삭제")},
             {QStringLiteral("Ctrl+I"), QStringLiteral("최근 파일 창 다시 열기")},
         }},
        {QStringLiteral("네이밍"),
         {
             {QStringLiteral("N  또는  Ctrl+K"), QStringLiteral("빠른 입력 — 37 14 = 씬 37 · 컷 14")},
             {QStringLiteral("Ctrl+→  Ctrl+←"), QStringLiteral("다음 / 이전 컷")},
             {QStringLiteral("Ctrl+↑  Ctrl+↓"), QStringLiteral("다음 / 이전 씬 (컷은 1로)")},
             {QStringLiteral("테이크"), QStringLiteral("녹화할 때마다 자동으로 +1")},
             {QStringLiteral("전체"), QStringLiteral("켜면 SE·EP·S·C를 모든 카메라에 같이 적용")},
             {QStringLiteral("Ⓣ · fps"), QStringLiteral("파일명에 TEST / fps 붙이기")},
         }},
        {QStringLiteral("화면"),
         {
             {QStringLiteral("1 ~ 4"), QStringLiteral("카메라 하나를 크게 보기")},
             {QStringLiteral("0  또는  Esc"), QStringLiteral("전체 화면으로 돌아가기")},
             {QStringLiteral("더블클릭"), QStringLiteral("크게 보기 / 돌아가기")},
             {QStringLiteral("드래그"), QStringLiteral("카메라 위치 바꾸기 (하단 이름 줄을 끌기)")},
         }},
        {QStringLiteral("파일"),
         {
             {QStringLiteral("폴더 변경"), QStringLiteral("녹화 파일이 저장될 폴더 선택")},
             {QStringLiteral("파일 관리자"), QStringLiteral("저장 폴더 열기")},
             {QStringLiteral("⚙"), QStringLiteral("네이밍 형식 · 자릿수 설정")},
             {QStringLiteral("Ctrl+,"), QStringLiteral("전체 설정 — 화면 모드 · 저장 폴더 · 코덱 · 연결")},
             {QStringLiteral("녹화 안전"), QStringLiteral("Ctrl+, ▸ 일반 — 잠자기 방지 · 종료 확인 · 저장 공간 경고")},
             {QStringLiteral("녹화 흐름"), QStringLiteral("Ctrl+, ▸ 녹화 — 소리 · 테이크 창 · 짧은 테이크 · 날짜별 폴더")},
         }},
        {QStringLiteral("설치"),
         {
             {QStringLiteral("필수 드라이버"),
              QStringLiteral("Blackmagic Desktop Video — ") + kDriverSupportPage +
                  QStringLiteral(" 검색창에 \"Desktop Video\"")},
             {QStringLiteral("설치 후"), QStringLiteral("Secure Boot 사용 시 드라이버 키 등록(MOK) 허용 → 컴퓨터를 재시동")},
         }},
        {QStringLiteral("문의"),
         {
             {QStringLiteral("Contact"), QStringLiteral("Help ▸ Contact Developer… — 홈페이지 문의하기로 이동")},
         }},
    };
    return table;
}

namespace {

// The parent only lends its font; the label has no owner until a layout places it in a widget.
// Plain text keeps Qt from taking a description for rich text.
QLabel* label(const QString& text, int pixels, QFont::Weight weight, const QWidget* parent)
{
    auto* l = new QLabel(text);
    QFont font = parent->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A key of the left column. Its symbols (arrows, ⌫, ⚙, Ⓐ, Ⓣ) are drawn from a font that has them, as tall
// as the column's capitals: the monospaced font draws them at half that.
class KeyLabel : public QLabel {
public:
    KeyLabel(const QString& text, const QFont& font) : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
    }

    // The range holds the arrows, ⌫ (U+232B), Ⓐ (U+24B6) and ⚙ (U+2699). Latin letters, digits and
    // Hangul lie outside it and stay in the key font.
    static bool isSymbol(char32_t c) { return c >= 0x2190 && c <= 0x2BFF; }

    // The font the symbol c is drawn with.
    QFont symbolFont(char32_t c) const
    {
        // Starts from the key font's own size and only ever enlarges. The key font must be sized
        // in pixels, because pixelSize() returns -1 for one sized in points.
        QFont symbol = font();
        symbol.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("NanumGothic")});
        const QString glyph = QString::fromUcs4(&c, 1);
        const qreal drawn = QFontMetricsF(symbol).tightBoundingRect(glyph).height();
        // A circled letter or the gear reads as a badge a little taller than the capitals beside it.
        const bool badge = (c >= 0x2460 && c <= 0x24FF) || (c >= 0x2600 && c <= 0x26FF);
        // With 9 px capitals an arrow aims at 9.9 px: if it is drawn 6 px high, the factor is 1.65
        // and a 12 px font becomes 20 px. The factor stops at 2, and a glyph without ink (height
        // 0) keeps its size, which also avoids dividing by zero.
        const qreal capitals = QFontMetricsF(font()).capHeight() * (badge ? 1.4 : 1.1);
        if (drawn > 0 && drawn < capitals) {
            symbol.setPixelSize(int(std::lround(symbol.pixelSize() * std::min(2.0, capitals / drawn))));
        }
        return symbol;
    }

protected:
    // Replaces QLabel's own painting: the text is one line from the left edge, centred vertically,
    // alternating between runs in the key font and single symbols in theirs. All of them share one
    // baseline and one running x.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QFontMetricsF metrics(font());
        const QRectF room = contentsRect();
        const qreal baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
        qreal x = room.left();
        QString run;
        // Draws the text collected so far and moves x past it. It sets the key font each time
        // because a symbol leaves its own font on the painter; an empty run draws nothing and
        // moves nothing.
        auto flush = [&] {
            painter.setFont(font());
            painter.drawText(QPointF(x, baseline), run);
            x += metrics.horizontalAdvance(run);
            run.clear();
        };
        // Goes by whole code points, so a character outside the 16-bit range is not split into two
        // halves. "Ctrl+→" gives the run "Ctrl+", then the arrow, then an empty last run.
        for (const char32_t c : text().toUcs4()) {
            if (!isSymbol(c)) {
                run += QString::fromUcs4(&c, 1);
                continue;
            }
            flush();
            const QFont symbol = symbolFont(c);
            const QString glyph = QString::fromUcs4(&c, 1);
            const QFontMetricsF symbolMetrics(symbol);
            // Centred on the capitals' middle.
            const QRectF ink = symbolMetrics.tightBoundingRect(glyph);
            // The ink rectangle is relative to the baseline, with negative values above it. For
            // baseline 12, capitals of 9 and ink from -10 to 2, y is 12 - 4.5 + 4 = 11.5, which
            // puts the ink's middle at 7.5, the same as the capitals'.
            const qreal y = baseline - metrics.capHeight() / 2 - (ink.top() + ink.height() / 2);
            painter.setFont(symbol);
            painter.drawText(QPointF(x, y), glyph);
            x += symbolMetrics.horizontalAdvance(glyph);
        }
        // Text after the last symbol, or a key without symbols, is still waiting in the run here.
        flush();
    }
};

} // namespace

HelpView::HelpView(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(kTitle);
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);
    // The page takes the size of its text; the window shows all of it where the screen is high enough
    // and scrolls it where not.
    column->setSizeConstraint(QLayout::SetFixedSize);

    column->addWidget(label(kTitle, 17, QFont::Medium, this));

    QFont keyFont = font();
    keyFont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("NanumGothicCoding"),
                         QStringLiteral("NanumGothic")});
    keyFont.setPixelSize(12);
    keyFont.setWeight(QFont::Medium);

    // 440 - 44 - 110 - 12 leaves 274 px. The final 12 is the grid's horizontal spacing set below;
    // the two must change together, or the page is no longer kWidth wide.
    const int descriptionWidth = kWidth - 2 * kMargin - kKeyWidth - 12;
    for (const Section& section : sections()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(5);
        m_secondary.append(label(section.title, 12, QFont::Medium, this));
        block->addWidget(m_secondary.last());
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(5);
        for (int i = 0; i < section.rows.size(); ++i) {
            auto* key = new KeyLabel(section.rows[i].key, keyFont);
            key->setFixedWidth(kKeyWidth);
            auto* description = label(section.rows[i].description, 12, QFont::Normal, this);
            description->setWordWrap(true);
            description->setFixedWidth(descriptionWidth);
            // Top alignment keeps the key beside the first line of a description that wraps.
            grid->addWidget(key, i, 0, Qt::AlignTop | Qt::AlignLeft);
            grid->addWidget(description, i, 1, Qt::AlignTop | Qt::AlignLeft);
        }
        block->addLayout(grid);
        column->addLayout(block);
    }
    m_secondary.append(label(kFooter, 11, QFont::Normal, this));
    column->addWidget(m_secondary.last());
    paintSecondary();

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the page. The page's layout has to be in place before
    // this call.
    m_scroll->setWidget(m_content);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(m_scroll);
    // A first size, so that a caller can position the window before showing it. It needs both
    // m_content and m_scroll.
    fitTo(screen()->availableGeometry());
}

bool HelpView::scrolls() const
{
    return height() < m_content->height();
}

void HelpView::fitTo(const QRect& available)
{
    // Brings the page to the size of its text first, since everything below is derived from that
    // size.
    m_content->adjustSize();
    const QSize page = m_content->size();
    const int room = std::max(kMinimumHeight, available.height() - MainWindow::kFrameAllowance.height());
    const bool tall = page.height() > room;
    // The page keeps its width; a scroll bar, where needed, is added beside it.
    const int bar = tall ? m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll) : 0;
    setFixedSize(page.width() + bar, tall ? room : page.height());
}

void HelpView::paintSecondary()
{
    // The window's own text colour, dimmed: it follows the appearance whenever that changes.
    QColor colour = palette().color(QPalette::WindowText);
    // The colour comes from the window's palette and not from the labels', so repeated calls do
    // not dim it further: a second pass over its own result would give about 0.30 instead of 0.55.
    colour.setAlphaF(0.55f);
    for (QLabel* l : std::as_const(m_secondary)) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        // A colour set on a label no longer follows its parent's palette, which is why
        // changeEvent() has to run this again.
        l->setPalette(p);
    }
}

void HelpView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        paintSecondary();
    }
    QWidget::changeEvent(event);
}

void HelpView::showEvent(QShowEvent* event)
{
    // The constructor measured whichever screen it was given then; by now the window may have been
    // moved to another one.
    fitTo(screen()->availableGeometry());
    QWidget::showEvent(event);
}
