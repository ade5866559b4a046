// Discovery notifications: the SDK work happens on the driver's thread, storing and reporting on the main
// thread.
#include "Bridge/DLDeviceMonitor.h"

#include "Bridge/CardDriver.h"
#include "Bridge/DLCallbacks.h"
#include "Bridge/DLDriverInfo.h"
#include "Platform/MainThread.h"

#include <cstdlib>

// Turns driver arrivals and removals into a table of usable inputs and reports to the three
// callbacks. An arriving card is opened on the notification thread; the result is then posted to
// the main thread, where the table and callbacks are touched. m_discovery doubles as the running
// flag: set once the driver accepts the notifications and cleared by stop(), it makes arrivals and
// rejections still on their way count for nothing.
DLDeviceMonitor::DLDeviceMonitor(QObject* parent) : QObject(parent) {}

DLDeviceMonitor::~DLDeviceMonitor() { stop(); }

bool DLDeviceMonitor::start()
{
    if (m_discovery) {
        return true;
    }
    auto discovery = ComPtr<IDeckLinkDiscovery>::adopt(CardDriver::CreateDeckLinkDiscoveryInstance());
    if (!discovery) {
        return false;
    }
    auto callback = ComPtr<DLDiscoveryCallback>::adopt(new DLDiscoveryCallback(this));
    if (!CardSDK::succeeded(discovery->InstallDeviceNotifications(callback.get()))) {
        callback->detach();
        return false;
    }
    m_discovery = std::move(discovery);
    m_callback = std::move(callback);
    return true;
}

void DLDeviceMonitor::stop()
{
    // Detach first, so that notifications from here on find no monitor; then uninstall, which
    // waits for a running one; after that the references and the table can go.
    if (m_callback) {
        m_callback->detach();
    }
    if (m_discovery) {
        m_discovery->UninstallDeviceNotifications();
    }
    m_discovery.reset();
    m_callback.reset();
    m_devices.clear();
}

QString DLDeviceMonitor::rejectionReason(IDeckLink* deckLink, const std::optional<QString>& installedVersion)
{
    const QString installed = installedVersion.value_or(QStringLiteral("알 수 없음"));
    const QString required = DLDriverInfo::requiredVersion();
    // Older input interfaces are tried before the output test: a card that has both an old input
    // and an output is told to update, not that it cannot capture.
    for (const REFIID& legacy : CardSDK::kLegacyInputIIDs) {
        if (queryInterface<IUnknown>(deckLink, legacy)) {
            // One arg() call for both: a "%2" inside the driver's version text stays as it is.
            return QStringLiteral("Desktop Video 드라이버 버전이 낮습니다 (현재 %1 · %2 이상 필요). "
                                  "최신 Desktop Video를 설치하고 재시동하세요.")
                .arg(installed, required);
        }
    }
    if (queryInterface<IDeckLinkOutput>(deckLink, CardSDK::IID_IDeckLinkOutput)) {
        return QStringLiteral("출력 전용 장비라 캡처(입력)를 할 수 없습니다.");
    }
    return QStringLiteral("입력 기능에 연결하지 못했습니다. 드라이버가 너무 오래되었거나 캡처 장비가 아닐 수 "
                          "있습니다 (드라이버 %1 · %2 이상 필요).")
        .arg(installed, required);
}

void DLDeviceMonitor::deviceArrived(IDeckLink* deckLink)
{
    if (!deckLink) {
        return;
    }
    // The address serves as a key and is not followed. A stored device holds its own reference to
    // the SDK object, so the address cannot be reused while its entry exists.
    const auto key = quintptr(deckLink);
    if (auto device = DLInputDevice::create(deckLink)) {
        onMain(
            [this, key, device] {
                if (!m_discovery) {
                    return; // stopped since: forgotten like every other device
                }
                m_devices.insert(key, device);
                if (m_onDeviceArrived) {
                    m_onDeviceArrived(device);
                }
            },
            this);
        return;
    }
    QString name;
    const char* text = nullptr;
    if (CardSDK::succeeded(deckLink->GetDisplayName(&text)) && text) {
        name = QString::fromUtf8(text);
        std::free(const_cast<char*>(text)); // the SDK hands out malloc'ed texts
    }
    if (name.isEmpty()) {
        name = QStringLiteral("Blackmagic 장비");
    }
    // Worked out here while the SDK object is at hand; the posted lambda carries just the two
    // texts.
    const QString reason = rejectionReason(deckLink, DLDriverInfo::installedVersion());
    onMain(
        [this, name, reason] {
            if (m_discovery && m_onDeviceRejected) {
                m_onDeviceRejected(name, reason);
            }
        },
        this);
}

void DLDeviceMonitor::deviceRemoved(IDeckLink* deckLink)
{
    const auto key = quintptr(deckLink);
    onMain(
        [this, key] {
            // take() gives null for an unknown key, such as a rejected card or one forgotten by
            // stop(), and no removal is reported.
            const auto device = m_devices.take(key);
            if (device && m_onDeviceRemoved) {
                m_onDeviceRemoved(device);
            }
        },
        this);
}
