// The settings window's "카메라" tab: each input's SDI/HDMI choice and the driver and device diagnostics
// with a button that copies the report.
#pragma once

#include "App/DeviceDiagnostics.h"

#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class CaptureChannel;
class CaptureSession;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SegmentedPicker;

// One input: signal dot, camera name, device name and the connection picker.
class ConnectionRow : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionRow(const std::shared_ptr<CaptureChannel>& channel, QWidget* parent = nullptr);
    // "CAM " and the camera name, or the index + 1 when the name is empty.
    static QString cameraLabel(const QString& cameraName, int index);
    SegmentedPicker* picker() const { return m_picker; }
    QString nameText() const;
    QString deviceText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::weak_ptr<CaptureChannel> m_channel;
    QPointer<QObject> m_channelObject;
    QLabel* m_name;
    QLabel* m_device;
    QLabel* m_failure;
    SegmentedPicker* m_picker;
    bool m_switching = false;
};

// "진단": the checklist, the devices that cannot be used, and the copy button.
class DiagnosticsSection : public QGroupBox {
    Q_OBJECT
public:
    explicit DiagnosticsSection(const DeviceDiagnostics& diagnostics, QWidget* parent = nullptr);
    void setDiagnostics(const DeviceDiagnostics& diagnostics);
    QPushButton* copyButton() const { return m_copy; }
    // The texts of the rejected-device lines, in order.
    QStringList rejectedLines() const;

private:
    void rebuild();

    DeviceDiagnostics m_diagnostics;
    QVBoxLayout* m_rows;
    QWidget* m_content = nullptr;
    QPushButton* m_copy;
    bool m_copied = false;
};

class CameraSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit CameraSettingsTab(CaptureSession& session, QWidget* parent = nullptr);

    // The channels whose device has both an SDI and an HDMI input, in the session's order.
    QList<std::shared_ptr<CaptureChannel>> switchableChannels() const;
    QList<ConnectionRow*> rows() const { return m_rowWidgets; }
    // The empty-state text shown instead of rows ("" while rows are shown).
    QString emptyText() const;
    DiagnosticsSection* diagnosticsSection() const { return m_diagnostics; }

    static const QString kNoDevice;
    static const QString kNoSwitchable;

private:
    void rebuild();

    CaptureSession& m_session;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_empty;
    QList<ConnectionRow*> m_rowWidgets;
    DiagnosticsSection* m_diagnostics;
};
