// The settings window's "일반" tab: the appearance and the recording-safety switches.
#pragma once

#include <QWidget>

class CaptureSession;
class QComboBox;
class SegmentedPicker;
class ToggleSwitch;

class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsTab(CaptureSession& session, QWidget* parent = nullptr);

    // Shows the stored values (also after a change made elsewhere).
    void refresh();

    SegmentedPicker* appearancePicker() const { return m_appearance; }
    ToggleSwitch* preventSleepSwitch() const { return m_preventSleep; }
    ToggleSwitch* confirmQuitSwitch() const { return m_confirmQuit; }
    ToggleSwitch* diskWarningSwitch() const { return m_diskWarning; }
    QComboBox* thresholdPicker() const { return m_threshold; }

private:
    CaptureSession& m_session;
    SegmentedPicker* m_appearance;
    ToggleSwitch* m_preventSleep;
    ToggleSwitch* m_confirmQuit;
    ToggleSwitch* m_diskWarning;
    QComboBox* m_threshold;
};
