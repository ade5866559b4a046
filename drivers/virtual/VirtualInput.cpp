// A virtual capture input as the bridge sees it: the SDK interfaces of the device, its input, its
// attributes and its configuration, with the answers a card gives (and the failures a test switched on).
#include "VirtualInput.h"

namespace vcard {

using namespace CardSDK;

VirtualInput::VirtualInput(int id, const InputDescription& description)
    : m_id(id), m_cameraLetter(description.camera), m_kind(description.kind), m_name(description.name), m_sdi(description.sdi),
      m_hdmi(description.hdmi), m_formatDetection(description.formatDetection), m_hanc(description.hanc),
      m_signalMode(description.mode), m_rollSignals(description.rollSignals),
      m_timecodeSources(description.timecodeSources), m_recordRun(description.recordRun),
      m_dropFrame(description.dropFrame), m_timecodeStart(description.timecodeStart),
      m_userBits(description.userBits), m_toneHz(description.toneHz), m_toneLevelDb(description.toneLevelDb),
      m_packets(description.packets), m_stepped(description.stepped), m_frames(description.hanc)
{
    m_content.cameraLetter = description.camera;
    // -1 in each field means no timecode; zeros would read as a real 00:00:00:00 before the first
    // roll.
    m_counters.rollTimecode[0] = m_counters.rollTimecode[1] = m_counters.rollTimecode[2] = m_counters.rollTimecode[3] = -1;
}

VirtualInput::~VirtualInput()
{
    std::unique_lock lock(m_mutex);
    // The capture thread has to end before the callback is released and the members go away.
    // stopThread takes the lock object itself, hence a unique_lock here.
    stopThread(lock);
    if (m_callback) {
        m_callback->Release();
    }
}

HRESULT VirtualInput::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    // IUnknown is answered with the IDeckLink pointer whichever interface the question came
    // through: by COM's rule, two interfaces belong to one object when their IUnknown pointers are
    // equal.
    if (answer<IDeckLink>(this, iid, IID_IDeckLink, out) || answer<IDeckLink>(this, iid, IID_IUnknown, out)) {
        return S_OK;
    }
    switch (m_kind) {
    case DeviceKind::Input: {
        // Guards m_faults. Any failure set for VCARD_STEP_CONFIGURATION hides the configuration
        // interface; the caller then sees E_NOINTERFACE, not the chosen result.
        std::lock_guard lock(m_mutex);
        if (answer<IDeckLinkInput>(this, iid, IID_IDeckLinkInput, out) ||
            answer<IDeckLinkProfileAttributes>(this, iid, IID_IDeckLinkProfileAttributes, out) ||
            (!m_faults.result(VCARD_STEP_CONFIGURATION) &&
             answer<IDeckLinkConfiguration>(this, iid, IID_IDeckLinkConfiguration, out))) {
            return S_OK;
        }
        break;
    }
    case DeviceKind::OutputOnly:
        if (answer<IDeckLinkOutput>(this, iid, IID_IDeckLinkOutput, out) ||
            answer<IDeckLinkProfileAttributes>(this, iid, IID_IDeckLinkProfileAttributes, out)) {
            return S_OK;
        }
        break;
    // The pointer given for the old identifier is the plain IDeckLink one, so it must not be used
    // to call input methods.
    case DeviceKind::Legacy:
        // A driver of an earlier generation: its input answers only the old identifier.
        if (answer<IDeckLink>(this, iid, kLegacyInputIIDs[0], out)) {
            return S_OK;
        }
        break;
    case DeviceKind::Other:
        break;
    }
    return E_NOINTERFACE;
}

