"""The transcription feature model: a harmonic constant-Q spectrum of mono audio at 22050 Hz.

One module holds the constants, the fixed kernels and two implementations of the same
computation: build_onnx_model() writes it as an ONNX graph (run by ONNX Runtime inside the
plug-in), compute_features() computes it with NumPy (used to train the note CNN offline).
The two must agree; tools/models/README.md says how that is checked.

Conventions (the note CNN is trained against these; do not change them lightly):
- n samples give n // 256 + 1 frames; frame k is centred on sample 256 k.
- 264 bins, 3 per semitone; bin b is centred on MIDI pitch 21 + (b - 1) / 3, so bin 3 s + 1 sits
  on the semitone 21 + s (A0 = 21 ... C8 = 108).
- 8 harmonic copies on the last axis, harmonics 0.5, 1, 2, 3, 4, 5, 6, 7: copy h at bin b holds
  the spectrum at bin b + round(36 log2 h), zero where that lies outside the 264 bins.
- Values lie in [0, 1]: 0 is 80 dB or more below the clip's loudest bin (or digital silence),
  1 is the loudest bin.

Everything is deterministic: the kernels are computed with the math module (not vectorised
transcendental functions, whose last bits vary with the processor), so a rebuild writes the same
bytes.
"""

import math

import numpy as np

SAMPLE_RATE_HZ = 22050
HOP_SAMPLES = 256
BINS_PER_SEMITONE = 3
BINS_PER_OCTAVE = 12 * BINS_PER_SEMITONE
NUM_BINS = 88 * BINS_PER_SEMITONE
LOWEST_MIDI = 21
HARMONICS = (0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0)
HARMONIC_OFFSETS = tuple(int(round(BINS_PER_OCTAVE * math.log2(h))) for h in HARMONICS)
FUNDAMENTAL_COPY = 1

