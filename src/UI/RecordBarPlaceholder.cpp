// The empty record bar.
#include "UI/RecordBarPlaceholder.h"

#include "UI/Theme.h"

#include <QPainter>

// Paints a strip of fixed height, stretched to the width its layout gives, in the theme's bar
// colour.
RecordBarPlaceholder::RecordBarPlaceholder(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RecordBarPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bar());
}
