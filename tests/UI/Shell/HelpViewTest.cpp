// The help window's table and its fixed width.
#include "UI/Shell/HelpView.h"

#include "UI/Common/AppAppearance.h"
#include "UI/Shell/MainWindow.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

// Checks the help window in two ways: as a plain table read from HelpView::sections(), with no
// window made, and as a shown view whose labels are measured. The size tests show a view, hand
// fitTo() a made-up screen rectangle and then read the view's and the page's geometry. The last
// test switches the appearance through Appearance::apply(), which belongs to no single view, so it
// puts light back at its end.
TEST(HelpView, SixSectionsInOrderWithUniqueKeys)
{
    QStringList titles;
    for (const HelpView::Section& section : HelpView::sections()) {
        titles << section.title;
        // A new set for each section: a key may come again in another section, but not twice in
        // the same one.
        QSet<QString> keys;
        for (const HelpView::Row& row : section.rows) {
            EXPECT_FALSE(keys.contains(row.key)) << row.key.toStdString();
            keys.insert(row.key);
        }
    }
    EXPECT_EQ(titles, QStringList({"녹화", "네이밍", "화면", "파일", "설치", "문의"}));
    const auto& naming = HelpView::sections()[1].rows;
    EXPECT_EQ(naming[0].key, "N  또는  Ctrl+K") << "two blanks on each side";
    EXPECT_EQ(HelpView::sections()[2].rows[1].key, "0  또는  Esc");
    EXPECT_EQ(HelpView::sections()[4].rows[0].description,
              "Blackmagic Desktop Video — www.blackmagicdesign.com/kr/support 검색창에 \"Desktop Video\"");
    for (const HelpView::Section& section : HelpView::sections()) {
        for (const HelpView::Row& row : section.rows)
            EXPECT_FALSE(row.key.contains(u'⌘') || row.description.contains(u'⌘')) << row.key.toStdString();
    }
}

TEST(HelpView, FixedWidthEveryKeyFitsItsColumnAndLongTextsWrap)
{
    HelpView view;
    view.show();
    view.fitTo(QRect(0, 0, 1920, 1080));
    EXPECT_EQ(view.width(), HelpView::kWidth);
    EXPECT_EQ(view.page()->width(), HelpView::kWidth);
    EXPECT_EQ(view.windowTitle(), "Takekeeper 도움말");
    EXPECT_EQ(view.minimumSize(), view.maximumSize()) << "not resizable";

    int wrapped = 0;
    // The labels are told apart by width: exactly kKeyWidth means the key column. Another label
    // counts as wrapped when it is higher than one and a half lines: with a line height of 16 the
    // bound is 24, so one line (16) is left out and two lines (32) count.
    for (QLabel* label : view.findChildren<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        if (label->width() == HelpView::kKeyWidth) {
            EXPECT_LE(metrics.horizontalAdvance(label->text()), HelpView::kKeyWidth) << label->text().toStdString();
        } else if (label->wordWrap() && label->height() > metrics.height() * 3 / 2) {
            ++wrapped;
        }
        EXPECT_LE(label->geometry().right(), HelpView::kWidth - HelpView::kMargin) << label->text().toStdString();
    }
    EXPECT_GE(wrapped, 2) << "the long rows of 파일 and 설치 wrap";
}

TEST(HelpView, ItFitsTheScreenItOpensOnAndScrollsWhereTheScreenIsLow)
{
    HelpView view;
    view.show();
    struct Row {
        const char* name;
        QRect available;
        bool scrolls;
    };
    const Row rows[] = {
        {"1920×1080", QRect(0, 0, 1920, 1080), false},
        {"1366×768", QRect(0, 0, 1366, 768), true},
        {"1366×768 under a 27-line panel", QRect(0, 27, 1366, 741), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One view is refitted for all rows, so fitTo() must be able to replace the fixed size set
        // by the row before.
        view.fitTo(row.available);
        EXPECT_EQ(view.scrolls(), row.scrolls);
        EXPECT_EQ(view.page()->width(), HelpView::kWidth) << "the page keeps its width";
        EXPECT_GE(view.width(), HelpView::kWidth);
        EXPECT_LE(view.width(), HelpView::kWidth + 20) << "at most a scroll bar beside it";
        // The view's height leaves out the window frame, so the allowance is added before
        // comparing with the screen.
        EXPECT_LE(view.height() + MainWindow::kFrameAllowance.height(), row.available.height()) << "whole on screen";
        EXPECT_EQ(view.minimumSize(), view.maximumSize()) << "not resizable";
        if (!row.scrolls) {
            EXPECT_EQ(view.height(), view.page()->height()) << "no empty space below the page";
        }
    }
}

// Switched between light and dark while help is open, the section titles and the footer take the new
// appearance's dimmed text colour, like the rest of the window.
TEST(HelpView, SectionTitlesAndFooterFollowTheAppearance)
{
    // Starts from light, so that the loop's first step to dark is a real change.
    Appearance::apply(AppAppearance::light);
    HelpView view;
    view.show();
    auto dimmed = [&](const QString& text) {
        for (const QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == text)
                return label->palette().color(QPalette::WindowText);
        }
        // An invalid colour equals no valid one, so a missing label fails the comparison.
        return QColor();
    };
    // Goes both ways, and ends in dark because the lightness check after the loop needs it.
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light, AppAppearance::dark}) {
        Appearance::apply(appearance);
        QCoreApplication::processEvents();
        QColor expected = view.palette().color(QPalette::WindowText);
        expected.setAlphaF(0.55f);
        for (const QString& text : {HelpView::sections().first().title, HelpView::kFooter}) {
            EXPECT_EQ(dimmed(text), expected) << text.toStdString() << " " << int(appearance);
        }
    }
    EXPECT_GT(view.palette().color(QPalette::WindowText).lightness(), 128) << "dark: light text";
    Appearance::apply(AppAppearance::light);
}