HRESULT VirtualInput::GetDisplayName(const char** name)
{
    if (!name) {
        return E_POINTER;
    }
    *name = copyText(m_name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT VirtualInput::SetCallback(IDeckLinkInputCallback* callback)
{
    // The new reference is taken before the old one is released, so installing the same callback
    // again cannot drop its count to zero in between. Null just removes the callback.
    if (callback) {
        callback->AddRef();
    }
    IDeckLinkInputCallback* previous = nullptr;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_callback, callback);
    }
    if (previous) {
        previous->Release(); // outside the lock: the capture thread may hold its own reference
    }
    return S_OK;
}

HRESULT VirtualInput::EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t flags)
{
    std::lock_guard lock(m_mutex);
    // S_OK is 0, so the branch is taken only for a switched-on fault, whose result goes out
    // unchanged before any state is looked at or altered.
    if (const HRESULT result = m_faults.result(VCARD_STEP_ENABLE_VIDEO)) {
        return result;
    }
    if (m_removed) {
        return E_FAIL;
    }
    // Enabled once; again only to switch modes while the streams are paused.
    if (m_videoEnabled && !pausedForReconfiguration()) {
        return E_ACCESSDENIED;
    }
    const VideoMode* mode = modeByCode(displayMode);
    if (!mode && displayMode == m_signalMode.code) {
        mode = &m_signalMode; // a mode of the camera's own, announced by a format change
    }
    if (!mode || pixelFormat != kPixelFormat8BitYUV) {
        return E_INVALIDARG;
    }
    // Copied, because mode may point at m_signalMode: a later format change must not alter what
    // the caller enabled.
    m_enabledMode = *mode;
    m_videoFlags = flags;
    m_videoEnabled = true;
    return S_OK;
}

HRESULT VirtualInput::DisableVideoInput()
{
    std::lock_guard lock(m_mutex);
    // Leaves m_streaming alone and succeeds even when nothing was enabled; ending the streams is
    // up to StopStreams.
    m_videoEnabled = false;
    m_enabledMode = {};
    m_videoFlags = 0;
    return S_OK;
}

HRESULT VirtualInput::EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount)
{
    std::lock_guard lock(m_mutex);
    if (const HRESULT result = m_faults.result(VCARD_STEP_ENABLE_AUDIO)) {
        return result;
    }
    if (m_audioEnabled && !pausedForReconfiguration()) {
        return E_ACCESSDENIED;
    }
    // 48 kHz, 16 bit, two channels is the one accepted format. It is tested after the enabled
    // check, so a wrong format on a running input gives E_ACCESSDENIED, not E_INVALIDARG.
    if (sampleRate != kAudioSampleRate48kHz || sampleType != kAudioSampleType16BitInteger || channelCount != 2) {
        return E_INVALIDARG;
    }
    m_audioEnabled = true;
    return S_OK;
}

HRESULT VirtualInput::DisableAudioInput()
{
    std::lock_guard lock(m_mutex);
    m_audioEnabled = false;
    return S_OK;
}

HRESULT VirtualInput::GetDisplayMode(uint32_t displayMode, IDeckLinkDisplayMode** mode)
{
    if (!mode) {
        return E_POINTER;
    }
    *mode = nullptr;
    std::lock_guard lock(m_mutex);
    if (const HRESULT result = m_faults.result(VCARD_STEP_DISPLAY_MODE)) {
        return result;
    }
    // Looks only among the known modes. Unlike EnableVideoInput it does not fall back on the
    // camera's current mode.
    const VideoMode* found = modeByCode(displayMode);
    if (!found) {
        return E_INVALIDARG;
    }
    *mode = new DisplayMode(*found);
    return S_OK;
}

