"""Trains the note CNN and writes its four model documents into transcription/resources/.

    /usr/bin/python3 tools/models/train_note_cnn.py DATA

renders the clips (note_cnn_data.py) into DATA/clips when they are missing, computes their
features with the feature model's NumPy twin (feature_model.compute_features, the same numbers the
plug-in gets from ONNX Runtime), trains with a fixed seed and writes the documents. The trained
parameters are also kept as DATA/note_cnn.pt for evaluate.py. `--first-round` trains on the first
round's data (fewer programs, no augmentation); `--init` warm-starts from a saved note_cnn.pt, which
is how the second round continues the first (README.md gives both commands).

Training examples are windows of the clips with the engine's ten zero frames before and after
each clip: a window carries ten frames of context on either side of the frames it is scored on,
which is exactly what the plug-in's streaming layers see, so no frame is trained on an edge the
plug-in never produces.
"""

import argparse
import math
import os
import sys
import time
from multiprocessing import Pool

import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import feature_model  # noqa: E402
import note_cnn_data as data  # noqa: E402
import note_cnn_model  # noqa: E402

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "transcription", "resources")
PAD = note_cnn_model.LOOKAHEAD_FRAMES
WINDOW_FRAMES = 200
ONSET_POSITIVE_WEIGHT = 8.0   # onsets are about one frame in forty of a note's frames
PEAK_LEARNING_RATE = 3e-3
SEED = 20261221


def _clip_arrays(path):
    clip = np.load(path)
    features = feature_model.compute_features(clip["audio"])
    note, onset, contour = data.labels([tuple(n) for n in clip["notes"]], len(features))
    padded = np.pad(features, ((PAD, PAD), (0, 0), (0, 0)))
    return padded.astype(np.float16), note, onset, contour.astype(np.float16)


FEATURE_FILES = ("features", "note", "onset", "contour")


def load_split(folder, split, count, seed, first_round=False):
    """Renders (if needed) and featurises a split: arrays with one row per clip. The features are
    computed once into DATA/clips/cache/ and read back memory-mapped, so rounds that share a clip
    folder share one copy of them in memory."""
    clips = os.path.join(folder, "clips")
    cache = os.path.join(clips, "cache", "%s-%d-%d%s" % (split, count, seed, "-first" if first_round else ""))
    if not os.path.exists(os.path.join(cache, "done")):
        paths = data.render_split(split, count, seed, clips, first_round=first_round)
        os.makedirs(cache, exist_ok=True)
        outputs = None
        with Pool(14) as pool:
            for i, arrays in enumerate(pool.imap(_clip_arrays, paths, chunksize=4)):
                if outputs is None:
                    outputs = [np.lib.format.open_memmap(os.path.join(cache, name + ".npy"), "w+", a.dtype,
                                                         (len(paths),) + a.shape)
                               for name, a in zip(FEATURE_FILES, arrays)]
                for output, a in zip(outputs, arrays):
                    output[i] = a
        for output in outputs:
            output.flush()
        del outputs
        open(os.path.join(cache, "done"), "w").close()
    return [np.load(os.path.join(cache, name + ".npy"), mmap_mode="r") for name in FEATURE_FILES]


def window_batch(sets, rng, batch_size):
    """Random windows of a list of splits (each as load_split gives it), every clip equally likely:
    features of WINDOW_FRAMES + 2 PAD frames, labels of the middle WINDOW_FRAMES."""
    sizes = np.cumsum([len(s[0]) for s in sets])
    clips = rng.integers(0, sizes[-1], batch_size)
    starts = rng.integers(0, sets[0][1].shape[1] - WINDOW_FRAMES + 1, batch_size)
    located = [(sets[p], c - (sizes[p - 1] if p else 0)) for p, c in zip(np.searchsorted(sizes, clips, "right"), clips)]
    pick = lambda k, extra: np.stack([s[k][c, t:t + WINDOW_FRAMES + extra] for (s, c), t in zip(located, starts)])
    return (torch.from_numpy(pick(0, 2 * PAD).astype(np.float32)),
            *(torch.from_numpy(pick(k, 0).astype(np.float32)) for k in (1, 2, 3)))


def losses(model, batch):
    features, note, onset, contour = batch
    contour_logits, note_logits, onset_logits = (o[:, PAD:-PAD] for o in model(features))
    positive = torch.tensor(ONSET_POSITIVE_WEIGHT)
    return (F.binary_cross_entropy_with_logits(contour_logits, contour),
            F.binary_cross_entropy_with_logits(note_logits, note),
            F.binary_cross_entropy_with_logits(onset_logits, onset, pos_weight=positive))


