// The diagnostics value: checklist, diagnosis, report and version comparison.
#include "App/DeviceDiagnostics.h"

#include "Bridge/DLDriverInfo.h"
#include "Platform/MachineModel.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// Turns the start-up findings about the capture driver and the devices into text for the operator.
// steps() builds the checklist rows and report() prints those rows below a heading, followed by
// the refused devices. problem() reads the same fields on its own and picks a single sentence, so
// a new condition may have to be added to both. Both judge versions through compare(). The fields
// are only read here.
const QString kDot = QStringLiteral(" · ");

// A version's runs of digits as numbers; a run too long for a number is skipped.
QList<qint64> versionNumbers(const QString& text)
{
    // Whatever stands between digits separates runs, so "12.4.1b2" gives 12, 4, 1, 2.
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]+"));
    QList<qint64> numbers;
    for (const QString& piece : text.split(nonDigits, Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        if (ok) {
            numbers.append(n);
        }
    }
    return numbers;
}

QString orQuestionMark(const QVariant& value)
{
    // Only a variant that holds a QString counts. A missing property, or one stored as an integer,
    // also comes out as "?".
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    return text.isEmpty() ? QStringLiteral("?") : text;
}

} // namespace

int DeviceDiagnostics::compare(const QString& a, const QString& b)
{
    const QList<qint64> left = versionNumbers(a);
    const QList<qint64> right = versionNumbers(b);
    // Runs compare as numbers, not as text: "12.10" is higher than "12.9" because 10 > 9. The
    // shorter version is filled with zeros, so "12.4" equals "12.4.0".
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// The leading :: reaches the free function; without it the method would call itself without end.
QString DeviceDiagnostics::machineModel() { return ::machineModel(); }

bool DeviceDiagnostics::driverInstalled() { return DLDriverInfo::frameworkInstalled(); }

bool DeviceDiagnostics::versionOk() const
{
    // An unknown installed version or an empty requirement passes, since there is nothing to
    // compare. A missing framework fails in any case.
    return frameworkInstalled
           && (!installedVersion || requiredVersion.isEmpty() || compare(*installedVersion, requiredVersion) >= 0);
}

QList<DeviceDiagnostics::Step> DeviceDiagnostics::steps() const
{
    QList<Step> rows;
    rows.append({QStringLiteral("Desktop Video 설치"), frameworkInstalled,
                 frameworkInstalled ? QStringLiteral("설치됨") : QStringLiteral("설치되어 있지 않습니다")});

    rows.append({QStringLiteral("드라이버 버전"), versionOk(),
                 installedVersion.value_or(QStringLiteral("알 수 없음")) + kDot + requiredVersion
                     + QStringLiteral(" 이상 필요")});

    // Both flags are needed: a driver that loads but whose discovery did not start counts as not
    // loaded.
    const bool loaded = driverLoadable && discoveryStarted;
    rows.append({QStringLiteral("드라이버 불러오기"), loaded,
                 loaded ? QStringLiteral("정상")
                        : QStringLiteral("불러오지 못했습니다 (Secure Boot 사용 시 드라이버 키 등록(MOK) 허용 후 재시동)")});

    // Refused devices count as found. With none accepted and two refused, this row passes with 2
    // while the last row fails and gives the first refusal's reason.
    const qsizetype found = acceptedNames.size() + rejected.size();
    rows.append({QStringLiteral("장비 발견"), found > 0,
                 found > 0 ? QString::number(found) + QStringLiteral("대")
                           : QStringLiteral("연결된 장비를 찾지 못했습니다")});

    QString usable;
    if (!acceptedNames.isEmpty()) {
        usable = acceptedNames.join(QStringLiteral(", "));
    } else if (!rejected.isEmpty()) {
        usable = rejected.first().reason;
    } else {
        usable = QStringLiteral("사용할 수 있는 장비가 없습니다");
    }
    rows.append({QStringLiteral("캡처 사용 가능"), !acceptedNames.isEmpty(), usable});
    return rows;
}

std::optional<QString> DeviceDiagnostics::problem() const
{
    // A missing framework gives no diagnosis here; it shows as the failed first row of steps().
    if (!checked || !acceptedNames.isEmpty() || !frameworkInstalled) {
        return std::nullopt;
    }
    // The order decides which cause is named. A refusal comes first because it concerns a device
    // that was actually seen; the version comes before the loading state, so an outdated driver
    // that also fails to load is reported as outdated.
    if (!rejected.isEmpty()) {
        return rejected.first().name + QStringLiteral(": ") + rejected.first().reason;
    }
    if (installedVersion && !requiredVersion.isEmpty() && compare(*installedVersion, requiredVersion) < 0) {
        return QStringLiteral("Desktop Video 드라이버 버전이 낮습니다 (현재 ") + *installedVersion + kDot
               + requiredVersion + QStringLiteral(" 이상 필요). 최신 버전을 설치하고 재시동하세요.");
    }
    if (driverLoadable && discoveryStarted) {
        return QStringLiteral("드라이버는 정상이지만 연결된 장비를 찾지 못했습니다. 케이블·전원·Thunderbolt 연결을 확인하세요.");
    }
    return QStringLiteral("드라이버를 불러오지 못했습니다. Secure Boot를 쓰는 경우 Blackmagic 드라이버 키 등록(MOK)을 허용하고 컴퓨터를 재시동하세요.");
}

QString DeviceDiagnostics::report() const
{
    // The application sets its version and its build number (property "buildNumber") at start-up.
    QString version = QStringLiteral("?");
    QString build = QStringLiteral("?");
    // Without an application object both values stay "?".
    if (const auto* app = QCoreApplication::instance()) {
        version = orQuestionMark(QCoreApplication::applicationVersion());
        build = orQuestionMark(app->property("buildNumber"));
    }
    QStringList lines;
    lines.append(QStringLiteral("Takekeeper ") + version + QStringLiteral(" (") + build + QStringLiteral(")") + kDot
                 + QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QStringLiteral(" ")
                 + QSysInfo::kernelVersion() + QStringLiteral(")") + kDot + machineModel());
    for (const Step& step : steps()) {
        lines.append((step.ok ? QStringLiteral("✅") : QStringLiteral("❌")) + QStringLiteral(" ") + step.title
                     + QStringLiteral(": ") + step.detail);
    }
    for (const Rejected& entry : rejected) {
        lines.append(QStringLiteral("  · 사용 불가 — ") + entry.name + QStringLiteral(": ") + entry.reason);
    }
    return lines.join(u'\n');
}

bool operator==(const DeviceDiagnostics& a, const DeviceDiagnostics& b)
{
    // Only names are compared: each entry's id is fresh, so comparing ids would make two identical
    // check results differ. The order of the names matters.
    auto names = [](const QList<DeviceDiagnostics::Rejected>& list) {
        QStringList out;
        for (const auto& entry : list) {
            out.append(entry.name);
        }
        return out;
    };
    return a.frameworkInstalled == b.frameworkInstalled && a.installedVersion == b.installedVersion
           && a.driverLoadable == b.driverLoadable && a.discoveryStarted == b.discoveryStarted
           && a.acceptedNames == b.acceptedNames && names(a.rejected) == names(b.rejected) && a.checked == b.checked;
}
