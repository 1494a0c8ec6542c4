"""Training and held-out data for the note CNN: generated MIDI, rendered audio, exact labels.

Every clip is drawn from a seeded generator: a list of notes (pitch, start, end, velocity) of one
of four kinds (isolated notes, monophonic lines, block chords, polyphonic passages of 1 to 4
voices), rendered either by fluidsynth with one General MIDI program or as plain harmonic tones
synthesised here. The held-out set uses GM programs the training set never hears, so its figures
say how the model does on timbres it has not learnt. Half of the training clips (not those of the
first round) are then given a room, an EQ tilt, noise and a level (augment). The third round's
split adds octave-doubled chords, dense voices and long sustains; the octave set (held-out programs)
holds chords and lines doubled at the octave, where the upper note is the one easily lost.

Labels follow the feature model's conventions (frame k centred on sample 256 k; contour bin
3 s + 1 on semitone 21 + s): a note sounds in the frames whose centres lie in [start, end), its
onset is the frame nearest its start.

Run with /usr/bin/python3 (Debian's numpy); the clips are written as .npz files into a scratch
folder and never committed.
"""

import os
import subprocess
import tempfile
import wave

import numpy as np

SAMPLE_RATE_HZ = 22050
HOP_SAMPLES = 256
FRAMES_PER_SECOND = SAMPLE_RATE_HZ / HOP_SAMPLES
LOWEST_MIDI = 21
NUM_KEYS = 88
NUM_CONTOUR_BINS = 3 * NUM_KEYS
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
CLIP_SECONDS = 8.0
RELEASE_SECONDS = 0.6   # rendered beyond the last note-off so the tail is not cut

# GM program -> usable MIDI range. Training and held-out programs come from the same families
# (keyboards, mallets, organs, guitars, bass, strings, brass, reeds, pipes, synth leads); training
# also has voices, synth pads and the ethnic instruments. It holds every melodic program outside the
# held-out list except those whose sounding pitch is not the key's (glockenspiel, tubular bells,
# guitar harmonics, fifths lead), the orchestra hit, timpani, the synth effects (96 - 103) and the
# percussion and sound effects from 112 on.
TRAIN_PROGRAMS = {
    0: (21, 108), 3: (21, 108), 4: (28, 103), 6: (29, 101), 7: (36, 96), 10: (60, 108), 11: (53, 89),
    12: (45, 96), 15: (48, 96), 16: (24, 96), 18: (24, 96), 19: (24, 96), 20: (36, 96), 21: (41, 89),
    22: (60, 84), 23: (41, 89), 24: (40, 84), 26: (40, 86), 28: (40, 76), 29: (40, 86), 30: (40, 86),
    32: (28, 60), 34: (28, 60), 35: (28, 60), 36: (28, 60), 37: (28, 60), 38: (28, 67), 39: (28, 67),
    40: (55, 100), 42: (36, 76), 43: (28, 60), 44: (36, 96), 45: (28, 96), 46: (24, 103), 48: (28, 96),
    50: (36, 96), 51: (36, 96), 52: (48, 79), 53: (48, 79), 54: (48, 84), 56: (52, 84), 57: (40, 72),
    58: (28, 58), 59: (52, 82), 61: (36, 84), 62: (36, 84), 63: (36, 84), 64: (56, 87), 65: (49, 81),
    67: (36, 69), 68: (58, 91), 69: (52, 81), 71: (50, 91), 72: (74, 102), 73: (60, 96), 75: (60, 96),
    76: (60, 84), 77: (55, 84), 78: (60, 96), 79: (60, 96), 80: (36, 96), 81: (36, 96), 83: (36, 96),
    84: (36, 96), 85: (48, 84), 87: (28, 72), 88: (36, 96), 89: (36, 96), 90: (36, 96), 91: (36, 96),
    92: (36, 96), 93: (36, 96), 94: (36, 96), 95: (36, 96), 104: (48, 84), 105: (48, 84), 106: (50, 84),
    107: (55, 96), 108: (60, 96), 109: (48, 77), 110: (55, 96), 111: (60, 91),
}
# The first training round's 24 programs (in its order, which the seeded draws depend on); the
# second round warm-starts from that model (train_note_cnn.py --init).
FIRST_ROUND_TRAIN_PROGRAMS = {
    0: (21, 108), 4: (28, 103), 6: (29, 101), 11: (53, 89), 12: (45, 96), 16: (24, 96),
    19: (24, 96), 21: (41, 89), 24: (40, 84), 26: (40, 86), 32: (28, 60), 40: (55, 100),
    42: (36, 76), 48: (28, 96), 56: (52, 84), 57: (40, 72), 61: (36, 84), 65: (49, 81),
    68: (58, 91), 71: (50, 91), 73: (60, 96), 80: (36, 96), 81: (36, 96), 46: (24, 103),
}
HELD_OUT_PROGRAMS = {
    1: (21, 108), 2: (21, 108), 5: (28, 103), 8: (60, 108), 13: (65, 108), 17: (36, 96),
    25: (40, 84), 27: (40, 86), 33: (28, 60), 41: (48, 88), 49: (36, 96), 60: (41, 77),
    66: (44, 76), 70: (34, 75), 74: (60, 96), 82: (36, 96),
}
# Piano is what most users record: it gets a larger share than the other programs.
PIANO_SHARE = 0.3
SYNTH_SHARE = 0.15      # plain harmonic tones synthesised with NumPy
AUGMENT_SHARE = 0.5     # training clips given a room, EQ, noise and level (augment); not in the first round

