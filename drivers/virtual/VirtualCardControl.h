/* Control functions of the virtual capture-card driver, for tests and benchmarks: the same events a
 * scenario file drives (devices, rolling, slates, on-screen text, signal, format), fault switches, a
 * stepped clock and counters. Every function may be called on any thread; none calls back into the
 * caller except vcard_step (which runs the input's notifications on its capture thread while waiting).
 * Device ids are handed out in increasing order (by vcard_add_device, and to a scenario's devices in
 * their order) and never reused; an unknown id makes a call return -1. */
#ifndef TAKEKEEPER_VIRTUAL_CARD_CONTROL_H
#define TAKEKEEPER_VIRTUAL_CARD_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a camera shows that it rolls; a bit set. */
enum {
    VCARD_ROLL_ANC = 1,         /* HANC packet DID 0x52 SDID 0x4D, payload byte 10 bit 0x02 */
    VCARD_ROLL_TC_FLAG = 2,     /* timecode flag bit 4 */
    VCARD_ROLL_RECORD_RUN = 4,  /* the timecode runs only while rolling */
    VCARD_ROLL_OSD = 8          /* "REC" (red) while rolling, "STBY" otherwise, bottom right */
};

/* Start steps that can be made to fail. */
enum {
    VCARD_STEP_CONFIGURATION = 1, /* the configuration interface is not offered */
    VCARD_STEP_ENABLE_VIDEO = 2,
    VCARD_STEP_ENABLE_AUDIO = 3,
    VCARD_STEP_DISPLAY_MODE = 4,  /* GetDisplayMode gives nothing */
    VCARD_STEP_START_STREAMS = 5
};

/* Timecode sources, a bit set. */
enum { VCARD_TC_RP188 = 1, VCARD_TC_VITC = 2 };

typedef struct VCardCounters {
    uint64_t framesSent;         /* frames with a signal handed to the callback */
    uint64_t framesSentRolling;  /* of those, frames while the camera rolled */
    uint64_t framesWithoutSignal;
    uint64_t audioSampleFrames;
    uint64_t formatNotifications;
    uint64_t rollCount;          /* roll edges seen on delivered frames */
    /* The first delivered frame of the latest roll: its stream time and timecode. */
    int64_t rollStreamTime;
    int64_t rollTimeScale;       /* 0 until a roll was delivered */
    int32_t rollTimecode[4];     /* hours, minutes, seconds, frames; -1 without timecode */
} VCardCounters;

typedef struct VCardInputState {
    int32_t videoEnabled;
    int32_t audioEnabled;
    int32_t streaming;
    int32_t callbackInstalled;
    uint32_t enabledMode;        /* four-character code, 0 when disabled */
    uint32_t videoFlags;
    int64_t connection;          /* configured 'vicn': 1 SDI, 2 HDMI, 0 never set */
    int64_t hancFilter;          /* configured 'hif1', 0 never set */
    int32_t removed;
} VCardInputState;

/* Removes every device (with removal notifications) and stops the scenario timeline; the version goes
 * back to its default. Returns 0. */
int vcard_reset(void);

/* Adds a device from a JSON object (keys: name, camera, kind "input"|"outputOnly"|"legacy"|"other",
 * sdi, hdmi, formatDetection, hanc, mode ("1080p23.98", "2160p59.94", …), timecode {rp188, vitc,
 * run "free"|"record", dropFrame, start "HH:MM:SS:FF", userBits}, roll ["anc","timecode","recordRun",
 * "osd"], tone {hz, levelDb}, anc [{did, sdid, space "vanc"|"hanc", line, bytes [..]}], stepped).
 * The camera shows the letter "camera" in its lower-left corner; without one, the first letter from A on
 * that no present device shows (the cameras of a card show A, B, C, D).
 * Installed discovery callbacks see it arrive. Returns the id, or -1 for a malformed description. */
int vcard_add_device(const char* jsonDescription);
/* Removes a device: discovery callbacks receive the same device object as at its arrival; capture stops. */
int vcard_remove_device(int id);
/* Loads a scenario (the JSON of a scenario file: version, devices [descriptions as above], timeline [{at
 * (seconds), event "roll"|"cut"|"slate"|"osd"|"unplug"|"replug"|"formatChange"|"remove" with device (its
 * place among the scenario's devices, then those added), or "add" with description}], repeatEvery (seconds))
 * after a reset and starts its timeline. Returns 0, or -1 for a malformed scenario, which changes nothing.
 * The events of a free-running device, and every "add", follow the wall clock from the load. Those of a
 * stepped device count its frames instead: an event at t seconds comes before the device's first frame at
 * or after t at its described rate (frames since the load, or since the "add" that brought it), so it
 * lands on the same frame however busy the machine is, and waits while the device is not stepped. */
int vcard_load_scenario(const char* json);
/* The built-in scenario loaded when TAKEKEEPER_VIRTUAL_SCENARIO names no file; static text. */
const char* vcard_default_scenario(void);

/* The driver version the API-information object reports ('vers'); null makes it report none. */
int vcard_set_version(const char* version);

int vcard_set_roll_signals(int id, int rollMask);
int vcard_roll(int id, int rolling);
int vcard_set_signal(int id, int present);
/* The camera switches to mode ("1080p25", …), notified with events (bit 0 display mode, bit 1 field
 * dominance, bit 2 colour space) on the next frame when format detection is on. Without bit 0 the
 * mode stays; mode may then be null. */
int vcard_change_format(int id, const char* mode, uint32_t events);
/* As vcard_change_format with a mode of any size and rate, including broken ones (0 duration). */
int vcard_change_format_custom(int id, int width, int height, int64_t frameDuration, int64_t timeScale,
                               uint32_t events);
/* result: the HRESULT the step answers from now on; 0 makes it succeed again. */
int vcard_fail_step(int id, int step, int32_t result);
int vcard_set_timecode(int id, int sources, int recordRun, int dropFrame, const char* start, uint32_t userBits);
int vcard_set_tone(int id, double hz, double levelDb);
/* Adds a packet to every frame (space: 0 VANC, 1 HANC; HANC packets pass only the card's HANC filter). */
int vcard_add_anc(int id, uint8_t did, uint8_t sdid, int space, int line, const uint8_t* bytes, int size);
int vcard_clear_anc(int id);

/* On-screen text in slot 0..7 at (x, y) as fractions of the picture, height as a fraction of the
 * picture height, colour 0xRRGGBB; null or empty text clears the slot. */
int vcard_osd(int id, int slot, const char* text, double x, double y, double height, uint32_t rgb);
/* A clapperboard in the middle of the picture, from texts, or from an image file (imagePath not null). */
int vcard_slate(int id, const char* scene, const char* take, const char* roll, const char* camera);
int vcard_slate_image(int id, const char* imagePath);
int vcard_slate_off(int id);

/* Stepped clock: while on, the input's capture thread delivers frames only when vcard_step asks. */
int vcard_set_stepped(int id, int stepped);
/* Delivers exactly count frames (with their audio, and a pending format notification first) on the
 * input's capture thread and returns how many were delivered (fewer when the streams stop or after 30 s).
 * Returns 0 at once when the input is not streaming or not stepped. */
int vcard_step(int id, int count);

int vcard_counters(int id, VCardCounters* counters);
int vcard_input_state(int id, VCardInputState* state);
/* The device's IDeckLink object (no reference added), or null. */
void* vcard_device_object(int id);

#ifdef __cplusplus
}
#endif

#endif
