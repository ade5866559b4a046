// The settings window: four tabs, "일반", "녹화", "카메라" and "네이밍". One instance, raised when asked
// for again (Ctrl+,). Every control writes its setting at once.
#pragma once

#include <QWidget>

class CaptureSession;
class QTabWidget;

class SettingsWindowView : public QWidget {
    Q_OBJECT
public:
    static const QString kTitle;
    static constexpr int kWidth = 520;

    explicit SettingsWindowView(CaptureSession& session, QWidget* parent = nullptr);

    CaptureSession& session() const { return m_session; }
    QTabWidget* tabs() const { return m_tabs; }
    // The content of tab index (the tab itself scrolls it when the screen is too short for it).
    QWidget* page(int index) const;
    // The window's height for the tab shown at the present width, before the screen limits it.
    int heightForCurrentTab() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's height follows the tab shown, within the screen; only with mayMove (opening, a tab
    // change) does it also move up to keep its foot on the screen.
    void fitToTab(bool mayMove);
    // After the page's layout changed: rows that appeared or went resize a window that still has the
    // height it was given; one the operator made shorter or taller keeps the operator's size.
    void followPage();
    void paintTabIcons();

    CaptureSession& m_session;
    QTabWidget* m_tabs;
    QList<QWidget*> m_pages;
    bool m_fitting = false;
    int m_fittedHeight = 0; // the height fitToTab gave the window last
};
