// The settings window, empty for now.
#include "UI/SettingsWindowView.h"

const QString SettingsWindowView::kTitle = QStringLiteral("Takekeeper 설정");

SettingsWindowView::SettingsWindowView(CaptureSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setWindowTitle(kTitle);
    resize(560, 420);
}
