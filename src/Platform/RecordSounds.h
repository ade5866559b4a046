// The two short sounds of recording: the first recording started, the last recording ended.
#pragma once

enum class RecordSound { Start, Stop };

// Plays the sound from the application's resources (":/sounds/record-start.wav", ":/sounds/record-stop.wav")
// on the sound layer's own thread. Any thread; returns at once and never waits for the sound server.
// Without an audio device, or when the resource is missing, nothing plays, silently; a sound that the
// sound server held up past kLatestMs after it was asked for is not played late.
void playRecordSound(RecordSound sound);

inline constexpr int kRecordSoundLatestMs = 1000;
