// The take panel's content: the card of the take group that the session names for the panel, and below
// it a collapsible list of the other recent groups (at most five, newest first).
#pragma once

#include "Take/Take.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>

class CaptureSession;
class QAbstractButton;
class QFrame;
class QPropertyAnimation;
class QVBoxLayout;
class RecentTakeRow;
class TakeGroupCard;

class TakePanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kMaxRecent = 5;
    static constexpr int kToggleMs = 150;

    explicit TakePanelView(CaptureSession* session, QWidget* parent = nullptr);

    // The group id names in groups (newest first); none when id is none or names no group there.
    static TakeGroupRef current(const QList<TakeGroupRef>& groups, const std::optional<QUuid>& id);
    // The groups other than the one id names, in their order, at most kMaxRecent.
    static QList<TakeGroupRef> recent(const QList<TakeGroupRef>& groups, const std::optional<QUuid>& id);

    // Whether the recent list is open; it keeps its state while the panel is hidden and shown again.
    bool showRecent() const { return m_showRecent; }
    void setShowRecent(bool show);

    TakeGroupCard* card() const { return m_card; }
    QAbstractButton* recentToggle() const { return m_toggle; }
    QFrame* divider() const { return m_divider; }
    // The rows of the recent list in their order (present, though not shown, while the list is closed).
    QList<RecentTakeRow*> rows() const;

signals:
    // The card's edit row opened or closed.
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void animateRows(bool open);

    CaptureSession* m_session; // outlives the panel
    bool m_showRecent = false;

    TakeGroupCard* m_card;
    QFrame* m_divider;
    QAbstractButton* m_toggle;
    QWidget* m_rowsBox;
    QVBoxLayout* m_rowsLayout;
    QHash<QUuid, RecentTakeRow*> m_rows;
    QPropertyAnimation* m_rowsAnimation;
};
