// The camera area while the session has no channel: the logo, the session's message and, when something
// is wrong, the diagnosis with a button that copies the full report; the driver hint when the capture-card
// driver is not installed at all.
#pragma once

#include "App/DeviceDiagnostics.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

class WaitingView : public QWidget {
    Q_OBJECT
public:
    static const QString kCopyTitle;   // "진단 정보 복사"
    static const QString kCopiedTitle; // "복사했습니다 ✓"
    static const QString kDriverHint;
    static const QString kDownloadHint;
    static const QString kSupportUrl;  // the vendor's Korean support page
    static const QString kSupportTitle;

    // Which blocks show.
    struct Blocks {
        bool message = false;
        bool problem = false;
        bool driverHint = false;
        friend bool operator==(const Blocks&, const Blocks&) = default;
    };
    // The message shows when it is not empty; the problem block when the message is not empty and the
    // diagnostics name a problem; the driver hint when the driver is not installed, whatever else holds.
    static Blocks blocksFor(const QString& message, const DeviceDiagnostics& diagnostics, bool driverInstalled);

    // driverInstalled: whether the capture-card driver library is installed, asked on every update; the
    // bridge's own check unless a test gives one.
    explicit WaitingView(QWidget* parent = nullptr, std::function<bool()> driverInstalled = {});

    // The session's current values; each call shows them and checks the driver again. The copied state
    // stays for as long as this view exists.
    void setState(const QString& message, const DeviceDiagnostics& diagnostics);

    bool copied() const { return m_copied; }
    Blocks blocks() const { return m_blocks; }
    QPushButton* copyButton() const { return m_copy; }

    // Puts the report of the diagnostics shown on the clipboard (replacing what it held) and marks it copied.
    void copyReport();

    // The lines of text at most maxWidth wide in font: broken between words, and inside a word that is wider
    // than maxWidth by itself (a device name without spaces). Nothing of the text is left out.
    static QStringList wrappedLines(const QString& text, const QFont& font, int maxWidth);
    // The diagnosis as shown: its lines, centred.
    QStringList problemLines() const { return m_problemLines; }

private:
    std::function<bool()> m_driverInstalled;
    QString m_message;
    DeviceDiagnostics m_diagnostics;
    bool m_copied = false;
    Blocks m_blocks;

    QLabel* m_messageLabel;
    QWidget* m_problemBlock;
    QWidget* m_problemText;
    QStringList m_problemLines;
    QPushButton* m_copy;
    QWidget* m_driverBlock;
};
