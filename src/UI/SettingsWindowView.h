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

private:
    void fitToTab();

    CaptureSession& m_session;
    QTabWidget* m_tabs;
};
