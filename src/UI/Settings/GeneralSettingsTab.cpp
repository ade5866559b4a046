// The general tab: appearance, sleep prevention, quit confirmation and the low-disk warning.
#include "UI/Settings/GeneralSettingsTab.h"

#include "App/CaptureSession.h"
#include "App/SafetySettings.h"
#include "UI/Common/AppAppearance.h"
#include "UI/Common/SettingsControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Shows the app-wide settings and writes each change straight to the session's AppSettings, with
// no apply step. The data runs in a circle: a control's handler stores the value, and
// AppSettings::changed leads to refresh(), which sets the controls from the stored values. Where a
// setting affects something already running, its handler also tells the session or the appearance
// at once. The session is held by reference and must outlive the tab.
const QString kAppearanceLabel = QStringLiteral("화면 모드");
const QString kSafetyTitle = QStringLiteral("녹화 안전");
const QString kPreventSleepLabel = QStringLiteral("녹화 중 잠자기 방지");
const QString kConfirmQuitLabel = QStringLiteral("녹화 중 종료할 때 확인");
const QString kDiskWarningLabel = QStringLiteral("저장 공간 부족 경고");
const QString kThresholdLabel = QStringLiteral("경고 기준 (남은 공간)");
} // namespace

GeneralSettingsTab::GeneralSettingsTab(CaptureSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    QStringList appearanceLabels;
    // The segments follow the order of allCases(), which is how the handler below and refresh()
    // turn an index into an appearance and back.
    for (AppAppearance a : Appearance::allCases()) {
        appearanceLabels.append(Appearance::label(a));
    }
    m_appearance = new SegmentedPicker(appearanceLabels, this);
    auto* appearanceRow = new QHBoxLayout;
    appearanceRow->addWidget(new QLabel(kAppearanceLabel, this));
    appearanceRow->addStretch(1);
    appearanceRow->addWidget(m_appearance);
    layout->addLayout(appearanceRow);
    connect(m_appearance, &SegmentedPicker::activated, this, [this](int index) {
        const AppAppearance chosen = Appearance::allCases().at(index);
        m_session.settings().setAppearance(Appearance::rawValue(chosen));
        Appearance::apply(chosen);
    });

    auto* safety = new SettingsSection(kSafetyTitle, this);
    m_preventSleep = new ToggleSwitch(safety);
    m_confirmQuit = new ToggleSwitch(safety);
    m_diskWarning = new ToggleSwitch(safety);
    m_threshold = new QComboBox(safety);
    for (int gb : SafetySettings::gbChoices) {
        // The number is kept as item data, so the stored value does not depend on the text shown.
        m_threshold->addItem(QStringLiteral("%1GB").arg(gb), gb);
    }
    safety->addRow(kPreventSleepLabel, m_preventSleep);
    safety->addRow(kConfirmQuitLabel, m_confirmQuit);
    safety->addRow(kDiskWarningLabel, m_diskWarning);
    safety->addRow(kThresholdLabel, m_threshold);
    layout->addWidget(safety);
    layout->addStretch(1);

    // clicked comes from a user's click and not from setChecked(), so refresh() never writes a
    // setting back.
    connect(m_preventSleep, &QAbstractButton::clicked, this, [this](bool on) {
        m_session.settings().setPreventSleep(on);
        // Called after the value is stored, so that a recording in progress can follow the new
        // choice.
        m_session.updateSleepPrevention();
    });
    connect(m_confirmQuit, &QAbstractButton::clicked, this,
            [this](bool on) { m_session.settings().setConfirmQuit(on); });
    connect(m_diskWarning, &QAbstractButton::clicked, this, [this](bool on) {
        m_session.settings().setDiskWarning(on);
        // Checks again at once, with the new setting already stored.
        m_session.checkDiskSpace();
    });
    // activated is sent for a choice by the user, even of the same item, and not for
    // setCurrentIndex().
    connect(m_threshold, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_session.settings().setDiskWarningGB(m_threshold->itemData(index).toInt());
        m_session.checkDiskSpace();
    });

    connect(&m_session.settings(), &AppSettings::changed, this, &GeneralSettingsTab::refresh);
    refresh();
}

void GeneralSettingsTab::refresh()
{
    const AppSettings& settings = m_session.settings();
    // The blockers hold back the signals of these controls until the function returns, so showing
    // a value looks to no listener like a change.
    const QSignalBlocker b1(m_preventSleep), b2(m_confirmQuit), b3(m_diskWarning), b4(m_threshold);
    m_appearance->setCurrentIndex(int(Appearance::allCases().indexOf(Appearance::saved(m_session.settings()))));
    m_preventSleep->setChecked(settings.preventSleep());
    m_confirmQuit->setChecked(settings.confirmQuit());
    m_diskWarning->setChecked(settings.diskWarning());
    // A stored threshold none of the choices offers shows none chosen; showing it changes nothing stored.
    m_threshold->setCurrentIndex(m_threshold->findData(settings.diskWarningGB()));
    // The threshold matters only while the warning is on; its stored value is kept while the box
    // is disabled.
    m_threshold->setEnabled(settings.diskWarning());
}
