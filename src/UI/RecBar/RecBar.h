// The record bar along the bottom of the main window: the naming group for all cameras on the left, the
// auto-record chip and the round REC/STBY button in the middle, and on the right the camera menu, the two
// folder buttons and the gear that opens the naming-format popover.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class CaptureSession;
class ChipButton;
class GlyphButton;
class QAction;
class QMenu;
class RecBarNamingGroup;
class RecButton;

class RecBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kWideWidth = 1110;
    static constexpr int kCentreBoxWidth = 76;

    // recordAll: the window's one record-all action (its key, Ctrl+R, belongs to the menu). Without one the
    // bar makes its own.
    RecBar(CaptureSession* session, QAction* recordAll, QWidget* parent = nullptr);
    ~RecBar() override;

    // The texts beside the folder icons and the naming labels show from 1110 pixels on.
    bool isWide() const { return width() >= kWideWidth; }
    // The camera menu's label: "—" without cameras, else shown/all.
    static QString cameraCount(int shown, int all);
    QString cameraCountText() const;
    // "CAM " and the camera name, or the channel's index + 1 when it has none.
    static QString camLabel(const QString& cameraName, int index);

    // The content of the gear's popover (the naming-format editor); empty until one is installed.
    void setSettingsViewFactory(std::function<QWidget*(QWidget* parent)> factory);
    bool isSettingsShown() const;
    void setSettingsShown(bool shown);

    // Ends the editing of a naming field: no widget of the window keeps the keyboard focus.
    void clearFocus();

    RecBarNamingGroup* namingGroup() const { return m_naming; }
    RecButton* recButton() const { return m_recButton; }
    // The camera menu as it would open now (built fresh each time).
    QMenu* buildCameraMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutContent();
    void placeRecButton();
    void followWidth();
    void openCameraMenu();

    QPointer<CaptureSession> m_session;
    RecBarNamingGroup* m_naming = nullptr;
    QWidget* m_left = nullptr;
    ChipButton* m_autoChip = nullptr;
    RecButton* m_recButton = nullptr; // on the bar's parent, so the circle rises above the bar
    QWidget* m_right = nullptr;
    GlyphButton* m_cameraMenu = nullptr;
    GlyphButton* m_changeFolder = nullptr;
    GlyphButton* m_openFolder = nullptr;
    GlyphButton* m_gear = nullptr;
    QPointer<QWidget> m_popover;
    std::function<QWidget*(QWidget*)> m_settingsFactory;
    QAction* m_recordAll = nullptr;
};
