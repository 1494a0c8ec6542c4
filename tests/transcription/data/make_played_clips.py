"""Writes the two played clips the transcription tests pin the notes of, and their notes.

line_22050.wav is a line on a tenor saxophone at 22050 Hz (the model's rate), chords_44100.wav
passages of two to four voices on an electric grand at 44100 Hz (so that the resampler takes part),
both 4 s, rendered with fluidsynth from seeded note lists of tools/models/note_cnn_data.py, programs
that no training clip uses. Each clip's .notes file holds what melvanta-transcribe finds in it at
the default settings, one note a line: pitch, first frame, end frame, velocity. A change of the
pipeline that is meant to leave the notes alone must leave these files as they are.

Run with Debian's Python (fluidsynth and fluid-soundfont-gm installed) and the tool of the build
whose notes are to be pinned:
    /usr/bin/python3 tests/transcription/data/make_played_clips.py <build>/tools/transcribe/melvanta-transcribe
"""

import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "models"))
import note_cnn_data as data  # noqa: E402

SECONDS = 4.0
FRAME_SECONDS = 256 / 22050
CLIPS = (
    # name, kind, seed, GM program, sample rate
    ("line_22050", "line", 11, 66, 22050),
    ("chords_44100", "poly", 12, 2, 44100),
)


def render(notes, program, rate):
    with tempfile.TemporaryDirectory() as folder:
        midi, wav = os.path.join(folder, "clip.mid"), os.path.join(folder, "clip.wav")
        data.write_midi(midi, notes, program)
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(rate),
                        "-O", "s16", "-T", "wav", "-F", wav, data.SOUNDFONT, midi],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with wave.open(wav, "rb") as w:
            channels = w.getnchannels()
            samples = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, channels)
    mono = samples.astype(np.int32).sum(axis=1) // channels
    n = int(SECONDS * rate)
    return np.pad(mono, (0, max(0, n - len(mono))))[:n].astype(np.int16)


def main():
    tool = sys.argv[1]
    for name, kind, seed, program, rate in CLIPS:
        low, high = data.HELD_OUT_PROGRAMS[program]
        notes = [n for n in data.generate_notes(np.random.default_rng(seed), kind, low, high) if n[1] < SECONDS - 0.3]
        notes = [(p, s, min(e, SECONDS - 0.2), v) for p, s, e, v in notes]
        path = os.path.join(HERE, name + ".wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(render(notes, program, rate).tobytes())
        found = json.loads(subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout)["notes"]
        with open(os.path.join(HERE, name + ".notes"), "w") as f:
            for n in found:
                f.write("%d %d %d %d\n" % (n["pitch"], round(n["startTime"] / FRAME_SECONDS),
                                           round(n["endTime"] / FRAME_SECONDS), n["velocity"]))
        print("%s: %d notes played, %d found" % (name, len(notes), len(found)))


if __name__ == "__main__":
    main()
