// The quick-naming entry laid over the camera area: one typed line ("37 14 3") read live into value chips
// and applied to the naming targets on Return.
#pragma once

#include "App/QuickNaming.h"

#include <QPointer>
#include <QWidget>

class CaptureSession;
class QLabel;
class QLineEdit;

// Made once by the main window as a child of the camera area, which it then covers, dimmed, for as long as
// the session's showQuickNaming is on; it shows and hides itself with that switch. Each showing starts
// with an empty entry that has the keyboard at once, so a digit typed right after the key that opened it
// lands in the entry. Return applies a valid line and closes; Esc and a click beside the card close
// without a change. Main thread.
class QuickNamingPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 380;

    QuickNamingPanel(CaptureSession* session, QWidget* cameraArea);

    // One value chip of the result line: its label ("S", "T"), its value, and whether it is dimmed.
    struct Chip {
        QString label;
        QString value;
        bool dim = false;
        bool operator==(const Chip&) const = default;
    };
    // The chips of a parsed line: SE, EP, S and C for the fields it sets, then always T, with the take in
    // at least two digits or "자동" dimmed when the line gives none.
    static QList<Chip> chips(const QuickNaming& naming);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void followSwitch();  // shows or hides the panel with showQuickNaming
    void watchChannels(); // the naming of every channel redraws the panel
    void refresh();       // target label, current naming
    void showResult();    // the line under the entry, from the typed text
    void applyColours();
    void placeCard();
    void submit();
    void closePanel();

    QPointer<CaptureSession> m_session;
    QWidget* m_card = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_targetLabel = nullptr;
    QLabel* m_current = nullptr;
    QWidget* m_entryFrame = nullptr;
    QLineEdit* m_entry = nullptr;
    QWidget* m_result = nullptr;
    QList<QLabel*> m_examples;
    QList<QLabel*> m_meanings;
    QWidget* m_divider = nullptr;
    QLabel* m_footer = nullptr;
    QObject* m_channelWatch = nullptr; // context of the connections to the channels of now
    // Counts the showings: a release of the keyboard deferred at a close belongs to the showing it closed
    // and is dropped once the panel shows again.
    quint64 m_showing = 0;
};
