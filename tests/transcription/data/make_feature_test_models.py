"""Writes the two small models the feature-extractor tests load, in ONNX Runtime's format.

framing_model.ort has the feature model's interface: input "input_1" [1, n, 1], output
"harmonic_stacking" [1, n / 256, 264, 8], where value (frame f, bin b, harmonic h) is twice the
sample 256 f + (8 b + h) mod 256. n must be a multiple of 256; other lengths fail inside the run.
wrong_layout_model.ort has the same input and output names but puts out [1, n / 256, 256].

Run from anywhere with Debian's Python and the project's converter:
    /usr/bin/python3 tests/transcription/data/make_feature_test_models.py \
        <build>/tools/ortconvert/melvanta-ortconvert
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HOP = 256
BINS = 264
HARMONICS = 8


def frames_node():
    shape = numpy_helper.from_array(np.array([1, -1, HOP], dtype=np.int64), "frame_shape")
    return shape, helper.make_node("Reshape", ["input_1", "frame_shape"], ["frames"])


def framing_model():
    shape, reshape = frames_node()
    indices = (np.arange(BINS * HARMONICS, dtype=np.int64) % HOP).reshape(BINS, HARMONICS)
    gather = helper.make_node("Gather", ["frames", "indices"], ["gathered"], axis=2)
    double = helper.make_node("Mul", ["gathered", "two"], ["harmonic_stacking"])
    graph = helper.make_graph(
        [reshape, gather, double], "framing",
        [helper.make_tensor_value_info("input_1", TensorProto.FLOAT, [1, "n", 1])],
        [helper.make_tensor_value_info("harmonic_stacking", TensorProto.FLOAT, [1, "frames", BINS, HARMONICS])],
        [shape, numpy_helper.from_array(indices, "indices"),
         numpy_helper.from_array(np.array([2.0], dtype=np.float32), "two")])
    return graph


def wrong_layout_model():
    shape, reshape = frames_node()
    identity = helper.make_node("Identity", ["frames"], ["harmonic_stacking"])
    graph = helper.make_graph(
        [reshape, identity], "wrong_layout",
        [helper.make_tensor_value_info("input_1", TensorProto.FLOAT, [1, "n", 1])],
        [helper.make_tensor_value_info("harmonic_stacking", TensorProto.FLOAT, [1, "frames", HOP])],
        [shape])
    return graph


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)

    converter = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))

    with tempfile.TemporaryDirectory() as scratch:
        for name, graph in (("framing_model", framing_model()), ("wrong_layout_model", wrong_layout_model())):
            model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
            model.ir_version = 8
            onnx.checker.check_model(model)
            onnx_path = os.path.join(scratch, name + ".onnx")
            onnx.save(model, onnx_path)
            subprocess.run([converter, onnx_path, os.path.join(here, name + ".ort")], check=True)


if __name__ == "__main__":
    main()
