// One row of the take panel's recent list: a take group's title, cameras and length, a pencil that brings
// the group into the card and a trash can that moves its files to the Trash.
#pragma once

#include "Take/Take.h"

#include <QMetaObject>
#include <QWidget>

class CaptureSession;
class QToolButton;
class TakePanelLabel;

class RecentTakeRow : public QWidget {
    Q_OBJECT
public:
    RecentTakeRow(CaptureSession* session, const TakeGroupRef& group, QWidget* parent = nullptr);

    TakeGroupRef group() const { return m_group; }

    QToolButton* showButton() const { return m_show; }
    QToolButton* trashButton() const { return m_trash; }
    TakePanelLabel* titleLabel() const { return m_title; }
    TakePanelLabel* detailLabel() const { return m_detail; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void watchTakes();
    void refresh();
    void updateColours();

    CaptureSession* m_session; // outlives the panel
    const TakeGroupRef m_group;
    QList<QMetaObject::Connection> m_takeConnections;

    TakePanelLabel* m_title;
    TakePanelLabel* m_detail;
    QToolButton* m_show;
    QToolButton* m_trash;
};