HRESULT VirtualInput::StartStreams()
{
    std::unique_lock lock(m_mutex);
    if (const HRESULT result = m_faults.result(VCARD_STEP_START_STREAMS)) {
        return result;
    }
    // Starting paused streams only lifts the pause: the same thread goes on, and neither the
    // frames nor the requested steps are reset.
    if (m_streaming) {
        if (!m_paused) {
            return E_ACCESSDENIED;
        }
        m_paused = false;
        return S_OK;
    }
    // Video must be enabled first; audio and a callback are not required here.
    if (!m_videoEnabled || m_removed) {
        return E_UNEXPECTED;
    }
    stopThread(lock); // a thread that stopped itself from its own callback is joined here
    // Set only after stopThread: clearing m_stopRequested earlier would take the request away from
    // a thread that still has to end.
    m_streaming = true;
    m_paused = false;
    m_stopRequested = false;
    m_threadFinished = false;
    // Steps left over from the previous run are dropped, or a stepped input would deliver frames
    // nobody asked for.
    m_stepsRequested = 0;
    // A card that detects formats tells at once when the camera sends another mode than the one enabled;
    // the first frame's tick carries the notification.
    if (!(m_signalMode == m_enabledMode) && m_signalMode.isValid()) {
        // Added to what is already pending, so a colour space change (bit 2) waiting from before
        // the start goes out together with it: 4 becomes 5.
        m_pendingEvents |= kFormatChangedDisplayMode;
    }
    m_frames.restart(m_enabledMode);
    // A camera that is already rolling when the streams start thus counts as a new roll at its
    // first rolling frame.
    m_lastDeliveredRolling = false;
    startThread();
    return S_OK;
}

HRESULT VirtualInput::StopStreams()
{
    std::unique_lock lock(m_mutex);
    // Paused streams still count as streaming and can be stopped without being resumed.
    if (!m_streaming) {
        return E_UNEXPECTED;
    }
    stopThread(lock);
    return S_OK;
}

HRESULT VirtualInput::PauseStreams()
{
    std::lock_guard lock(m_mutex);
    if (!m_streaming) {
        return E_UNEXPECTED;
    }
    // m_streaming stays true and the thread is not stopped. This is the state in which the enable
    // calls may be repeated to change modes, until StartStreams lifts it. Pausing twice is no
    // error.
    m_paused = true;
    return S_OK;
}

HRESULT VirtualInput::FlushStreams() { return S_OK; } // nothing is ever queued

HRESULT VirtualInput::GetFlag(uint32_t attribute, bool* value)
{
    if (!value) {
        return E_POINTER;
    }
    if (attribute == kAttrSupportsInputFormatDetection) {
        *value = m_formatDetection;
        return S_OK;
    }
    if (attribute == kAttrSupportsHANCInput) {
        *value = m_hanc;
        return S_OK;
    }
    return E_INVALIDARG;
}

// Serves two interfaces at once: the connections belong to the attributes, the HANC filter to the
// configuration.
HRESULT VirtualInput::GetInt(uint32_t item, int64_t* value)
{
    if (!value) {
        return E_POINTER;
    }
    // A bit set of all connectors the device has, so one with SDI and HDMI reports both bits,
    // whereas SetInt takes a single connection value.
    if (item == kAttrVideoInputConnections) {
        *value = (m_sdi ? kConnectionBitSDI : 0) | (m_hdmi ? kConnectionBitHDMI : 0);
        return S_OK;
    }
    std::lock_guard lock(m_mutex);
    if (item == kConfigHANCInputFilter1) {
        *value = m_hancFilter;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT VirtualInput::SetInt(uint32_t item, int64_t value)
{
    std::lock_guard lock(m_mutex);
    if (item == kConfigVideoInputConnection) {
        // Only a connector the device has can be chosen; a refused value leaves the earlier choice
        // in place.
        if ((value == kConnectionValueSDI && m_sdi) || (value == kConnectionValueHDMI && m_hdmi)) {
            m_connection = value;
            return S_OK;
        }
        return E_INVALIDARG;
    }
    if (item == kConfigHANCInputFilter1) {
        // E_NOTIMPL tells a card without HANC from an unknown item, which gives E_INVALIDARG.
        if (!m_hanc) {
            return E_NOTIMPL;
        }
        m_hancFilter = value;
        return S_OK;
    }
    return E_INVALIDARG;
}

} // namespace vcard
