// The settings window's "녹화" tab: the output folder, dated folders with their example save path, the
// recording-flow switches and the codec.
#pragma once

#include <QDateTime>
#include <QWidget>

class CaptureSession;
class QComboBox;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QToolButton;
class SegmentedPicker;
class SettingsSection;
class ToggleSwitch;

class RecordingSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit RecordingSettingsTab(CaptureSession& session, QWidget* parent = nullptr);

    // The name the session will give today's dated folder: the day label (prefix cleaned, number with two
    // digits at least, at least 1), and today's date in the stored pattern as it stands.
    static QString exampleFolderName(const QString& prefix, bool automatic, int dayNumber, const QString& pattern,
                                     bool after, const QDateTime& now);
    // "현재 회차: " and the day number (at least 1) with at least two digits.
    static QString dayNumberLabel(int dayNumber);

    void refresh();

    ToggleSwitch* dateFolderSwitch() const { return m_dateFolder; }
    QComboBox* dateFormatPicker() const { return m_dateFormat; }
    QLineEdit* prefixField() const { return m_prefix; }
    ToggleSwitch* dayAutoSwitch() const { return m_dayAuto; }
    QToolButton* dayUpButton() const { return m_dayUp; }
    QToolButton* dayDownButton() const { return m_dayDown; }
    SegmentedPicker* positionPicker() const { return m_position; }
    // The example save path, shortened in the middle when it does not fit.
    ElidedLabel* exampleLabel() const { return m_example; }
    QComboBox* codecPicker() const { return m_codec; }
    QComboBox* shortTakePicker() const { return m_shortTake; }
    ToggleSwitch* showTakePanelSwitch() const { return m_showTakePanel; }
    // Whether the dated-folder rows are on screen (they are while dated folders are on).
    bool datedRowsShown() const;

private:
    void stepDay(int delta);
    void showFolder();

    CaptureSession& m_session;
    ElidedLabel* m_folder;
    ToggleSwitch* m_dateFolder;
    SettingsSection* m_folderSection;
    QComboBox* m_dateFormat;
    QLineEdit* m_prefix;
    ToggleSwitch* m_dayAuto;
    QWidget* m_dayRow;
    QLabel* m_dayLabel;
    QToolButton* m_dayUp;
    QToolButton* m_dayDown;
    SegmentedPicker* m_position;
    ElidedLabel* m_example;
    ToggleSwitch* m_recordSound;
    ToggleSwitch* m_showTakePanel;
    QComboBox* m_shortTake;
    ToggleSwitch* m_autoRecord;
    QComboBox* m_codec;
};