# Seeds of the "train" split (every round trains on it) and of the held-out set.
TRAIN_SEED = 1234
HELD_OUT_SEED = 5678
KINDS = ("single", "line", "chord", "poly")
MONOPHONIC_KINDS = ("single", "line")
# The third round adds clips where polyphony was weakest: octave doublings (a note and the note an
# octave below starting together), dense polyphony of 4 - 6 voices and long sustained chords.
THIRD_ROUND_KINDS = ("single", "line", "chord", "poly", "octave", "dense", "sustain", "octave")
THIRD_ROUND_SEED = 4321
# Mallets, strings and ensembles, which the second round's shares left weak: a third round clip
# draws from these this often (after the piano share).
THIRD_ROUND_TIMBRES = (11, 12, 40, 42, 44, 45, 48, 50, 51, 52, 53, 61, 62, 63, 46)
THIRD_ROUND_TIMBRE_SHARE = 0.3
# The octave set: chords and passages with octave doublings in several registers, rendered with
# held-out programs only, so its figures are of timbres training never hears.
OCTAVE_KINDS = ("octave", "octave_passage")
OCTAVE_SEED = 8765
# Held-out single lines played as a singer or a lead sound plays them: with vibrato, or gliding
# from note to note (portamento), both made with pitch bend, on the held-out programs that hold a
# note. The reference is the played key; the bend must not make it several notes.
EXPRESSIVE_KINDS = ("vibrato", "portamento")
EXPRESSIVE_PROGRAMS = {p: HELD_OUT_PROGRAMS[p] for p in (41, 49, 60, 66, 70, 74, 82)}
EXPRESSIVE_SEED = 2468
BEND_RANGE_SEMITONES = 12
BEND_STEP_SECONDS = 0.01


# ---------------------------------------------------------------------------------------------
# Note lists

def _pitch(rng, low, high):
    # Half the draws centre on the common range (around middle C), half are uniform over the range.
    if rng.random() < 0.5:
        p = int(round(rng.normal(62.0, 11.0)))
    else:
        p = int(rng.integers(low, high + 1))
    return int(np.clip(p, low, high))


def _duration(rng):
    return float(np.exp(rng.uniform(np.log(0.05), np.log(2.0))))


def _velocity(rng):
    return int(rng.integers(35, 127))


