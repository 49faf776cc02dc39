"""The quantised network file, and its integer forward pass as the engine computes it.

Little-endian. A 48-byte header:
  char magic[8] "MARLNNUE", u32 version 1, u32 inputs 768, u32 hidden H, u32 outputs 1,
  i32 qa 255, i32 qb 64, i32 scale 400, u32 activation (0 clipped ReLU, 1 squared clipped
  ReLU), u32 payload_bytes, u32 checksum (CRC-32 of the payload, zlib's)
then the payload:
  int16 ft_weights[768][H] (feature-major), int16 ft_bias[H],
  int16 out_weights[2H] (the side to move's accumulator first), int32 out_bias.
"""
import struct
import zlib

import numpy as np

MAGIC = b'MARLNNUE'
HEADER = struct.Struct('<8sIIIIiiiIII')
assert HEADER.size == 48
VERSION, INPUTS, OUTPUTS, QA, QB, SCALE = 1, 768, 1, 255, 64, 400
ACTIVATIONS = {'crelu': 0, 'screlu': 1}


class NetError(Exception):
    pass


def quantise(ft_w, ft_b, out_w, out_b):
    """Float arrays (ft_w (768, H), ft_b (H,), out_w (2H,), out_b scalar) to the file's integers."""
    qft_w = np.clip(np.rint(ft_w * QA), -32768, 32767).astype('<i2')
    qft_b = np.clip(np.rint(ft_b * QA), -32768, 32767).astype('<i2')
    qout_w = np.clip(np.rint(out_w * QB), -127, 127).astype('<i2')
    qout_b = np.int32(np.rint(out_b * QA * QB))
    return qft_w, qft_b, qout_w, qout_b


def write_net(path, activation, qft_w, qft_b, qout_w, qout_b):
    hidden = qft_w.shape[1]
    payload = (np.ascontiguousarray(qft_w, '<i2').tobytes() + np.ascontiguousarray(qft_b, '<i2').tobytes()
               + np.ascontiguousarray(qout_w, '<i2').tobytes() + struct.pack('<i', int(qout_b)))
    crc = zlib.crc32(payload) & 0xffffffff
    header = HEADER.pack(MAGIC, VERSION, INPUTS, hidden, OUTPUTS, QA, QB, SCALE, activation, len(payload), crc)
    with open(path, 'wb') as f:
        f.write(header + payload)
    return crc


def read_net(path):
    """The net of a file as a dict, or NetError saying what is wrong with the file."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < HEADER.size:
        raise NetError('shorter than its header')
    magic, version, inputs, hidden, outputs, qa, qb, scale, act, payload_bytes, crc = HEADER.unpack_from(data)
    if magic != MAGIC:
        raise NetError('not a Marlet net (magic word)')
    if (version, inputs, outputs, qa, qb, scale) != (VERSION, INPUTS, OUTPUTS, QA, QB, SCALE) \
            or act not in ACTIVATIONS.values() or hidden == 0:
        raise NetError('another architecture')
    expected = (INPUTS * hidden + hidden + 2 * hidden) * 2 + 4
    if payload_bytes != expected or len(data) != HEADER.size + payload_bytes:
        raise NetError('size %d, expected %d' % (len(data), HEADER.size + expected))
    payload = data[HEADER.size:]
    if zlib.crc32(payload) & 0xffffffff != crc:
        raise NetError('bad checksum')
    h = hidden
    ft_w = np.frombuffer(payload, '<i2', INPUTS * h, 0).reshape(INPUTS, h)
    ft_b = np.frombuffer(payload, '<i2', h, INPUTS * h * 2)
    out_w = np.frombuffer(payload, '<i2', 2 * h, (INPUTS * h + h) * 2)
    out_b = struct.unpack_from('<i', payload, (INPUTS * h + 3 * h) * 2)[0]
    return {'hidden': h, 'activation': act, 'checksum': crc, 'ft_w': ft_w, 'ft_b': ft_b,
            'out_w': out_w, 'out_b': out_b}


def truncating_div(a, b):
    """C++ integer division of int64 arrays (toward zero)."""
    q = np.abs(a) // abs(b)
    return np.where((a < 0) != (b < 0), -q, q)


def integer_eval(net, indexes, offsets):
    """The engine's integer evaluation (centipawns, side to move's view) of each sample of the
    bags of data.features, and the largest magnitudes an accumulator and an output sum reached
    (int16 and int32 must hold them)."""
    h = net['hidden']
    n = len(offsets) // 2
    ends = np.append(offsets[1:], len(indexes))
    ft_w = net['ft_w'].astype(np.int64)
    bias = net['ft_b'].astype(np.int64)
    out_w = net['out_w'].astype(np.int64)
    evals = np.empty(n, dtype=np.int64)
    acc_peak = sum_peak = 0
    for i in range(n):
        us = bias + ft_w[indexes[offsets[i]:ends[i]]].sum(axis=0)
        them = bias + ft_w[indexes[offsets[n + i]:ends[n + i]]].sum(axis=0)
        acc_peak = max(acc_peak, int(np.abs(us).max()), int(np.abs(them).max()))
        v = np.concatenate([np.clip(us, 0, QA), np.clip(them, 0, QA)])
        if net['activation'] == 0:
            total = int((v * out_w).sum())
            raw = total + net['out_b']
        else:
            total = int(((v * out_w) * v).sum())
            raw = int(truncating_div(np.int64(total), QA)) + net['out_b']
        sum_peak = max(sum_peak, abs(total))
        evals[i] = truncating_div(np.int64(raw * SCALE), QA * QB)
    return evals, acc_peak, sum_peak
