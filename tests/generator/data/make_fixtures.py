#!/usr/bin/python3
"""Renders the audio fixtures of the generator's transcription tests: a piano playing C4, E4 and G4
one after another, about 3 s of mono audio at 44.1 kHz, as WAV, FLAC, Ogg Vorbis, AIFF and MP3.

Needs fluidsynth with the FluidR3 General MIDI sound font, sox and lame (all Debian packages). Run
it from anywhere; it writes next to itself. The files are committed; rerun only to change them,
and keep the note times below in step with the tests.
"""

import os
import struct
import subprocess
import tempfile

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
LENGTH_SECONDS = 3.0
TICKS_PER_QUARTER = 480     # at 120 BPM one tick is 1/960 s
NOTES = [(60, 0.25, 0.85), (64, 1.00, 1.60), (67, 1.75, 2.35)]     # pitch, start s, end s
HERE = os.path.dirname(os.path.abspath(__file__))


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path):
    events = [(0, bytes([0xC0, 0]))]    # program 0: acoustic grand piano
    for pitch, start, end in NOTES:
        events.append((round(start * 960), bytes([0x90, pitch, 100])))
        events.append((round(end * 960), bytes([0x80, pitch, 0])))
    events.sort(key=lambda e: e[0])

    track = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20")     # 500000 us per quarter note
    now = 0
    for tick, data in events:
        track += variable_length(tick - now) + data
        now = tick
    track += b"\x00\xFF\x2F\x00"

    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def run(*args):
    subprocess.run(args, check=True)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        midi = os.path.join(scratch, "line.mid")
        rendered = os.path.join(scratch, "rendered.wav")
        write_midi(midi)
        run("fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.8", "-r", str(RATE),
            "-F", rendered, SOUND_FONT, midi)

        wav = os.path.join(HERE, "c4_e4_g4.wav")
        run("sox", rendered, "-c", "1", "-b", "16", wav, "trim", "0", str(LENGTH_SECONDS))
        run("sox", wav, os.path.join(HERE, "c4_e4_g4.flac"))
        run("sox", wav, "-C", "3", os.path.join(HERE, "c4_e4_g4.ogg"))
        run("sox", wav, os.path.join(HERE, "c4_e4_g4.aiff"))
        run("lame", "--quiet", "-b", "96", "-m", "m", wav, os.path.join(HERE, "c4_e4_g4.mp3"))


if __name__ == "__main__":
    main()
