// The help window: a fixed one-page quick reference of the keys and controls in six sections, 440 px wide
// and as high as its text needs.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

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
    static const QString kTitle;   // "Takekeeper 도움말": the heading and the window's title
    static const QString kFooter;
    static const QString kDriverSupportPage; // the capture-card vendor's Korean support page, without scheme

    // The fixed table, in display order.
    static const QList<Section>& sections();

    // A window of its own (the main window keeps one and raises it when asked again).
    explicit HelpView(QWidget* parent = nullptr);
};