def generate_notes(rng, kind, low, high, seconds=CLIP_SECONDS):
    """[(pitch, start, end, velocity)] of one clip of the given kind within [low, high]."""
    notes = []
    beat = rng.uniform(0.2, 0.8)  # the clip's tempo: one beat in seconds
    t = rng.uniform(0.05, 0.5)
    if kind == "single":
        while t < seconds - 0.1:
            d = min(_duration(rng), seconds - t)
            notes.append((_pitch(rng, low, high), t, t + d, _velocity(rng)))
            t += d + rng.uniform(0.1, 0.8)
    elif kind == "line":
        p = _pitch(rng, low, high)
        while t < seconds - 0.1:
            d = min(beat * rng.choice([0.25, 0.5, 1.0, 1.5, 2.0]), 2.0, seconds - t)
            d = max(d, 0.05)
            legato = rng.random() < 0.5
            length = d if legato else d * rng.uniform(0.4, 0.95)
            notes.append((p, t, t + max(length, 0.05), _velocity(rng)))
            t += d
            step = int(rng.choice([-12, -7, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 7, 12]))
            p = int(np.clip(p + step, low, high)) if rng.random() < 0.85 else _pitch(rng, low, high)
    elif kind == "chord":
        while t < seconds - 0.1:
            d = min(beat * rng.choice([0.5, 1.0, 2.0, 3.0]), 2.0, seconds - t)
            root = _pitch(rng, low, max(low, high - 12))
            shape = [0] + sorted(rng.choice(np.arange(1, 20), size=int(rng.integers(1, 4)), replace=False))
            for interval in shape:
                if root + interval <= high:
                    notes.append((int(root + interval), t, t + max(d * 0.95, 0.05), _velocity(rng)))
            t += d + (rng.uniform(0.0, 0.4) if rng.random() < 0.5 else 0.0)
    elif kind == "octave":
        # Block chords of which one or two notes are doubled an octave above (or below), in any register.
        while t < seconds - 0.1:
            d = min(beat * rng.choice([0.5, 1.0, 2.0, 3.0]), 2.5, seconds - t)
            root = int(rng.integers(low, max(low, high - 12) + 1))
            shape = {0, 12}
            for interval in rng.choice(np.arange(1, 12), size=int(rng.integers(0, 3)), replace=False):
                shape.add(int(interval))
                if rng.random() < 0.3:
                    shape.add(int(interval) + 12)
            if rng.random() < 0.2:
                shape.add(24)
            length = max(d * rng.uniform(0.7, 0.98), 0.08)
            for interval in sorted(shape):
                if root + interval <= high:
                    notes.append((root + interval, t, t + length, _velocity(rng)))
            t += d + (rng.uniform(0.0, 0.4) if rng.random() < 0.5 else 0.0)
    elif kind == "octave_passage":
        # A line doubled at the octave (both notes start together) over a bass or inner voice.
        p = int(rng.integers(low, max(low, high - 12) + 1))
        while t < seconds - 0.1:
            d = max(min(beat * rng.choice([0.5, 1.0, 1.5, 2.0]), 2.0, seconds - t), 0.08)
            length = d * rng.uniform(0.6, 0.97)
            notes.append((p, t, t + length, _velocity(rng)))
            if p + 12 <= high:
                notes.append((p + 12, t, t + length, _velocity(rng)))
            if rng.random() < 0.3:
                other = p + int(rng.choice([3, 4, 5, 7, 8, 9]))
                if other <= high and other != p + 12:
                    notes.append((other, t, t + length, _velocity(rng)))
            t += d
            step = int(rng.choice([-7, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 7]))
            p = int(np.clip(p + step, low, max(low, high - 12)))
    elif kind == "dense":
        # Four to six overlapping voices over the whole range: dense band and piano textures.
        voices = int(rng.integers(4, 7))
        for v in range(voices):
            tv = rng.uniform(0.05, 1.0)
            centre = int(rng.integers(low, high + 1))
            while tv < seconds - 0.1:
                d = min(_duration(rng) * 1.5, seconds - tv)
                p = int(np.clip(centre + rng.integers(-7, 8), low, high))
                notes.append((p, tv, tv + max(d, 0.05), _velocity(rng)))
                tv += d + (rng.uniform(0.0, 0.3) if rng.random() < 0.5 else 0.0)
    elif kind == "sustain":
        # Long held chords (2 - 6 s) under a moving upper line: sustains must stay one note.
        tv = rng.uniform(0.05, 0.5)
        while tv < seconds - 0.5:
            d = min(rng.uniform(2.0, 6.0), seconds - tv)
            root = int(rng.integers(low, max(low, high - 12) + 1))
            for interval in {0, int(rng.choice([3, 4])), 7, int(rng.choice([0, 12]))}:
                if root + interval <= high:
                    notes.append((root + interval, tv, tv + d, _velocity(rng)))
            tv += d + rng.uniform(0.0, 0.3)
        tv = rng.uniform(0.05, 1.0)
        while tv < seconds - 0.1:
            d = min(_duration(rng), seconds - tv)
            notes.append((_pitch(rng, low, high), tv, tv + d, _velocity(rng)))
            tv += d + rng.uniform(0.0, 0.5)
    else:  # "poly": independent voices, each a line in its own register
        voices = int(rng.integers(2, 5))
        span = (high - low) / voices
        for v in range(voices):
            vlow, vhigh = int(low + v * span), int(low + (v + 1) * span)
            tv = rng.uniform(0.05, 1.0)
            while tv < seconds - 0.1:
                d = min(_duration(rng), seconds - tv)
                notes.append((int(rng.integers(vlow, max(vlow, vhigh) + 1)), tv, tv + d, _velocity(rng)))
                tv += d + (rng.uniform(0.0, 0.6) if rng.random() < 0.6 else 0.0)
    return _remove_overlaps(notes)


