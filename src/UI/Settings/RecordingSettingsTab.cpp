// The recording tab.
#include "UI/Settings/RecordingSettingsTab.h"

#include "App/CaptureSession.h"
#include "App/SafetySettings.h"
#include "UI/Common/SettingsControls.h"
#include "UI/Settings/SecondaryText.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Edits where recordings go, how dated folders are named, what happens around a take, and the
// codec. Handlers store a change at once: most in AppSettings, the output folder and the codec
// through the session. The change signals of both then call refresh(), which sets the controls
// from the stored state, works out the example folder name and shows or hides the rows that depend
// on other settings. Handlers therefore need not update other controls themselves. The session is
// held by reference and must outlive the tab.
const QString kFolderTitle = QStringLiteral("저장 폴더");
const QString kChangeFolder = QStringLiteral("폴더 변경…");
const QString kOpenFolder = QStringLiteral("파일 관리자에서 열기");
const QString kDateFolder = QStringLiteral("날짜별 폴더 자동 생성");
const QString kDateFormat = QStringLiteral("폴더 이름 형식");
const QString kPrefix = QStringLiteral("회차 글자");
const QString kPrefixHintAuto = QStringLiteral("예: Day");
const QString kPrefixHint = QStringLiteral("예: Day03 (비워 두면 날짜만)");
const QString kDayAuto = QStringLiteral("회차 번호 자동 증가 (촬영일이 바뀌면 +1)");
const QString kPosition = QStringLiteral("회차 위치");
const QString kBeforeDate = QStringLiteral("날짜 앞");
const QString kAfterDate = QStringLiteral("날짜 뒤");
const QString kExamplePrefix = QStringLiteral("저장 위치: 저장 폴더 ▸ ");
const QString kFlowTitle = QStringLiteral("녹화 흐름");
const QString kRecordSound = QStringLiteral("녹화 시작 · 정지 소리");
const QString kShowTakePanel = QStringLiteral("녹화 후 테이크 창 자동 표시");
const QString kShortTake = QStringLiteral("짧은 테이크 기준");
const QString kAutoRecord = QStringLiteral("앱 시작할 때 자동녹화 켜기");
const QString kCodecTitle = QStringLiteral("녹화 코덱");
const QString kCodec = QStringLiteral("코덱");
constexpr int kMaxDayNumber = 999;
} // namespace

// Takes all its input as arguments, the time included, so the result does not depend on the tab. A
// day number below 1 counts as 1, as it does in dayNumberLabel().
QString RecordingSettingsTab::exampleFolderName(const QString& prefix, bool automatic, int dayNumber,
                                                const QString& pattern, bool after, const QDateTime& now)
{
    const QString label = SafetySettings::dayLabel(prefix, automatic, std::max(dayNumber, 1));
    return SafetySettings::dateFolderName(pattern, label, after, now);
}

// Pads to at least two digits: 0 gives "01", 7 gives "07", and 123 stays "123".
QString RecordingSettingsTab::dayNumberLabel(int dayNumber)
{
    return QStringLiteral("현재 회차: ") + QString::asprintf("%02d", std::max(dayNumber, 1));
}

