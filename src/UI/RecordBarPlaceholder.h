// The place of the record bar below the camera area: an empty bar in the bar colour until the record bar
// itself is built.
#pragma once

#include <QWidget>

class RecordBarPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    explicit RecordBarPlaceholder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