def generate_expressive_line(rng, kind, low, high, seconds=CLIP_SECONDS):
    """Notes [(pitch, start, end, velocity)] of a legato line and its pitch bend [(time, cents)]:
    "vibrato" sways each note held long enough by 15 - 50 cents at 4.5 - 7 Hz after a delay,
    "portamento" glides into most notes from the one before over 30 - 100 ms."""
    notes, bends = [], [(0.0, 0.0)]
    beat = rng.uniform(0.35, 0.8)
    t = rng.uniform(0.05, 0.5)
    p = int(np.clip(int(round(rng.normal(64.0, 7.0))), low, high))
    previous = None
    while t < seconds - 0.3:
        d = min(beat * rng.choice([0.5, 1.0, 1.5, 2.0, 3.0]), 2.5, seconds - t)
        length = d if rng.random() < 0.7 else d * rng.uniform(0.75, 0.95)
        notes.append((p, t, t + length, _velocity(rng)))
        steps = np.arange(t, t + length, BEND_STEP_SECONDS)
        if kind == "vibrato":
            depth, rate, delay = rng.uniform(15.0, 50.0), rng.uniform(4.5, 7.0), rng.uniform(0.08, 0.3)
            for x in steps:
                held = x - t - delay
                # The sway fades in over 200 ms, as a player's does.
                sway = depth * min(max(held / 0.2, 0.0), 1.0) * np.sin(2.0 * np.pi * rate * max(held, 0.0))
                bends.append((x, sway))
        elif previous is not None and rng.random() < 0.8:
            glide = rng.uniform(0.03, 0.1)
            for x in steps:
                bends.append((x, 100.0 * (previous - p) * max(1.0 - (x - t) / glide, 0.0)))
        else:
            bends.append((t, 0.0))
        bends.append((t + length, 0.0))
        previous = p
        t += d
        step = int(rng.choice([-7, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 7]))
        p = int(np.clip(p + step, low, high))
    return notes, bends


def _remove_overlaps(notes):
    """Cuts a note where the next one on the same key starts: MIDI cannot sound a key twice."""
    notes = sorted(notes, key=lambda n: (n[0], n[1]))
    out = []
    for i, (p, s, e, v) in enumerate(notes):
        if i + 1 < len(notes) and notes[i + 1][0] == p and notes[i + 1][1] < e + 0.02:
            e = notes[i + 1][1] - 0.02
        if e - s >= 0.04:
            out.append((p, s, e, v))
    return sorted(out, key=lambda n: (n[1], n[0]))


# ---------------------------------------------------------------------------------------------
# Rendering