RecordingSettingsTab::RecordingSettingsTab(CaptureSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    // Keeps the tab from being made smaller than its contents need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // ---- Output folder and dated folders ----
    auto* folder = new SettingsSection(kFolderTitle, this);
    // Kept because refresh() later shows and hides rows of this section.
    m_folderSection = folder;
    m_folder = new ElidedLabel(folder);
    auto* folderRow = new QWidget(folder);
    auto* folderLine = new QHBoxLayout(folderRow);
    folderLine->setContentsMargins(0, 0, 0, 0);
    folderLine->setSpacing(6);
    auto* icon = new QLabel(folderRow);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16));
    folderLine->addWidget(icon);
    folderLine->addWidget(m_folder, 1);
    folder->addWideRow(folderRow);

    auto* buttons = new QWidget(folder);
    auto* buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(0, 0, 0, 0);
    buttonLine->addStretch(1);
    auto* change = new QPushButton(kChangeFolder, buttons);
    auto* open = new QPushButton(kOpenFolder, buttons);
    // Neither button may become the default that Enter presses in a dialog, least of all while the
    // prefix is being typed.
    change->setAutoDefault(false);
    open->setAutoDefault(false);
    buttonLine->addWidget(change);
    buttonLine->addWidget(open);
    folder->addWideRow(buttons);
    connect(change, &QPushButton::clicked, this, [this] { m_session.changeOutputFolder(); });
    // The folder is read at the click, so a folder changed since the tab was built opens
    // correctly.
    connect(open, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_session.outputFolder())); });

    m_dateFolder = new ToggleSwitch(folder);
    folder->addRow(kDateFolder, m_dateFolder);
    connect(m_dateFolder, &QAbstractButton::clicked, this, [this](bool on) { m_session.settings().setDateFolder(on); });

    m_dateFormat = new QComboBox(folder);
    for (const QString& pattern : SafetySettings::dateFormats) {
        // The pattern is the item's data and is what gets stored. The text is only a start value:
        // refresh() replaces it with the present date written in that pattern.
        m_dateFormat->addItem(pattern, pattern);
    }
    folder->addRow(kDateFormat, m_dateFormat);
    connect(m_dateFormat, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { m_session.settings().setDateFolderFormat(m_dateFormat->itemData(index).toString()); });

    m_prefix = new QLineEdit(folder);
    m_prefix->setMinimumWidth(160);
    folder->addRow(kPrefix, m_prefix);
    // textEdited comes only from the user's typing, not from setText() in refresh(). Each
    // keystroke is stored, so the example follows while typing.
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString& text) { m_session.settings().setDateFolderPrefix(text); });

    m_dayAuto = new ToggleSwitch(folder);
    folder->addRow(kDayAuto, m_dayAuto);
    connect(m_dayAuto, &QAbstractButton::clicked, this, [this](bool on) {
        AppSettings& settings = m_session.settings();
        settings.setDayNumberAuto(on);
        // As in stepDay(), a change to the numbering made by hand is followed by
        // forgetDayAdvance().
        settings.forgetDayAdvance();
    });

    // The label and the two step buttons share one widget, so that refresh() can hide them as one
    // row.
    m_dayRow = new QWidget(folder);
    auto* dayLine = new QHBoxLayout(m_dayRow);
    dayLine->setContentsMargins(0, 0, 0, 0);
    m_dayLabel = new QLabel(m_dayRow);
    m_dayDown = new QToolButton(m_dayRow);
    m_dayDown->setText(QStringLiteral("−"));
    m_dayUp = new QToolButton(m_dayRow);
    m_dayUp->setText(QStringLiteral("+"));
    dayLine->addWidget(m_dayLabel);
    dayLine->addStretch(1);
    dayLine->addWidget(m_dayDown);
    dayLine->addWidget(m_dayUp);
    folder->addWideRow(m_dayRow);
    connect(m_dayUp, &QToolButton::clicked, this, [this] { stepDay(+1); });
    connect(m_dayDown, &QToolButton::clicked, this, [this] { stepDay(-1); });

    m_position = new SegmentedPicker({kBeforeDate, kAfterDate}, folder);
    folder->addRow(kPosition, m_position);
    // Index 1 is the second segment, after the date; the order of the two labels above fixes this
    // meaning.
    connect(m_position, &SegmentedPicker::activated, this,
            [this](int index) { m_session.settings().setDayLabelAfter(index == 1); });

    // Typed text never widens the tab: the example is shortened in the middle instead.
    m_example = new ElidedLabel(folder);
    QFont small = m_example->font();
    small.setPixelSize(11);
    m_example->setFont(small);
    followSecondaryText(m_example);
    folder->addWideRow(m_example);
    layout->addWidget(folder);

    // ---- Recording flow ----
    auto* flow = new SettingsSection(kFlowTitle, this);
    m_recordSound = new ToggleSwitch(flow);
    m_showTakePanel = new ToggleSwitch(flow);
    m_shortTake = new QComboBox(flow);
    for (int seconds : SafetySettings::shortTakeChoices) {
        // The seconds are kept as item data, for the handler to store and for refresh() to find.
        m_shortTake->addItem(QStringLiteral("%1초 미만").arg(seconds), seconds);
    }
    m_autoRecord = new ToggleSwitch(flow);
    flow->addRow(kRecordSound, m_recordSound);
    flow->addRow(kShowTakePanel, m_showTakePanel);
    flow->addRow(kShortTake, m_shortTake);
    flow->addRow(kAutoRecord, m_autoRecord);
    layout->addWidget(flow);
    connect(m_recordSound, &QAbstractButton::clicked, this, [this](bool on) { m_session.settings().setRecordSound(on); });
    connect(m_showTakePanel, &QAbstractButton::clicked, this, [this](bool on) { m_session.settings().setShowTakePanel(on); });
    connect(m_autoRecord, &QAbstractButton::clicked, this, [this](bool on) { m_session.settings().setAutoRecordOnLaunch(on); });
    connect(m_shortTake, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { m_session.settings().setShortTakeSeconds(m_shortTake->itemData(index).toInt()); });

    // ---- Codec ----
    auto* codec = new SettingsSection(kCodecTitle, this);
    m_codec = new QComboBox(codec);
    for (RecordingCodec c : kAllRecordingCodecs) {
        // The codec's enum value is the item data; the handler casts it back and refresh() looks
        // it up, so the order of the list carries no meaning.
        m_codec->addItem(label(c), int(c));
    }
    codec->addRow(kCodec, m_codec);
    layout->addWidget(codec);
    layout->addStretch(1);
    // The codec is set on the session and not in AppSettings, which is why recordingCodecChanged
    // is connected to refresh() as well.
    connect(m_codec, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { m_session.setRecordingCodec(RecordingCodec(m_codec->itemData(index).toInt())); });

    connect(&m_session.settings(), &AppSettings::changed, this, &RecordingSettingsTab::refresh);
    // A new output folder changes only the path label, so the rest need not be refreshed.
    connect(&m_session, &CaptureSession::outputFolderChanged, this, &RecordingSettingsTab::showFolder);
    connect(&m_session, &CaptureSession::recordingCodecChanged, this, &RecordingSettingsTab::refresh);
    // Fills the controls and sets the rows' visibility, so it must come after all of them have
    // been made.
    refresh();
}

