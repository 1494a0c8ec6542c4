"""Note-level precision, recall and F-measure of the transcription on the held-out clips.

    /usr/bin/python3 tools/models/evaluate.py DATA [--tool PATH/melvanta-transcribe]

With --tool, every held-out clip is written as a WAV file and transcribed by the plug-in's own
pipeline (feature model in ONNX Runtime, NoteCnn, NoteEventBuilder) through the command-line
tool; without it, the trained torch model (DATA/note_cnn.pt) and a NumPy port of the note-event
builder stand in, which says how the weights do but not whether the C++ side agrees.

A reference note counts as found when an estimated note of the same pitch starts within 50 ms of
it; each reference and each estimate is matched at most once (closest onsets first). Figures are
given for the monophonic clips (isolated notes, lines) and the polyphonic ones (chords, voices)
apart, over all reference notes and over those at least as long as the shortest note the builder
keeps (so that the two effects can be told apart).

Two checks say where a limit lies rather than how good the weights are: --labels runs the
note-event builder on each clip's own labels (perfect posteriors: the most any weights can reach at
these settings), and --training-clips N scores the first N clips of a training split the rounds
learn from (--training-split train3 for the third round's), which, set beside the held-out figures,
tells a network that has not fitted its data from one that does not generalise.
"""

import argparse
import json
import os
import subprocess
import sys
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import note_cnn_data as data  # noqa: E402

ONSET_TOLERANCE_SECONDS = 0.05
SECONDS_PER_FRAME = 256 / 22050
# The engine's conversion settings for the default sensitivities (0.7, 0.5, 80 ms).
ONSET_THRESHOLD, FRAME_THRESHOLD, MIN_NOTE_FRAMES, ENERGY_TOLERANCE_FRAMES = 0.5, 0.3, 7, 11


def match(reference, estimate):
    """Number of one-to-one matches: same pitch, onsets within the tolerance, closest first."""
    return len(matched_references(reference, estimate))


def matched_references(reference, estimate):
    """Indices of the reference notes found, matched one to one as match() counts them."""
    pairs = sorted((abs(r[1] - e[1]), i, j) for i, r in enumerate(reference) for j, e in enumerate(estimate)
                   if int(r[0]) == int(e[0]) and abs(r[1] - e[1]) <= ONSET_TOLERANCE_SECONDS)
    used_r, used_e = set(), set()
    for _, i, j in pairs:
        if i not in used_r and j not in used_e:
            used_r.add(i)
            used_e.add(j)
    return used_r


def octave_uppers(reference):
    """Indices of the reference notes that start together (within the onset tolerance) with the
    note an octave below: the notes an octave doubling tends to hide."""
    return [i for i, r in enumerate(reference)
            if any(int(o[0]) == int(r[0]) - 12 and abs(o[1] - r[1]) <= ONSET_TOLERANCE_SECONDS for o in reference)]


# ---------------------------------------------------------------------------------------------
# Stand-in for the plug-in: torch posteriors and the note-event builder's two passes.

def _merged_onsets(onsets, notes):
    inferred = np.ones_like(notes)
    for d in (1, 2):
        previous = np.vstack([np.zeros((d, notes.shape[1]), notes.dtype), notes[:-d]])
        rise = notes - previous
        lower = inferred > rise
        update = np.maximum(rise, 0)
        update[:2] = 0
        inferred = np.where(lower, update, inferred)
    scale = onsets.max() / inferred.max() if inferred.max() > 0 else 0.0
    return np.maximum(onsets, inferred * scale)


def build_notes(notes, onsets):
    """[(pitch, start seconds, end seconds)] from note and onset posteriors [frames, 88]."""
    n_frames, keys = notes.shape
    merged = _merged_onsets(onsets, notes)
    energy = notes.copy()
    events = []
    last = n_frames - 1

    def clear(r, b):
        energy[r, max(b - 1, 0):b + 2] = 0

    for f in range(n_frames - 2, -1, -1):
        for b in range(keys - 1, -1, -1):
            o = merged[f, b]
            prev = o if f == 0 else merged[f - 1, b]
            if not (o >= ONSET_THRESHOLD and o >= prev and o >= merged[f + 1, b]):
                continue
            i, k = f + 1, 0
            while i < last and k < ENERGY_TOLERANCE_FRAMES:
                k = k + 1 if energy[i, b] < FRAME_THRESHOLD else 0
                i += 1
            e = i - k
            if e - f > MIN_NOTE_FRAMES:
                for r in range(f, e):
                    clear(r, b)
                events.append((b + 21, f, e))
    for index in np.argsort(-energy, axis=None, kind="stable"):
        f, b = divmod(int(index), keys)
        v = energy[f, b]
        if v == 0:
            continue
        if v <= FRAME_THRESHOLD:
            break
        energy[f, b] = 0
        i, k = f + 1, 0
        while i < last and k < ENERGY_TOLERANCE_FRAMES:
            k = k + 1 if energy[i, b] < FRAME_THRESHOLD else 0
            clear(i, b)
            i += 1
        end = i - 1 - k
        i, k = f - 1, 0
        while i > 0 and k < ENERGY_TOLERANCE_FRAMES:
            k = k + 1 if energy[i, b] < FRAME_THRESHOLD else 0
            clear(i, b)
            i -= 1
        start = i + 1 + k
        if end - start > MIN_NOTE_FRAMES:
            events.append((b + 21, start, end))
    return [(p, s * SECONDS_PER_FRAME, e * SECONDS_PER_FRAME) for p, s, e in events]