def _variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path, notes, program, bends=()):
    """A type-0 standard MIDI file: 480 ticks per beat at 120 bpm, so one tick is 1/960 s. bends,
    [(time, cents)], become pitch bend over a range of BEND_RANGE_SEMITONES, set first."""
    events = []
    for p, s, e, v in notes:
        events.append((int(round(s * 960)), 1, bytes([0x90, p, v])))
        events.append((int(round(e * 960)), 0, bytes([0x80, p, 0])))
    for time, cents in bends:
        value = int(np.clip(round(8192 + 8192 * cents / (100.0 * BEND_RANGE_SEMITONES)), 0, 16383))
        # Before a note-on at the same tick, so that a glide starts from its first sample.
        events.append((int(round(time * 960)), 0, bytes([0xE0, value & 0x7F, value >> 7])))
    events.sort(key=lambda x: (x[0], x[1]))  # note-offs before note-ons at the same tick
    track = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00" + bytes([0xC0, program]))
    if bends:
        # Registered parameter 0 (pitch bend range), then back to no parameter.
        for cc, value in ((101, 0), (100, 0), (6, BEND_RANGE_SEMITONES), (38, 0), (101, 127), (100, 127)):
            track += b"\x00" + bytes([0xB0, cc, value])
    now = 0
    for tick, _, data in events:
        track += _variable_length(tick - now) + data
        now = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                + (480).to_bytes(2, "big"))
        f.write(b"MTrk" + len(track).to_bytes(4, "big") + bytes(track))


def render_fluidsynth(notes, program, seconds, bends=()):
    """Mono float32 audio at 22050 Hz, downmixed from fluidsynth's stereo, reverb and chorus off."""
    with tempfile.TemporaryDirectory() as folder:
        midi, wav = os.path.join(folder, "clip.mid"), os.path.join(folder, "clip.wav")
        write_midi(midi, notes, program, bends)
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6",
                        "-r", str(SAMPLE_RATE_HZ), "-O", "s16", "-T", "wav", "-F", wav, SOUNDFONT, midi],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with wave.open(wav, "rb") as w:
            channels = w.getnchannels()
            data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(np.float32) / 32768.0
    audio = data.reshape(-1, channels).mean(axis=1)
    n = int(seconds * SAMPLE_RATE_HZ)
    return np.pad(audio, (0, max(0, n - len(audio))))[:n]


def render_harmonic(rng, notes, seconds):
    """Plain harmonic tones: random partial count and tilt, attack-decay envelope, light noise."""
    n = int(seconds * SAMPLE_RATE_HZ)
    audio = np.zeros(n)
    partials = int(rng.integers(1, 12))
    tilt = rng.uniform(0.5, 2.5)
    decay = rng.uniform(0.0, 3.0)  # 0 gives a sustained tone
    for p, s, e, v in notes:
        f0 = 440.0 * 2.0 ** ((p - 69) / 12.0)
        i0, i1 = int(s * SAMPLE_RATE_HZ), min(n, int((e + 0.05) * SAMPLE_RATE_HZ))
        t = np.arange(i1 - i0) / SAMPLE_RATE_HZ
        env = np.minimum(t / 0.005, 1.0) * np.exp(-decay * t)
        env *= np.clip((e + 0.05 - (s + t)) / 0.05, 0.0, 1.0)  # 50 ms release after the note-off
        tone = np.zeros_like(t)
        for k in range(1, partials + 1):
            if f0 * k < SAMPLE_RATE_HZ / 2 - 500:
                tone += rng.uniform(0.3, 1.0) * k ** -tilt * np.sin(2 * np.pi * f0 * k * t + rng.uniform(0, 6.3))
        audio[i0:i1] += (v / 127.0) * env * tone
    audio += rng.uniform(0.0, 0.003) * rng.standard_normal(n)
    return (0.3 * audio / max(1e-6, np.abs(audio).max())).astype(np.float32)


def _one_pole(audio, cutoff_hz):
    """One-pole low-pass at cutoff_hz, as a convolution with its impulse response."""
    a = np.exp(-2.0 * np.pi * cutoff_hz / SAMPLE_RATE_HZ)
    # y[n] = (1 - a) x[n] + a y[n - 1] is a convolution with (1 - a) a^k; 60 dB of it is enough.
    taps = int(np.ceil(np.log(1e-3) / np.log(a))) + 1
    kernel = (1.0 - a) * a ** np.arange(taps)
    return _fft_convolve(audio, kernel)