// Keeps the number within 1 to 999: a step up from 999 stays 999, a step down from 1 stays 1. It
// touches no widget; the label, the buttons and the example are left to refresh(), which runs on
// AppSettings::changed.
void RecordingSettingsTab::stepDay(int delta)
{
    AppSettings& settings = m_session.settings();
    const int next = std::clamp(settings.dayNumber() + delta, 1, kMaxDayNumber);
    settings.setDayNumber(next);
    settings.forgetDayAdvance();
}

bool RecordingSettingsTab::datedRowsShown() const
{
    // The date format's row stands for the others, since refresh() shows or hides them together;
    // the day number's row also needs automatic numbering.
    return m_folderSection->isRowVisible(m_dateFormat);
}

void RecordingSettingsTab::showFolder()
{
    m_folder->setText(m_session.outputFolder());
}

void RecordingSettingsTab::refresh()
{
    const AppSettings& settings = m_session.settings();
    // The blockers live until the function returns, so setting these controls sends no signals
    // from them.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_dateFolder), QSignalBlocker(m_dateFormat), QSignalBlocker(m_prefix),
                                       QSignalBlocker(m_dayAuto),    QSignalBlocker(m_shortTake),  QSignalBlocker(m_codec),
                                       QSignalBlocker(m_recordSound), QSignalBlocker(m_showTakePanel),
                                       QSignalBlocker(m_autoRecord)};
    showFolder();
    const bool dated = settings.dateFolder();
    m_dateFolder->setChecked(dated);

    // Taken once, so the format list and the example show the same moment.
    const QDateTime now = m_session.now();
    for (int i = 0; i < m_dateFormat->count(); ++i) {
        // The C locale writes month and day names in English whatever the system's language.
        m_dateFormat->setItemText(i, QLocale::c().toString(now.toLocalTime(), m_dateFormat->itemData(i).toString()));
    }
    const QString storedPattern = settings.storedDateFormat();
    // Nothing stored means the first format. A stored pattern that is not in the list gives -1 and
    // shows none chosen, while the example below still uses it.
    m_dateFormat->setCurrentIndex(storedPattern.isEmpty() ? 0 : m_dateFormat->findData(storedPattern));

    const QString prefix = settings.dateFolderPrefix();
    // Typing comes back here through AppSettings::changed. Setting the same text again would move
    // the cursor to the end and lose the undo steps, so equal text is left alone.
    if (m_prefix->text() != prefix) {
        m_prefix->setText(prefix);
    }
    const bool automatic = settings.dayNumberAuto();
    m_prefix->setPlaceholderText(automatic ? kPrefixHintAuto : kPrefixHint);
    m_dayAuto->setChecked(automatic);
    const int day = settings.dayNumber();
    m_dayLabel->setText(dayNumberLabel(day));
    // The buttons stop at the limits stepDay() clamps to: at 1 only up works, at 999 only down.
    m_dayDown->setEnabled(day > 1);
    m_dayUp->setEnabled(day < kMaxDayNumber);
    const bool after = settings.dayLabelAfter();
    m_position->setCurrentIndex(after ? 1 : 0);
    // Before or after the date has a meaning only when there is a day label: from a typed prefix,
    // from automatic numbering, or both.
    m_position->setEnabled(!prefix.isEmpty() || automatic);
    // The same fallback as in the list above, where index 0 is the first of dateFormats, so the
    // chosen item and the example agree.
    const QString pattern = storedPattern.isEmpty() ? SafetySettings::dateFormats.first() : storedPattern;
    m_example->setText(kExamplePrefix + exampleFolderName(prefix, automatic, day, pattern, after, now));

    // The rows are named by the widget they were added with. The casts give the list a single
    // element type, which the differing widget classes would not.
    for (QWidget* row : {static_cast<QWidget*>(m_dateFormat), static_cast<QWidget*>(m_prefix),
                         static_cast<QWidget*>(m_dayAuto), static_cast<QWidget*>(m_position),
                         static_cast<QWidget*>(m_example)}) {
        m_folderSection->setRowVisible(row, dated);
    }
    // The number can be stepped only where it is used: with dated folders and automatic numbering
    // both on.
    m_folderSection->setRowVisible(m_dayRow, dated && automatic);

    m_recordSound->setChecked(settings.recordSound());
    m_showTakePanel->setChecked(settings.showTakePanel());
    // A stored length that is not among the choices gives -1 and shows none chosen; the stored
    // value stays as it is.
    m_shortTake->setCurrentIndex(m_shortTake->findData(settings.shortTakeSeconds()));
    m_autoRecord->setChecked(settings.autoRecordOnLaunch());
    m_codec->setCurrentIndex(m_codec->findData(int(m_session.recordingCodec())));
}
