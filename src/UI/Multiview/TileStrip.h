// The band below a tile's picture: a left tab (connection pill, naming row; the tile's drag handle) and a
// right tab (trigger pill, record button) drawn as tabs whose curved sides face the middle.
#pragma once

#include <QColor>
#include <QWidget>

class QHBoxLayout;

class TileStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kMinGap = 8;

    explicit TileStrip(QWidget* parent = nullptr);

    // The tabs' content rows: items are added left to right, centred vertically, without spacing.
    QWidget* leftTab() const { return m_left; }
    QWidget* rightTab() const { return m_right; }
    QHBoxLayout* leftRow() const;
    QHBoxLayout* rightRow() const;

    // The tabs' fill: grey 0.5 at 0.05 opacity.
    static QColor stripFill();
    // Where the two tabs go in a strip of the given width, from their natural widths: the right tab keeps
    // its width; the left one gets what the right one and the 8-pixel minimum gap leave, at most its own.
    static std::pair<QRect, QRect> tabFrames(int width, int leftNatural, int rightNatural);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutTabs();

    QWidget* m_left;
    QWidget* m_right;
};
