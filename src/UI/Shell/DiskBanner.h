// The low-disk banner at the top of the camera area: the warning text beside a drive symbol in a red
// capsule. Clicks pass through to the tiles below.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class DiskBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFontPixels = 12;
    static constexpr int kPaddingX = 12;
    static constexpr int kPaddingY = 6;
    static constexpr int kIconSize = 14;
    static constexpr int kIconSpacing = 6;
    static const QColor kFillColor; // red at 0.9

    explicit DiskBanner(QWidget* parent = nullptr);

    // The warning, or none: the banner shows exactly while it has a text.
    void setWarning(const std::optional<QString>& warning);
    QString text() const { return m_text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont bannerFont() const;

    QString m_text;
};
