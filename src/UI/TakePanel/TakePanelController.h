// The floating take panel: shown for the take group that the session names in takePanelGroupID, hidden
// when it names none. A utility window that stays above the application's windows, a full-screen main window
// too (on every desktop the window manager has), and takes the keyboard only while its number field is open;
// placed once near the main window's top right corner and from then on shown where the operator last had
// it, on the screen; dragging its background moves it. Closing it tells the session no panel is wanted.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <optional>

class CaptureSession;
class QWidget;
class TakePanelView;

class TakePanelController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRightInset = 20; // from the anchor's right edge to the panel's
    static constexpr int kTopInset = 44;   // from the anchor's top edge to the panel's

    // Follows session's takePanelGroupID from the next turn of the event loop on: its current value
    // first, then every assignment, also one that repeats the value. mainWindow (may be null) is the
    // window the panel floats above and is placed against. Main thread.
    TakePanelController(CaptureSession* session, QWidget* mainWindow, QObject* parent = nullptr);
    // Lets go of the panel without closing it or clearing the session's group.
    ~TakePanelController() override;

    // The panel window; null until a group is first shown.
    QWidget* panel() const { return m_panel; }
    // The panel's content; null until a group is first shown.
    TakePanelView* view() const;

    // The top-left corner that puts a panel of size's top-right corner kRightInset left of anchor's right
    // edge and kTopInset below its top edge. Both are the windows' contents, without their frames.
    static QPoint placement(const QRect& anchor, const QSize& size);
    // Where a window whose frame is frame goes to lie wholly on available (as far as it fits): the frame's
    // top-left corner moved the least distance.
    static QPoint onScreen(const QRect& frame, const QRect& available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void groupIDAssigned();
    void show();
    QWidget* makePanel();
    void place(QWidget* panel);
    // The panel takes the size its content asks for now, laid out.
    void fitToContent();
    // The panel moves the least distance that puts it wholly on its screen, its place kept.
    void keepOnScreen();
    // Moves the panel to at, a position the window system will report back, perhaps late. Every move the
    // panel makes of itself goes through here, so that no late report of one is taken for the operator's.
    void ask(const QPoint& at);
    // The first of: the main window, the first visible normal window, the primary screen's available area,
    // the empty rectangle at the origin.
    QRect anchor() const;
    void editingChanged(bool editing);
    // Whether the window manager may give the panel the keyboard: only while its number field is open.
    void takeKeyboard(bool takes);
    // The position (of the window's content, without its frame) that puts the panel's frame at home, on its
    // screen.
    QPoint homeOnScreen() const;
    // The window system reported the panel at a new position.
    void panelMoved();
    bool dragEvent(QEvent* event);

    QPointer<CaptureSession> m_session;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_panel;      // the one panel once made; never replaced
    QPointer<TakePanelView> m_view; // inside m_panel
    bool m_placed = false;
    QPoint m_home;             // where the operator last had the panel (its content's top-left corner)
    bool m_settling = false;   // shown, and not yet on screen: positions reported now are the window manager's
    int m_corrections = 0;     // moves back home since the panel was last shown
    QList<QPoint> m_asked;     // positions lately asked for while shown, to keep the panel on its screen
    std::optional<QPoint> m_dragOffset; // from the panel's corner to the pointer, while its background is dragged
};
