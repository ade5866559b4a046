// The trigger that reads "REC", "STBY" and "PLAY" from the camera's on-screen display in the lowest part
// of the picture, with text recognition running away from the channel's work queue.
#pragma once

#include "Trigger/TriggerDetector.h"
#include "Vision/TextRecognizer.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SerialQueue;

// What one scan read, carried from the recognition pool to the trigger's result queue.
struct OSDScanFindings {
    bool hasResults = false; // the recogniser returned a result list at all
    bool isEmpty = true;     // that list had no observation
    bool link = false;
    bool rec = false;
    bool standby = false;
    bool play = false;
    std::optional<bool> fpsColored; // colour of the last lower-band "FPS" text of the scan; none without one
};

class OSDRecTrigger final : public FrameAwareTrigger, public std::enable_shared_from_this<OSDRecTrigger> {
    struct Key {};

public:
    static constexpr int64_t kScanEveryFrames = 6;
    static constexpr float kMinConfidence = 0.3f; // a float, as the recogniser reports it
    static constexpr double kLowerBand = 0.22;    // normalised height from the bottom of the picture
    static constexpr int64_t kLinkHoldScans = 14;
    static constexpr int64_t kStandbyScansToStop = 2;

    // resultQueue: the channel's work queue (not null), where every scan result is applied. The trigger
    // is always shared-owned, so a scan that ends after the trigger is gone can tell (it holds it weakly).
    static std::shared_ptr<OSDRecTrigger> create(std::shared_ptr<SerialQueue> resultQueue);
    OSDRecTrigger(Key, std::shared_ptr<SerialQueue> resultQueue);

    // Returns the held state; ignores its arguments. Result queue only.
    TriggerState evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                          const DLAncPackets& ancillary) override;
    // Counts the frame and, on every 6th while no scan is in flight, starts a scan of it. Result queue only.
    void didReceiveFrame(const PixelBufferRef& frame) override;

    // The last change to recording came from "PLAY" without "REC". Result queue only.
    bool lastTriggerWasPlay() const { return m_lastTriggerWasPlay; }

    // The letter runs of text, in order: "●REC 00:01:02" gives "REC"; "23.98FPS" gives "FPS".
    static QStringList words(const QString& text);
    // Whether upper-case text is a wireless video link's status ("LINK OK", "5.8GHZ", "SEARCHING").
    static bool isLinkStatusText(const QString& upperText);
    // Whether the text in bbox (normalised, origin bottom-left) is coloured rather than white, grey or
    // black. Any thread; reads the frame only.
    static bool isFpsColorNonWhite(const PixelBuffer& frame, const QRectF& bbox);

    // Reads one scan's observations into findings. Recognition pool thread; reads the frame only.
    static OSDScanFindings readObservations(const std::optional<QList<RecognizedText>>& observations,
                                            const PixelBuffer& frame);

private:
    void apply(const OSDScanFindings& findings);
    void holdStep(const OSDScanFindings& findings);
    void countStandby();

    // All fields: result queue only.
    TriggerState m_state = TriggerState::Unknown;
    bool m_scanning = false;
    int64_t m_frameCount = 0;
    int64_t m_recCount = 0;
    int64_t m_stbyCount = 0;
    bool m_fpsOvercrank = false;
    bool m_lastTriggerWasPlay = false;
    int64_t m_linkHoldScans = 0;
    const std::shared_ptr<SerialQueue> m_resultQueue;
};
