// The camera area of the main window: the focused camera alone and large, or every listed camera as a tile
// in a grid of one or two columns, or the waiting screen while there is no channel; and, while it is on
// screen, the keyboard map of the camera area for every window of the application.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUuid>
#include <QWidget>

#include <memory>

class CaptureChannel;
class CaptureSession;
class ChannelTile;
class QKeyEvent;
class WaitingView;

// The grid's frames for n tiles in an area of the given size.
struct GridGeometry {
    int columns = 0;
    int rows = 0;
    qreal videoHeight = 0; // v
    qreal videoWidth = 0;  // w = 16 v / 9
    QRectF grid;           // the whole grid with its 4-pixel margin, centred in the area
    QList<QRectF> tiles;   // w × (v + 30) each, row by row

    static constexpr qreal kGap = 4;
    static constexpr qreal kMargin = 4;
    static constexpr qreal kStrip = 30;

    static GridGeometry of(QSizeF area, int n);
};

// A key press as the key map reads it.
struct MultiviewKey {
    int key = 0;                         // Qt::Key
    Qt::KeyboardModifiers modifiers;     // keypad and other flags are ignored
    QString text;                        // the characters typed (ignoring modifiers for digits)
    quint32 scanCode = 0;                // the physical key (X11 key code), 0 when unknown
};

class MultiviewView : public QWidget {
    Q_OBJECT
public:
    explicit MultiviewView(CaptureSession& session, QWidget* parent = nullptr);
    ~MultiviewView() override;

    // The channels to lay out in the grid: displayOrder's channels that are visible, or all of them when
    // none of them is; identifiers without a channel are skipped.
    QList<std::shared_ptr<CaptureChannel>> tileList() const;

    // What the key map does with a key.
    struct KeyAction {
        enum Kind { pass, quickNaming, toggleFocus, clearFocus, stepCut, stepScene } kind = pass;
        int value = 0; // toggleFocus: the tile's position from 0; stepCut/stepScene: −1 or +1
        friend bool operator==(const KeyAction&, const KeyAction&) = default;
    };
    // The key map's decision, without doing it. Every key passes while a text field has the keyboard.
    KeyAction keyAction(const MultiviewKey& key, bool textFocus) const;
    // Decides and does: true when the key was taken (nothing else sees it), false when it passes on.
    bool handleKey(const MultiviewKey& key, bool textFocus);
    // Whether the application's focused widget takes text (a line edit, a text edit, a spin box).
    static bool textHasFocus();
    // Whether a key sent to receiver belongs to something else: a text field, or an open menu, drop-down
    // list or modal dialog, which tracks its own keys.
    static bool keysHeldElsewhere(const QWidget* receiver);
    bool keyMapInstalled() const { return m_keyMapInstalled; }

    // What is shown now, for tests and the screenshot tool.
    QList<ChannelTile*> tiles() const;
    WaitingView* waitingView() const { return m_waiting; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void layoutContent();
    void installKeyMap();
    void removeKeyMap();

    QPointer<CaptureSession> m_session;
    QHash<QUuid, ChannelTile*> m_gridTiles; // by channel identifier, so a tile keeps its state when moved
    QList<QUuid> m_gridOrder;               // the tile list shown, in order
    ChannelTile* m_focusedTile = nullptr;   // the enlarged tile; its own identity apart from the grid's
    WaitingView* m_waiting = nullptr;
    bool m_keyMapInstalled = false;
};