def learning_rate(progress, peak):
    """Short linear warm-up, then a cosine decay to nothing at progress 1."""
    if progress < 0.05:
        return peak * (0.1 + 0.9 * progress / 0.05)
    return peak * 0.5 * (1.0 + math.cos(math.pi * min(1.0, (progress - 0.05) / 0.95)))


def train(train_sets, held_out_arrays, steps, minutes, batch_size, peak, initial, log, checkpoint):
    """Trains for `steps` steps or `minutes` of wall clock, whichever ends first: the schedule follows
    whichever is further along, so a slow (shared) machine still finishes with an annealed model.
    `initial` (a saved state dict, or None) warm-starts the model instead of the seeded initialisation."""
    torch.manual_seed(SEED)
    rng = np.random.default_rng(SEED)
    model = note_cnn_model.NoteCnnTorch()
    if initial is not None:
        model.load_state_dict(note_cnn_model.read_documents(initial) if os.path.isdir(initial) else torch.load(initial))
    optimiser = torch.optim.Adam(model.parameters(), lr=peak)
    check_batch = window_batch([held_out_arrays], np.random.default_rng(1), 32)
    start = time.time()
    step, progress = 0, 0.0
    while progress < 1.0:
        step += 1
        for group in optimiser.param_groups:
            group["lr"] = learning_rate(progress, peak)
        model.train()
        parts = losses(model, window_batch(train_sets, rng, batch_size))
        optimiser.zero_grad()
        sum(parts).backward()
        optimiser.step()
        progress = max(step / steps, (time.time() - start) / (60.0 * minutes))
        if step % 100 == 0 or progress >= 1.0:
            model.eval()
            with torch.no_grad():
                held = [float(p) for p in losses(model, check_batch)]
            log("step %d  %.0f s  train %s  held-out %s" % (step, time.time() - start,
                " ".join("%.4f" % float(p) for p in parts), " ".join("%.4f" % h for h in held)))
        if step % 500 == 0:
            torch.save(model.state_dict(), checkpoint)
    return model


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", help="scratch folder for clips and the trained parameters")
    parser.add_argument("--train-clips", type=int, default=720)
    parser.add_argument("--held-out-clips", type=int, default=48)
    parser.add_argument("--steps", type=int, default=4000)
    parser.add_argument("--minutes", type=float, default=45.0, help="wall-clock cap of the training loop")
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--peak-lr", type=float, default=PEAK_LEARNING_RATE)
    parser.add_argument("--init", help="warm-start from these saved parameters (a note_cnn.pt, or a folder of documents)")
    parser.add_argument("--third-round", action="store_true",
                        help="the second round's clips and the third round's (octave doublings, dense voices, sustains)")
    parser.add_argument("--third-round-clips", type=int, default=480)
    parser.add_argument("--first-round", action="store_true",
                        help="the first round's training data (24 programs, no augmentation)")
    # More threads than free cores makes every step wait for the slowest one: 8 keeps a busy
    # machine usable.
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--resources", default=RESOURCES)
    parser.add_argument("--export-only", action="store_true", help="write the documents from DATA/note_cnn.pt")
    parser.add_argument("--average", nargs="+", metavar="PT",
                        help="write DATA/note_cnn.pt and the documents from the mean of these saved parameters")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    parameters = os.path.join(args.data, "note_cnn.pt")
    if args.export_only or args.average:
        model = note_cnn_model.NoteCnnTorch()
        if args.average:
            # Runs warm-started from the same parameters stay close enough that their mean is a model
            # too, and usually a better one than either.
            states = [torch.load(path) for path in args.average]
            os.makedirs(args.data, exist_ok=True)
            torch.save({k: sum(s[k] for s in states) / len(states) for k in states[0]}, parameters)
        model.load_state_dict(torch.load(parameters))
        note_cnn_model.write_documents(model, args.resources)
        return

    log = lambda text: print(text, flush=True)
    train_sets = [load_split(args.data, "train", args.train_clips, data.TRAIN_SEED, args.first_round)]
    if args.third_round:
        # The new kinds alone pull the model towards notes that are not there on single lines: the
        # second round's clips stay in the mix.
        train_sets.append(load_split(args.data, "train3", args.third_round_clips, data.THIRD_ROUND_SEED))
    held_out_arrays = load_split(args.data, "heldout", args.held_out_clips, data.HELD_OUT_SEED)
    log("train %d clips of %d frames, held-out %d" % (sum(len(s[1]) for s in train_sets), train_sets[0][1].shape[1],
                                                      len(held_out_arrays[1])))

    model = train(train_sets, held_out_arrays, args.steps, args.minutes, args.batch, args.peak_lr, args.init,
                  log, parameters)
    torch.save(model.state_dict(), parameters)
    note_cnn_model.write_documents(model, args.resources)
    log("documents written to %s" % os.path.abspath(args.resources))


if __name__ == "__main__":
    main()
