"""The note CNN in PyTorch, and its export as the four model documents the plug-in loads.

The four models are the plug-in's (transcription/NoteCnn): contour model on the features, note
model on the contours, onset input model on the features, onset output model on the notes joined
with the onset features. Tensors are [batch, channels, time, feature].

Why a plain Conv2d matches the plug-in's streaming layers: each plug-in layer computes, one frame
late per (Kt - 1) / 2, the convolution centred in time with zero frames before the first call,
and along the feature axis pads ((Fout - 1) s + Kf - Fin) / 2 zeros before the first feature.
Every layer here has an even total feature padding, so symmetric padding of half of it gives
the same alignment (stride 3 centres output f on input 3 f + 1). The engine feeds ten zero frames before
and after the real ones; run on that padded sequence, these convolutions reproduce the plug-in's
rows of the real frames exactly, because no real frame's result reaches a frame before the
padded sequence starts (the total lag is ten).
"""

import json
from collections import OrderedDict

import numpy as np
import torch
from torch import nn

LOOKAHEAD_FRAMES = 10


def _conv(cin, cout, kt, kf, stride, fin):
    # "same" along the feature axis: Fout = ceil(Fin / s), total padding (Fout - 1) s + Kf - Fin,
    # even for every layer here, so it splits evenly (for stride 3 it is not (Kf - 1) / 2).
    fout = -(-fin // stride)
    pad = max((fout - 1) * stride + kf - fin, 0)
    assert pad % 2 == 0
    return nn.Conv2d(cin, cout, (kt, kf), stride=(1, stride), padding=((kt - 1) // 2, pad // 2))


class _InputConv(torch.autograd.Function):
    """A convolution of the features (which need no gradient) whose weight gradient is computed as
    one more convolution, with the batch as the channels: for the wide contour kernel that is about
    three times faster on a CPU than the framework's own backward pass, with the same result."""

    @staticmethod
    def forward(ctx, x, weight, bias, padding, stride):
        ctx.save_for_backward(x)
        ctx.conf = (padding, stride, weight.shape)
        return nn.functional.conv2d(x, weight, bias, stride=stride, padding=padding)

    @staticmethod
    def backward(ctx, grad):
        (x,) = ctx.saved_tensors
        (pt, pf), stride, shape = ctx.conf
        padded = nn.functional.pad(x, (pf, pf, pt, pt)).transpose(0, 1).contiguous(memory_format=torch.channels_last)
        kernel = grad.transpose(0, 1).contiguous(memory_format=torch.channels_last)
        # Output f reads input stride * f + m: a dilated "kernel" made of the gradient.
        weight_grad = nn.functional.conv2d(padded, kernel, dilation=(1, stride[1]))
        weight_grad = weight_grad.transpose(0, 1)[:, :, :shape[2], :shape[3]]
        return None, weight_grad, grad.sum(dim=(0, 2, 3)), None, None


def _input_layer(conv, x):
    if x.requires_grad or not conv.weight.requires_grad or not torch.is_grad_enabled():
        return conv(x)
    return _InputConv.apply(x, conv.weight, conv.bias, conv.padding, conv.stride)


class NoteCnnTorch(nn.Module):
    def __init__(self):
        super().__init__()
        self.contour0 = _conv(8, 8, 3, 39, 1, 264)
        self.contour1 = _conv(8, 1, 5, 5, 1, 264)
        self.note0 = _conv(1, 32, 7, 7, 3, 264)
        self.note1 = _conv(32, 1, 7, 3, 1, 88)
        self.onset0 = _conv(8, 32, 5, 5, 3, 264)
        self.onset1 = _conv(33, 1, 3, 3, 1, 88)

    def forward(self, features):
        """features [batch, time, 264, 8] -> logits of contours [b, t, 264], notes and onsets [b, t, 88]."""
        x = features.permute(0, 3, 1, 2).contiguous(memory_format=torch.channels_last)
        contour_logits = self.contour1(torch.relu(_input_layer(self.contour0, x)))
        note_logits = self.note1(torch.relu(self.note0(torch.sigmoid(contour_logits))))
        onset_features = torch.relu(_input_layer(self.onset0, x))
        onset_logits = self.onset1(torch.cat([torch.sigmoid(note_logits), onset_features], dim=1))
        return contour_logits[:, 0], note_logits[:, 0], onset_logits[:, 0]


# ---------------------------------------------------------------------------------------------
# Export

def _layer(conv, activation, fin, fout):
    weight = conv.weight.detach().cpu().numpy().astype(np.float32)  # [Cout, Cin, Kt, Kf]
    cout, cin, kt, kf = weight.shape
    kernel = weight.transpose(2, 3, 1, 0)  # the document's [k][m][c][o]
    bias = conv.bias.detach().cpu().numpy().astype(np.float32)
    return OrderedDict([
        ("type", "conv2d"),
        ("activation", activation),
        ("shape", [1, None, fout, cout]),
        ("kernel_size_time", kt),
        ("kernel_size_feature", kf),
        ("dilation", 1),
        ("strides", conv.stride[1]),
        ("num_filters_in", cin),
        ("num_features_in", fin),
        ("num_filters_out", cout),
        ("padding", "same"),
        # A float32 widened to a double prints as its shortest exact decimal (at most 17
        # significant digits); the loader's conversion to single precision restores the value.
        ("weights", [kernel.astype(np.float64).tolist(), bias.astype(np.float64).tolist()]),
    ])


def documents(model):
    """The four documents as {file name: text}: two-space indentation, CR LF line ends."""
    m = model
    docs = {
        "cnn_contour_model.json": ([1, None, 264, 8], [_layer(m.contour0, "relu", 264, 264),
                                                        _layer(m.contour1, "sigmoid", 264, 264)]),
        "cnn_note_model.json": ([1, None, 264, 1], [_layer(m.note0, "relu", 264, 88),
                                                     _layer(m.note1, "sigmoid", 88, 88)]),
        "cnn_onset_1_model.json": ([1, None, 264, 8], [_layer(m.onset0, "relu", 264, 88)]),
        "cnn_onset_2_model.json": ([1, None, 88, 33], [_layer(m.onset1, "sigmoid", 88, 88)]),
    }
    out = {}
    for name, (in_shape, layers) in docs.items():
        text = json.dumps(OrderedDict([("in_shape", in_shape), ("layers", layers)]), indent=2)
        out[name] = text.replace("\n", "\r\n") + "\r\n"
    return out


def write_documents(model, folder):
    import os
    for name, text in documents(model).items():
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)


def read_documents(folder):
    """The parameters of the four documents in folder as a state dict: the export read back, so a
    round can warm-start from the committed documents."""
    import os
    model = NoteCnnTorch()
    names = {"cnn_contour_model.json": ("contour0", "contour1"), "cnn_note_model.json": ("note0", "note1"),
             "cnn_onset_1_model.json": ("onset0",), "cnn_onset_2_model.json": ("onset1",)}
    state = OrderedDict()
    for name, convs in names.items():
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            layers = json.load(f)["layers"]
        for conv, layer in zip(convs, layers):
            kernel, bias = layer["weights"]
            weight = np.array(kernel, np.float32).transpose(3, 2, 0, 1)  # [k][m][c][o] -> [o][c][k][m]
            assert weight.shape == tuple(getattr(model, conv).weight.shape), (name, weight.shape)
            state[conv + ".weight"] = torch.from_numpy(np.ascontiguousarray(weight))
            state[conv + ".bias"] = torch.from_numpy(np.array(bias, np.float32))
    return state


def run_padded(model, features):
    """Posteriors (sigmoid) of one clip [frames, 264, 8] as the plug-in computes them: ten zero
    frames before and after, rows of the real frames returned. NumPy in, NumPy out."""
    pad = np.zeros((LOOKAHEAD_FRAMES, 264, 8), np.float32)
    x = torch.from_numpy(np.concatenate([pad, features.astype(np.float32), pad]))[None]
    with torch.no_grad():
        outputs = model(x)
    real = slice(LOOKAHEAD_FRAMES, LOOKAHEAD_FRAMES + len(features))
    return tuple(torch.sigmoid(o[0, real]).numpy() for o in outputs)