def torch_transcriber(data_folder):
    import torch
    import feature_model
    import note_cnn_model
    model = note_cnn_model.NoteCnnTorch()
    model.load_state_dict(torch.load(os.path.join(data_folder, "note_cnn.pt")))
    model.eval()

    def transcribe(audio, _):
        _, notes, onsets = note_cnn_model.run_padded(model, feature_model.compute_features(audio))
        return build_notes(notes, onsets)
    return transcribe


def label_transcriber(clip_paths):
    """The builder on the clips' own note and onset labels instead of the network's posteriors."""
    by_name = {os.path.basename(p)[:-4]: p for p in clip_paths}

    def transcribe(audio, name):
        notes = [tuple(n) for n in np.load(by_name[name])["notes"]]
        note, onset, _ = data.labels(notes, len(audio) // 256 + 1)
        return build_notes(note, onset)
    return transcribe


# ---------------------------------------------------------------------------------------------
# The plug-in's pipeline through the command-line tool

def write_wav(path, audio):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes((np.clip(audio, -1, 1) * 32767).astype(np.int16).tobytes())


def tool_transcriber(tool, folder, options):
    os.makedirs(folder, exist_ok=True)

    def transcribe(audio, name):
        path = os.path.join(folder, name + ".wav")
        write_wav(path, audio)
        result = json.loads(subprocess.run([tool, path] + options, check=True, capture_output=True, text=True).stdout)
        notes = result["notes"] if isinstance(result, dict) else result
        return [(n["pitch"], n["startTime"], n["endTime"]) for n in notes]
    return transcribe


# ---------------------------------------------------------------------------------------------

def error_kinds(reference, estimate):
    """Counts of what the unmatched notes are. An extra estimate either lies inside a reference
    note of its pitch (a held note split, or its onset missed), overlaps a reference note a semitone
    away (a bend taken for the next key) or is something else; a missed reference note is either
    found with an onset 50 - 150 ms off or not found at all."""
    found = matched_references(reference, estimate)
    pairs = sorted((abs(r[1] - e[1]), i, j) for i, r in enumerate(reference) for j, e in enumerate(estimate)
                   if int(r[0]) == int(e[0]) and abs(r[1] - e[1]) <= ONSET_TOLERANCE_SECONDS)
    used_e, used_r = set(), set()
    for _, i, j in pairs:
        if i not in used_r and j not in used_e:
            used_r.add(i)
            used_e.add(j)
    counts = dict.fromkeys(("extra: inside a note of its pitch", "extra: a semitone from a sounding note",
                            "extra: other", "missed: onset 50-150 ms off", "missed: not found"), 0)
    for j, (p, s, e) in enumerate(estimate):
        if j in used_e:
            continue
        if any(int(r[0]) == int(p) and r[1] - 0.02 <= s < r[2] for r in reference):
            counts["extra: inside a note of its pitch"] += 1
        elif any(abs(int(r[0]) - int(p)) == 1 and s < r[2] and e > r[1] for r in reference):
            counts["extra: a semitone from a sounding note"] += 1
        else:
            counts["extra: other"] += 1
    for i, r in enumerate(reference):
        if i in found:
            continue
        late = any(int(e[0]) == int(r[0]) and ONSET_TOLERANCE_SECONDS < abs(e[1] - r[1]) <= 0.15 for e in estimate)
        counts["missed: onset 50-150 ms off" if late else "missed: not found"] += 1
    return counts


def evaluate(transcribe, clip_paths, errors=None):
    """{group: [matches, references, estimates]} for mono/poly, all notes and long notes; with
    errors (a dict), also {group: error_kinds summed over its clips} into it."""
    min_seconds = (MIN_NOTE_FRAMES + 1) * SECONDS_PER_FRAME
    totals = {}
    for path in clip_paths:
        clip = np.load(path)
        reference = [(int(p), s, e) for p, s, e, _ in clip["notes"]]
        estimate = transcribe(clip["audio"], os.path.basename(path)[:-4])
        kind = str(clip["kind"])
        group = ("monophonic" if kind in data.MONOPHONIC_KINDS else
                 "monophonic, " + kind if kind in data.EXPRESSIVE_KINDS else
                 "octave doublings" if kind in data.OCTAVE_KINDS else "polyphonic")
        long_reference = [r for r in reference if r[2] - r[1] >= min_seconds]
        # Against the long notes only, estimates matching a short reference note are not false.
        short_found = match([r for r in reference if r[2] - r[1] < min_seconds], estimate)
        for name, ref, est_count in ((group, reference, len(estimate)),
                                     (group + ", notes >= %d ms" % round(1000 * min_seconds), long_reference,
                                      len(estimate) - short_found)):
            t = totals.setdefault(name, [0, 0, 0])
            t[0] += match(ref, estimate)
            t[1] += len(ref)
            t[2] += est_count
        if errors is not None:
            for name, count in error_kinds(reference, estimate).items():
                errors.setdefault(group, {}).setdefault(name, 0)
                errors[group][name] += count
        uppers = octave_uppers(reference)
        if uppers:
            found = matched_references(reference, estimate)
            t = totals.setdefault(group + ", upper notes of octaves", [0, 0, None])
            t[0] += sum(1 for i in uppers if i in found)
            t[1] += len(uppers)
    return totals


def report(totals):
    lines = []
    for name in sorted(totals):
        matched, references, estimates = totals[name]
        if estimates is None:  # a recall only: the estimates are not split by what they doubled
            lines.append("%-40s R %.3f  (%d reference notes)" % (name, matched / max(references, 1), references))
            continue
        p = matched / max(estimates, 1)
        r = matched / max(references, 1)
        f = 2 * p * r / max(p + r, 1e-9)
        lines.append("%-40s P %.3f  R %.3f  F %.3f  (%d reference notes, %d estimated)" % (name, p, r, f, references, estimates))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", help="the scratch folder train_note_cnn.py used")
    parser.add_argument("--tool", help="melvanta-transcribe; without it the torch model stands in")
    parser.add_argument("--held-out-clips", type=int, default=48)
    parser.add_argument("--octave-clips", type=int, default=48,
                        help="clips of the octave set (octave doublings, held-out programs); 0 leaves it out")
    parser.add_argument("--expressive-clips", type=int, default=24,
                        help="held-out lines with vibrato or portamento (held-out programs); 0 leaves them out")
    parser.add_argument("--labels", action="store_true",
                        help="the builder on the clips' own labels: the ceiling of any weights")
    parser.add_argument("--training-clips", type=int, default=0,
                        help="score the first N clips of a training split instead of the held-out ones")
    parser.add_argument("--training-split", choices=("train", "train3"), default="train",
                        help="the split --training-clips takes them from")
    parser.add_argument("--errors", action="store_true",
                        help="also say what the extra and the missed notes of each group are")
    parser.add_argument("--note-sensitivity", help="passed on to the tool")
    parser.add_argument("--split-sensitivity", help="passed on to the tool")
    args = parser.parse_args()
    options = []
    for name in ("note_sensitivity", "split_sensitivity"):
        if getattr(args, name) is not None:
            options += ["--" + name.replace("_", "-"), getattr(args, name)]
    clips = os.path.join(args.data, "clips")
    if args.training_clips:
        # The clips train_note_cnn.py renders, so these are clips the weights were fitted on.
        seed = data.TRAIN_SEED if args.training_split == "train" else data.THIRD_ROUND_SEED
        paths = data.render_split(args.training_split, args.training_clips, seed, clips)
    else:
        paths = data.render_split("heldout", args.held_out_clips, data.HELD_OUT_SEED, clips)
        if args.octave_clips:
            paths += data.render_split("octave", args.octave_clips, data.OCTAVE_SEED, clips)
        if args.expressive_clips:
            paths += data.render_split("expressive", args.expressive_clips, data.EXPRESSIVE_SEED, clips)
    if args.labels:
        transcribe, pipeline = label_transcriber(paths), "the clips' labels + NumPy note-event builder"
    elif args.tool:
        transcribe = tool_transcriber(args.tool, os.path.join(args.data, "eval_wav"), options)
        pipeline = " ".join([args.tool] + options)
    else:
        transcribe, pipeline = torch_transcriber(args.data), "torch model + NumPy note-event builder"
    print("pipeline:", pipeline)
    errors = {} if args.errors else None
    print(report(evaluate(transcribe, paths, errors)))
    for group in sorted(errors or {}):
        print("%s: %s" % (group, ", ".join("%s %d" % item for item in errors[group].items())))


if __name__ == "__main__":
    main()