def _fft_convolve(audio, kernel):
    size = 1 << int(np.ceil(np.log2(len(audio) + len(kernel))))
    out = np.fft.irfft(np.fft.rfft(audio, size) * np.fft.rfft(kernel, size), size)
    return out[:len(audio)]


def augment(rng, audio):
    """Room, colour, noise and level the synthesiser never gives: each applied or not at random.
    The labels stay those of the MIDI (a reverberant tail is not a sounding note)."""
    audio = audio.astype(np.float64)
    if rng.random() < 0.5:  # tilt EQ: towards a low-passed copy (darker) or away from it (brighter)
        low = _one_pole(audio, rng.uniform(300.0, 3000.0))
        audio = audio + rng.uniform(-0.8, 0.8) * (low - audio)
    if rng.random() < 0.5:  # a small room: exponentially decaying noise after a short pre-delay
        rt60 = rng.uniform(0.2, 1.5)
        t = np.arange(int(rt60 * SAMPLE_RATE_HZ)) / SAMPLE_RATE_HZ
        ir = rng.standard_normal(len(t)) * np.exp(-6.9 * t / rt60)
        ir = np.concatenate([np.zeros(int(rng.uniform(0.005, 0.03) * SAMPLE_RATE_HZ)), ir])
        wet = _fft_convolve(audio, ir)
        wet *= np.sqrt(np.mean(audio ** 2) / max(np.mean(wet ** 2), 1e-12))
        audio = audio + rng.uniform(0.1, 0.6) * wet
    if rng.random() < 0.5:  # white or low-passed noise, 15 - 45 dB under the signal
        noise = rng.standard_normal(len(audio))
        if rng.random() < 0.5:
            noise = _one_pole(noise, rng.uniform(200.0, 2000.0))
        rms = np.sqrt(np.mean(audio ** 2))
        noise *= rms * 10.0 ** (-rng.uniform(15.0, 45.0) / 20.0) / max(np.sqrt(np.mean(noise ** 2)), 1e-12)
        audio = audio + noise
    peak = max(np.abs(audio).max(), 1e-6)
    gain = 10.0 ** (-rng.uniform(1.0, 35.0) / 20.0) / peak  # peak from -1 to -35 dBFS
    return (audio * gain).astype(np.float32)


# ---------------------------------------------------------------------------------------------
# Labels

def labels(notes, frame_count):
    """Note frames [frames, 88], onset frames [frames, 88] and contours [frames, 264] of a clip."""
    note = np.zeros((frame_count, NUM_KEYS), np.float32)
    onset = np.zeros((frame_count, NUM_KEYS), np.float32)
    contour = np.zeros((frame_count, NUM_CONTOUR_BINS), np.float32)
    for p, s, e, _ in notes:
        key = int(round(p)) - LOWEST_MIDI
        first = int(np.ceil(s * FRAMES_PER_SECOND))
        last = max(first, int(np.ceil(e * FRAMES_PER_SECOND)) - 1)
        first, last = min(first, frame_count - 1), min(last, frame_count - 1)
        note[first:last + 1, key] = 1.0
        onset[int(min(round(s * FRAMES_PER_SECOND), frame_count - 1)), key] = 1.0
        centre = 3 * key + 1
        contour[first:last + 1, centre] = 1.0
        contour[first:last + 1, centre - 1] = np.maximum(contour[first:last + 1, centre - 1], 0.5)
        contour[first:last + 1, centre + 1] = np.maximum(contour[first:last + 1, centre + 1], 0.5)
    return note, onset, contour


# ---------------------------------------------------------------------------------------------
# Clip sets

def _programs(split, first_round):
    if split == "expressive":
        return EXPRESSIVE_PROGRAMS
    if split in ("heldout", "octave"):
        return HELD_OUT_PROGRAMS
    return FIRST_ROUND_TRAIN_PROGRAMS if first_round else TRAIN_PROGRAMS


