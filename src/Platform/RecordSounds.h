// The two short sounds of recording: the first recording started, the last recording ended.
#pragma once

enum class RecordSound { Start, Stop };

// Plays the sound from the application's resources (":/sounds/record-start.wav", ":/sounds/record-stop.wav").
// Returns at once. Without an audio device, or when the resource is missing, nothing plays, silently.
// Main thread.
void playRecordSound(RecordSound sound);
