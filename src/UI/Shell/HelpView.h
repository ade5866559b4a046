// The help window: a fixed one-page quick reference of the keys and controls in six sections, 440 px wide
// and as high as its text needs, or as the screen allows (then it scrolls).
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

class HelpView : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString key;
        QString description;
    };
    struct Section {
        QString title;
        QList<Row> rows;
    };

    static constexpr int kWidth = 440;
    static constexpr int kMargin = 22;
    static constexpr int kKeyWidth = 110;
    static constexpr int kMinimumHeight = 200;
    static const QString kTitle;   // "Takekeeper 도움말": the heading and the window's title
    static const QString kFooter;
    static const QString kDriverSupportPage; // the capture-card vendor's Korean support page, without scheme

    // The fixed table, in display order.
    static const QList<Section>& sections();

    // A window of its own (the main window keeps one and raises it when asked again).
    explicit HelpView(QWidget* parent = nullptr);

    // The page (its width is kWidth) and whether the window is too low to show it whole.
    QWidget* page() const { return m_content; }
    bool scrolls() const;
    // Sizes the window for a screen's available area: the page whole, or as high as fits and scrolling.
    void fitTo(const QRect& available);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The section titles and the footer in the secondary colour of the appearance in force.
    void paintSecondary();

    QList<QLabel*> m_secondary;
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
};