def _kinds(split):
    return {"train3": THIRD_ROUND_KINDS, "octave": OCTAVE_KINDS, "expressive": EXPRESSIVE_KINDS}.get(split, KINDS)


def clip_plans(split, count, seed, first_round=False):
    """[(index, seed, kind, program or None)] of a split; fixed by the seed alone. Splits: "train"
    (first and second rounds), "train3" (the third round), "heldout", "octave" and "expressive"."""
    rng = np.random.default_rng(seed)
    programs = _programs(split, first_round)
    pianos = [p for p in programs if p <= 2]
    others = [p for p in programs if p > 2]
    kinds = _kinds(split)
    plans = []
    for i in range(count):
        kind = kinds[i % len(kinds)]
        r = rng.random()
        if split.startswith("train") and r < SYNTH_SHARE:
            program = None
        elif r < SYNTH_SHARE + PIANO_SHARE and pianos:
            program = int(rng.choice(pianos))
        elif split == "train3" and rng.random() < THIRD_ROUND_TIMBRE_SHARE / (1.0 - SYNTH_SHARE - PIANO_SHARE):
            program = int(rng.choice(THIRD_ROUND_TIMBRES))
        else:
            program = int(rng.choice(others))
        plans.append((i, int(rng.integers(1 << 31)), kind, program))
    return plans


def render_clip(plan, split, first_round=False):
    """Audio and notes of one planned clip."""
    _, seed, kind, program = plan
    rng = np.random.default_rng(seed)
    programs = _programs(split, first_round)
    low, high = programs.get(program, (21, 108))
    seconds = CLIP_SECONDS + RELEASE_SECONDS
    if kind in EXPRESSIVE_KINDS:
        notes, bends = generate_expressive_line(rng, kind, low, high)
        return render_fluidsynth(notes, program, seconds, bends), notes
    notes = generate_notes(rng, kind, low, high)
    if program is None:
        audio = render_harmonic(rng, notes, seconds)
    else:
        audio = render_fluidsynth(notes, program, seconds)
    if split.startswith("train") and not first_round:
        # Its own stream, so the note lists and renderings do not depend on the augmentation.
        augment_rng = np.random.default_rng([seed, 1])
        if augment_rng.random() < AUGMENT_SHARE:
            audio = augment(augment_rng, audio)
    return audio, notes


def _render_to_file(args):
    plan, split, folder, first_round = args
    path = os.path.join(folder, "%s_%04d.npz" % (split, plan[0]))
    if not os.path.exists(path):
        audio, notes = render_clip(plan, split, first_round)
        np.savez(path + ".tmp.npz", audio=audio, notes=np.array(notes, np.float64).reshape(-1, 4),
                 kind=plan[2], program=-1 if plan[3] is None else plan[3])
        os.replace(path + ".tmp.npz", path)
    return path


def render_split(split, count, seed, folder, workers=14, first_round=False):
    """Renders the split's clips into folder in parallel (skipping those already there). A folder
    holds the clips of one round only: the files are named by split and index."""
    from multiprocessing import Pool
    os.makedirs(folder, exist_ok=True)
    jobs = [(plan, split, folder, first_round) for plan in clip_plans(split, count, seed, first_round)]
    with Pool(workers) as pool:
        return pool.map(_render_to_file, jobs, chunksize=2)


if __name__ == "__main__":
    import argparse
    parser = argparse.ArgumentParser(description="Render the note-CNN clips into a scratch folder.")
    parser.add_argument("folder")
    parser.add_argument("--train-clips", type=int, default=720)
    parser.add_argument("--held-out-clips", type=int, default=48)
    parser.add_argument("--first-round", action="store_true", help="the first round's programs, no augmentation")
    parser.add_argument("--octave-clips", type=int, default=0, help="also render this many clips of the octave set")
    args = parser.parse_args()
    render_split("train", args.train_clips, TRAIN_SEED, args.folder, first_round=args.first_round)
    render_split("heldout", args.held_out_clips, HELD_OUT_SEED, args.folder)
    if args.octave_clips:
        render_split("octave", args.octave_clips, OCTAVE_SEED, args.folder)
