// The settings window: one instance, raised when asked for again (Ctrl+,). Its tabs come with the
// settings panels; until then the window is empty.
#pragma once

#include <QWidget>

class CaptureSession;

class SettingsWindowView : public QWidget {
    Q_OBJECT
public:
    static const QString kTitle;

    explicit SettingsWindowView(CaptureSession& session, QWidget* parent = nullptr);

    CaptureSession& session() const { return m_session; }

private:
    CaptureSession& m_session;
};