# Octave stages: stage i runs at 22050 / 2^i Hz with hop 256 / 2^i and yields the top octave's
# kernels shifted down i octaves. Eight stages cover the 264 bins (the lowest 24 of the last
# stage's 36 fall below A0 and are dropped).
NUM_OCTAVES = -(-NUM_BINS // BINS_PER_OCTAVE)
DROPPED_BINS = NUM_OCTAVES * BINS_PER_OCTAVE - NUM_BINS

# Kernel Q of a 1/36-octave spacing: neighbouring semitones stay well apart.
FILTER_SCALE = 1.0
Q = FILTER_SCALE / (2.0 ** (1.0 / BINS_PER_OCTAVE) - 1.0)

# Decimation low-pass (Blackman-windowed sinc): flat to about 0.13 of the stage rate, which holds
# the next octave's top bin (about 0.1), and better than 70 dB down from 0.21 on, so nothing folds
# into the decimated band.
LOWPASS_HALF = 32
LOWPASS_CUTOFF = 0.17
# Samples per block of the graph's polyphase decimation: a block pair must hold the taps of every
# output of a block (block - 2 + taps <= 2 block).
DECIMATION_BLOCK = 64

# Log normalisation: power in dB relative to max(clip maximum, REFERENCE_FLOOR_DB), clipped at
# -RANGE_DB. The floor keeps silence and near-silence at 0 instead of stretching noise to 1.
POWER_EPSILON = 1e-14
REFERENCE_FLOOR_DB = -50.0
RANGE_DB = 80.0
# Fixed offset and scale: relative dB in [-80, 0] becomes [0, 1], so a zero frame means silence.
# Offset first, so that the floor is exactly 0 in single precision.
OUTPUT_OFFSET_DB = RANGE_DB
OUTPUT_SCALE = 1.0 / RANGE_DB

OPSET = 17


def bin_centre_midi(b):
    """MIDI pitch (fractional) on which bin b is centred."""
    return LOWEST_MIDI + (b - 1) / BINS_PER_SEMITONE


def bin_centre_hz(b):
    return 440.0 * 2.0 ** ((bin_centre_midi(b) - 69.0) / 12.0)


def frame_centre_sample(k):
    """Input sample on which frame k is centred."""
    return HOP_SAMPLES * k


def frame_count(n):
    return n // HOP_SAMPLES + 1


def _top_octave_kernels():
    """Complex kernels of the top octave's 36 bins at the full rate, centred in one odd length.

    Returns (real, imag), each float32 [36, L]. Each kernel is a Hann-windowed complex exponential
    divided by its window sum, so a sine of amplitude A at a bin's centre gives magnitude A / 2.
    """
    firstBin = NUM_BINS - BINS_PER_OCTAVE
    lengths = []
    for b in range(firstBin, NUM_BINS):
        half = int(math.ceil(Q * SAMPLE_RATE_HZ / bin_centre_hz(b) / 2.0))
        lengths.append(half)
    maxHalf = max(lengths)
    width = 2 * maxHalf + 1
    real = np.zeros((BINS_PER_OCTAVE, width), dtype=np.float64)
    imag = np.zeros((BINS_PER_OCTAVE, width), dtype=np.float64)
    for row, b in enumerate(range(firstBin, NUM_BINS)):
        half = lengths[row]
        omega = 2.0 * math.pi * bin_centre_hz(b) / SAMPLE_RATE_HZ
        window = [0.5 + 0.5 * math.cos(math.pi * t / (half + 1)) for t in range(-half, half + 1)]
        norm = math.fsum(window)
        for i, t in enumerate(range(-half, half + 1)):
            real[row, maxHalf + t] = window[i] * math.cos(omega * t) / norm
            imag[row, maxHalf + t] = window[i] * math.sin(omega * t) / norm
    return real.astype(np.float32), imag.astype(np.float32)


def _lowpass_kernel():
    taps = []
    for t in range(-LOWPASS_HALF, LOWPASS_HALF + 1):
        x = 2.0 * LOWPASS_CUTOFF * t
        sinc = 1.0 if t == 0 else math.sin(math.pi * x) / (math.pi * x)
        phase = math.pi * (t + LOWPASS_HALF) / LOWPASS_HALF
        blackman = 0.42 - 0.5 * math.cos(phase) + 0.08 * math.cos(2.0 * phase)
        taps.append(sinc * blackman)
    norm = math.fsum(taps)
    return np.array([v / norm for v in taps], dtype=np.float32)


CQT_REAL, CQT_IMAG = _top_octave_kernels()
CQT_HALF = (CQT_REAL.shape[1] - 1) // 2
LOWPASS = _lowpass_kernel()


# ---------------------------------------------------------------------------------------------
# NumPy implementation

def _pad_safe(x, left, right):
    """Reflection padding that also works for signals shorter than the padding: such a signal is
    first extended with zeros at its end to left/right + 1 samples."""
    need = max(left, right) + 1
    if len(x) < need:
        x = np.concatenate([x, np.zeros(need - len(x), dtype=x.dtype)])
    return np.pad(x, (left, right), mode="reflect")


def _strided_frames(x, width, step):
    count = (len(x) - width) // step + 1
    return np.lib.stride_tricks.as_strided(
        x, shape=(count, width), strides=(x.strides[0] * step, x.strides[0]), writeable=False)


def _decimate(x):
    padded = _pad_safe(x, LOWPASS_HALF, LOWPASS_HALF)
    frames = _strided_frames(padded, LOWPASS.shape[0], 2)
    return frames @ LOWPASS.astype(np.float64)


def cqt_magnitude(audio):
    """[264, frames] float64 constant-Q magnitudes of 1-D audio."""
    x = np.asarray(audio, dtype=np.float64).reshape(-1)
    n = x.shape[0]
    if n < 1:
        raise ValueError("audio must hold at least one sample")
    frames = frame_count(n)
    kernels = np.concatenate([CQT_REAL, CQT_IMAG], axis=0).astype(np.float64)
    octaves = []
    for stage in range(NUM_OCTAVES):
        if stage > 0:
            x = _decimate(x)
        hop = HOP_SAMPLES >> stage
        padded = _pad_safe(x, CQT_HALF, CQT_HALF + 1)
        windows = _strided_frames(padded, kernels.shape[1], hop)[:frames]
        out = windows @ kernels.T
        re = out[:, :BINS_PER_OCTAVE]
        im = out[:, BINS_PER_OCTAVE:]
        octaves.append(np.sqrt(re * re + im * im).T)
    spectrum = np.concatenate(octaves[::-1], axis=0)
    return spectrum[DROPPED_BINS:]


def normalise_log(magnitude):
    """Magnitudes [264, frames] to the fixed [0, 1] scale."""
    db = (10.0 / math.log(10.0)) * np.log(magnitude * magnitude + POWER_EPSILON)
    reference = max(float(db.max()), REFERENCE_FLOOR_DB)
    relative = np.maximum(db - reference, -RANGE_DB)
    return (relative + OUTPUT_OFFSET_DB) * OUTPUT_SCALE


def harmonic_stack(spectrum):
    """[frames, 264] to [frames, 264, 8]: copy h holds bin b + offset_h, zero past the edges."""
    frames = spectrum.shape[0]
    out = np.zeros((frames, NUM_BINS, len(HARMONICS)), dtype=spectrum.dtype)
    for h, offset in enumerate(HARMONIC_OFFSETS):
        if offset >= 0:
            out[:, :NUM_BINS - offset, h] = spectrum[:, offset:]
        else:
            out[:, -offset:, h] = spectrum[:, :NUM_BINS + offset]
    return out


def compute_features(audio):
    """Features of mono audio at 22050 Hz: float32 [frames, 264, 8], frames = n // 256 + 1."""
    normalised = normalise_log(cqt_magnitude(audio))
    return harmonic_stack(normalised.T).astype(np.float32)


# ---------------------------------------------------------------------------------------------
# ONNX graph

class _GraphBuilder:
    def __init__(self):
        from onnx import helper
        self.helper = helper
        self.nodes = []
        self.initializers = []

    def const(self, name, array):
        from onnx import numpy_helper
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def node(self, op, inputs, name, **attrs):
        self.nodes.append(self.helper.make_node(op, inputs, [name], name=name, **attrs))
        return name

    def pad_safe(self, x, left, right, prefix):
        """Same as _pad_safe: zero-extend to max(left, right) + 1 samples, then reflect."""
        length = self.node("Shape", [x], prefix + "/length", start=2, end=3)
        need = self.const(prefix + "/need", np.array([max(left, right) + 1], dtype=np.int64))
        shortBy = self.node("Sub", [need, length], prefix + "/short_by")
        extend = self.node("Max", [shortBy, "zero_i64"], prefix + "/extend")
        pads = self.node("Concat", ["zeros5_i64", extend], prefix + "/extend_pads", axis=0)
        extended = self.node("Pad", [x, pads], prefix + "/extended", mode="constant")
        reflectPads = self.const(prefix + "/reflect_pads",
                                 np.array([0, 0, left, 0, 0, right], dtype=np.int64))
        return self.node("Pad", [extended, reflectPads], prefix + "/reflected", mode="reflect")

    def decimate(self, padded, prefix):
        """The low-pass at every second sample of a padded signal [1, 1, L], as _decimate. The
        signal is cut into blocks of DECIMATION_BLOCK samples, and one product of each block and the
        next with a fixed matrix yields DECIMATION_BLOCK / 2 outputs. As a strided convolution with
        one output channel the runtime took about six times as long."""
        block = DECIMATION_BLOCK
        taps = LOWPASS.shape[0]
        length = self.node("Shape", [padded], prefix + "/length_padded", start=2, end=3)
        beyond = self.node("Sub", [length, self.const(prefix + "/taps", np.array([taps], dtype=np.int64))],
                           prefix + "/beyond_first")
        count = self.node("Add", [self.node("Div", [beyond, "two_i64"], prefix + "/later_outputs"), "cqt/one"],
                          prefix + "/outputs")
        perBlock = self.const(prefix + "/per_block", np.array([block // 2], dtype=np.int64))
        blocks = self.node("Div", [self.node("Add", [count, self.const(prefix + "/round_up", np.array(
            [block // 2 - 1], dtype=np.int64))], prefix + "/outputs_up"), perBlock], prefix + "/blocks")
        total = self.node("Mul", [self.node("Add", [blocks, "cqt/one"], prefix + "/input_blocks"),
                                  self.const(prefix + "/block", np.array([block], dtype=np.int64))],
                          prefix + "/input_samples")
        pads = self.node("Concat", ["zeros5_i64", self.node("Sub", [total, length], prefix + "/tail")],
                         prefix + "/tail_pads", axis=0)
        whole = self.node("Pad", [padded, pads], prefix + "/whole_blocks", mode="constant")
        rows = self.node("Reshape", [whole, "cqt/lowpass_block"], prefix + "/rows")
        inputBlocks = self.node("Shape", [rows], prefix + "/row_count", start=1, end=2)
        early = self.node("Slice", [rows, "zero_i64", blocks, "cqt/pair_axis"], prefix + "/early")
        late = self.node("Slice", [rows, "cqt/one", inputBlocks, "cqt/pair_axis"], prefix + "/late")
        pairs = self.node("Concat", [early, late], prefix + "/block_pairs", axis=2)
        out = self.node("MatMul", [pairs, "cqt/lowpass"], prefix + "/lowpass")
        flat = self.node("Reshape", [out, "cqt/flat_shape"], prefix + "/flat")
        return self.node("Slice", [flat, "zero_i64", count, "cqt/frame_axis"], prefix + "/decimated")


def _polyphase_lowpass():
    """The low-pass as a matrix [2 DECIMATION_BLOCK, DECIMATION_BLOCK / 2]: output r of a block
    reads sample c of the block and the next through tap c - 2 r. The sums are the convolution's,
    added in another order, so they differ from it in the last bits."""
    block = DECIMATION_BLOCK
    weights = np.zeros((2 * block, block // 2), dtype=np.float32)
    for r in range(block // 2):
        for c in range(2 * block):
            t = c - 2 * r
            if 0 <= t < LOWPASS.shape[0]:
                weights[c, r] = LOWPASS[t]
    return weights


def build_onnx_model():
    """The feature model as an onnx.ModelProto."""
    import onnx
    from onnx import TensorProto, helper

    g = _GraphBuilder()
    g.const("zero_i64", np.array([0], dtype=np.int64))
    g.const("zeros5_i64", np.zeros(5, dtype=np.int64))

    audio = g.node("Squeeze", ["input_1", g.const("flatten_audio_ch/axes", np.array([2], dtype=np.int64))],
                   "flatten_audio_ch")
    x = g.node("Unsqueeze", [audio, g.const("cqt/channel_axis", np.array([1], dtype=np.int64))],
               "cqt/audio")

    samples = g.node("Shape", ["input_1"], "cqt/samples", start=1, end=2)
    hop = g.const("cqt/hop", np.array([HOP_SAMPLES], dtype=np.int64))
    whole = g.node("Div", [samples, hop], "cqt/whole_hops")
    frames = g.node("Add", [whole, g.const("cqt/one", np.array([1], dtype=np.int64))], "cqt/frames")

    kernels = np.concatenate([CQT_REAL, CQT_IMAG], axis=0)[:, None, :]
    g.const("cqt/kernels", kernels)
    g.const("cqt/lowpass", _polyphase_lowpass())
    g.const("cqt/lowpass_block", np.array([1, -1, DECIMATION_BLOCK], dtype=np.int64))
    g.const("cqt/flat_shape", np.array([1, 1, -1], dtype=np.int64))
    g.const("two_i64", np.array([2], dtype=np.int64))
    g.const("cqt/frame_axis", np.array([2], dtype=np.int64))
    g.const("cqt/complex_shape", np.array([1, 2, BINS_PER_OCTAVE, -1], dtype=np.int64))
    g.const("cqt/pair_axis", np.array([1], dtype=np.int64))

    octaves = []
    for stage in range(NUM_OCTAVES):
        p = "cqt/octave%d" % stage
        if stage > 0:
            padded = g.pad_safe(x, LOWPASS_HALF, LOWPASS_HALF, p + "/decimate")
            x = g.decimate(padded, p + "/decimate")
        padded = g.pad_safe(x, CQT_HALF, CQT_HALF + 1, p)
        conv = g.node("Conv", [padded, "cqt/kernels"], p + "/conv",
                      kernel_shape=[kernels.shape[2]], strides=[HOP_SAMPLES >> stage])
        conv = g.node("Slice", [conv, "zero_i64", frames, "cqt/frame_axis"], p + "/frames")
        squared = g.node("Mul", [conv, conv], p + "/Pow")
        pairs = g.node("Reshape", [squared, "cqt/complex_shape"], p + "/pairs")
        summed = g.node("ReduceSum", [pairs, "cqt/pair_axis"], p + "/Sum", keepdims=0)
        octaves.append(g.node("Sqrt", [summed], p + "/Sqrt"))

    allBins = g.node("Concat", octaves[::-1], "cqt/octaves", axis=1)
    magnitude = g.node("Slice", [allBins,
                                 g.const("cqt/first_bin", np.array([DROPPED_BINS], dtype=np.int64)),
                                 g.const("cqt/end_bin", np.array([DROPPED_BINS + NUM_BINS], dtype=np.int64)),
                                 "cqt/pair_axis"], "cqt/magnitude")

    n = "normalized_log"
    power = g.node("Mul", [magnitude, magnitude], n + "/Square")
    power = g.node("Add", [power, g.const(n + "/epsilon", np.array(POWER_EPSILON, dtype=np.float32))], n + "/add")
    logPower = g.node("Log", [power], n + "/Log")
    db = g.node("Mul", [logPower, g.const(n + "/db_per_neper",
                                          np.array(10.0 / math.log(10.0), dtype=np.float32))], n + "/mul")
    peak = g.node("ReduceMax", [db], n + "/ReduceMax", keepdims=1)
    reference = g.node("Max", [peak, g.const(n + "/reference_floor",
                                             np.array(REFERENCE_FLOOR_DB, dtype=np.float32))], n + "/reference")
    relative = g.node("Sub", [db, reference], n + "/sub")
    clipped = g.node("Max", [relative, g.const(n + "/floor", np.array(-RANGE_DB, dtype=np.float32))], n)

    shifted = g.node("Add", [clipped, g.const("scale/offset", np.array(OUTPUT_OFFSET_DB, dtype=np.float32))],
                     "scale/add")
    scaled = g.node("Mul", [shifted, g.const("scale/factor", np.array(OUTPUT_SCALE, dtype=np.float32))],
                    "scale/multiply")

    h = "harmonic_stacking"
    byFrame = g.node("Transpose", [scaled], h + "/by_frame", perm=[0, 2, 1])
    below = -min(HARMONIC_OFFSETS)
    above = max(HARMONIC_OFFSETS)
    padded = g.node("Pad", [byFrame, g.const(h + "/pads", np.array([0, 0, below, 0, 0, above], dtype=np.int64))],
                    h + "/Pad", mode="constant")
    g.const(h + "/bin_axis", np.array([2], dtype=np.int64))
    g.const(h + "/copy_axis", np.array([3], dtype=np.int64))
    copies = []
    for i, offset in enumerate(HARMONIC_OFFSETS):
        start = g.const(h + "/start%d" % i, np.array([below + offset], dtype=np.int64))
        end = g.const(h + "/end%d" % i, np.array([below + offset + NUM_BINS], dtype=np.int64))
        sliced = g.node("Slice", [padded, start, end, h + "/bin_axis"], h + "/Slice%d" % i)
        copies.append(g.node("Unsqueeze", [sliced, h + "/copy_axis"], h + "/Unsqueeze%d" % i))
    g.node("Concat", copies, h, axis=3)

    graph = helper.make_graph(
        g.nodes, "features",
        [helper.make_tensor_value_info("input_1", TensorProto.FLOAT, [1, "samples", 1])],
        [helper.make_tensor_value_info("harmonic_stacking", TensorProto.FLOAT,
                                       [1, "frames", NUM_BINS, len(HARMONICS)])],
        initializer=g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="melvanta-features", producer_version="1")
    model.ir_version = 8
    model.doc_string = ("Harmonic constant-Q features: 22050 Hz mono in, [1, n // 256 + 1, 264, 8] out; "
                        "bin b centred on MIDI 21 + (b - 1) / 3; harmonics 0.5, 1, 2..7.")
    onnx.checker.check_model(model)
    return model


def write_onnx_model(path):
    model = build_onnx_model()
    with open(path, "wb") as f:
        f.write(model.SerializeToString())
    return model
