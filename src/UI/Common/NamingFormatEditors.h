// The two editors of the session's naming format: the record bar's gear popover (SettingsView) and the
// settings window's "네이밍" tab. Both write every change into the session at once and show the same
// three sample names; they differ in layout only.
#pragma once

#include "App/NamingFormat.h"

#include <QLabel>
#include <QList>
#include <QWidget>

#include <array>

class CaptureSession;
class SegmentedPicker;
class ToggleSwitch;

namespace NamingChoices {
struct Separator {
    QString label;
    QString value;
};
// "_  밑줄", "-  하이픈", ".  점".
const std::array<Separator, 3>& separators();
// "1", "2", "3".
const QStringList& digitLabels();
// The index of the format's separator or digit width among the choices; -1 for a value none offers.
int separatorIndex(const NamingFormat& format);
int digitIndex(int digits);
// The three sample file names: scene, cut, take and camera; with the episode; with season and episode.
QStringList sampleNames(const NamingFormat& format);
} // namespace NamingChoices

// The editors' common part: the pickers bound to the session's format.
class NamingFormatEditor : public QWidget {
    Q_OBJECT
public:
    enum class Digits { season, episode, scene, cut, take };

    SegmentedPicker* separatorPicker() const { return m_separator; }
    ToggleSwitch* prefixSwitch() const { return m_prefix; }
    SegmentedPicker* digitPicker(Digits field) const { return m_digits[size_t(field)]; }
    QStringList shownSamples() const;

protected:
    NamingFormatEditor(CaptureSession& session, bool small, QWidget* parent);
    virtual void showSamples(const QStringList& names) = 0;
    void refresh();

    CaptureSession& m_session;
    SegmentedPicker* m_separator;
    ToggleSwitch* m_prefix;
    std::array<SegmentedPicker*, 5> m_digits{};
    QStringList m_samples;
};

// The gear popover's content: 480 pixels wide, every control at the trailing edge, accent-tinted samples.
class SettingsView : public NamingFormatEditor {
    Q_OBJECT
public:
    explicit SettingsView(CaptureSession& session, QWidget* parent = nullptr);

protected:
    void showSamples(const QStringList& names) override;
    void changeEvent(QEvent* event) override;

private:
    QList<QLabel*> m_tags;
};

// The settings window's naming tab: titled sections, the pickers with visible titles, selectable samples.
class NamingSettingsTab : public NamingFormatEditor {
    Q_OBJECT
public:
    explicit NamingSettingsTab(CaptureSession& session, QWidget* parent = nullptr);

protected:
    void showSamples(const QStringList& names) override;

private:
    QList<QLabel*> m_names;
};

// A sample name on an accent-tinted tag (the popover).
class SampleTag : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
