#!/usr/bin/env python3
"""Writes the two record sounds: a short bright tick when the first recording starts, a soft low pop when
the last one ends. Run once; the WAV files are committed beside it."""
import math
import struct
import wave

RATE = 22050


def write(name, seconds, pitch, decay, sweep=0.0, level=0.5):
    frames = int(RATE * seconds)
    samples = []
    phase = 0.0
    for i in range(frames):
        t = i / RATE
        freq = pitch * (1.0 - sweep * t / seconds)
        phase += 2 * math.pi * freq / RATE
        attack = min(1.0, i / (0.002 * RATE))
        value = level * attack * math.exp(-t * decay) * math.sin(phase)
        samples.append(int(max(-1.0, min(1.0, value)) * 32767))
    with wave.open(name, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % frames, *samples))


write("record-start.wav", 0.18, 2400.0, 28.0)
write("record-stop.wav", 0.16, 520.0, 30.0, sweep=0.5, level=0.6)
