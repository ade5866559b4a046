// The take panel's card: the title, cameras and length of the take group shown, a short-take mark, and
// the buttons that keep the group, give its takes a new take number or move its files to the Trash.
#pragma once

#include "Take/Take.h"

#include <QMetaObject>
#include <QWidget>

#include <optional>

class CaptureSession;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TakePanelLabel;

class TakeGroupCard : public QWidget {
    Q_OBJECT
public:
    // At most this many characters stay in the number field.
    static constexpr int kMaxNumberLength = 4;

    explicit TakeGroupCard(CaptureSession* session, QWidget* parent = nullptr);

    TakeGroupRef group() const { return m_group; }
    // Shows group (none: nothing). Another group than the one shown closes the edit row and forgets the
    // number typed, so a number typed for one group is never applied to another.
    void setGroup(const TakeGroupRef& group);

    bool isEditing() const { return m_editing; }
    QString number() const;

    // "번호 변경": the first take's number ("%02d", 01 without one) in the field, the edit row, and on
    // the next turn the keyboard in the field.
    void beginEditing();
    // "취소": back to the action row; the field keeps its text until the next "번호 변경".
    void cancelEditing();
    // "변경" or Return: renumbers the group to the typed number; the edit row closes when that succeeds
    // and stays open when the session refuses (it says why in its message).
    void apply();

    // The length shown for a group: its written takes' length, then, for each take whose movie is missing
    // or unreadable, "파일 없음" or "파일을 읽을 수 없음" (after its camera when the group has several), joined
    // by " · ". A group of such takes alone shows no length.
    static QString lengthText(const CaptureSession& session, const TakeGroup& group);
    // The length shown for seconds: minutes and seconds ("1:15"), with hours from one hour on ("1:02:05");
    // the seconds are rounded to the nearest whole, halves away from zero.
    static QString duration(double seconds);
    // The numeric characters of text (any script, also superscripts, fractions and Roman numerals), at
    // most the first kMaxNumberLength of them.
    static QString filterNumber(const QString& text);
    // text as a whole number: an optional sign and the digits 0 to 9 only, within 64 bits; none otherwise.
    static std::optional<qint64> wholeNumber(const QString& text);

    // The controls, for the panel and for tests.
    QPushButton* keepButton() const { return m_keep; }
    QPushButton* renumberButton() const { return m_renumber; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }
    QLineEdit* numberField() const { return m_numberField; }
    TakePanelLabel* titleLabel() const { return m_title; }
    TakePanelLabel* camerasLabel() const { return m_cameras; }
    TakePanelLabel* lengthLabel() const { return m_length; }
    QWidget* shortTakeMark() const { return m_shortMark; }

signals:
    // The edit row opened (the panel then takes the keyboard) or closed.
    void editingChanged(bool editing);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setEditing(bool editing);
    void refresh();
    void updateColours();
    void numberEdited(const QString& text);
    void watchTakes();

    CaptureSession* m_session; // outlives the panel
    TakeGroupRef m_group;
    bool m_editing = false;
    QList<QMetaObject::Connection> m_takeConnections; // to the takes of m_group

    TakePanelLabel* m_title;
    TakePanelLabel* m_cameras;
    TakePanelLabel* m_length;
    QWidget* m_shortMark;
    QStackedWidget* m_rows; // the action row, then the edit row
    QPushButton* m_keep;
    QPushButton* m_renumber;
    QPushButton* m_delete;
    TakePanelLabel* m_numberLabel;
    QLineEdit* m_numberField;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};
