#!/usr/bin/python3
"""The trainer's net files and forward passes: the layout of the file, the integer pass on a
net small enough to work out by hand, the float net against its own quantised one, and the
files the reader refuses."""
import os
import struct
import sys
import tempfile
import unittest
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'nnue'))
import data  # noqa: E402
import netfile  # noqa: E402

KINGS = '7k/8/8/8/8/8/8/K7 w - -'


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def bags(fen):
    codes, stm = data.parse_fen(fen)
    return data.features(codes, stm)


def hand_net(activation):
    """H = 2. In KINGS, White's view (the side to move's) has the features 320 (its king on a1)
    and 767 (the other king on h8), Black's view 760 and 327: accumulators [140, -45] and
    [310, 25], clipped to [140, 0] and [255, 25]."""
    ft_w = np.zeros((768, 2), dtype=np.int16)
    ft_w[320] = [100, -50]
    ft_w[767] = [30, 0]
    ft_w[760] = [300, 20]
    return {'hidden': 2, 'activation': activation, 'ft_w': ft_w, 'ft_b': np.array([10, 5], np.int16),
            'out_w': np.array([2, -3, -1, 4], np.int16), 'out_b': -1000}


class Features(unittest.TestCase):
    def test_views(self):
        for fen, us, them in [(KINGS, [320, 767], [760, 327]), ('7k/8/8/8/8/8/8/K7 b - -', [327, 760], [767, 320]),
                              ('8/8/8/8/8/8/3p4/8 w', [384 + 11], [3 + 48]),
                              ('8/3P4/8/8/8/8/8/8 w', [51], [384 + 11])]:
            indexes, offsets = bags(fen)
            self.assertEqual(list(offsets), [0, len(us)], fen)
            self.assertEqual(sorted(indexes[:len(us)]), sorted(us), fen)
            self.assertEqual(sorted(indexes[len(us):]), sorted(them), fen)


class IntegerPass(unittest.TestCase):
    def test_by_hand(self):
        # Clipped ReLU: 140*2 + 255*-1 + 25*4 = 125; (125 - 1000) * 400 / (255 * 64) = -21.4.
        # Squared: (140*140*2 - 255*255 + 25*25*4) / 255 = -91.5; (-91 - 1000) * 400 / 16320 = -26.7.
        # Both truncate toward zero, as C++ divides (flooring would give -22 and -27).
        for activation, expected in [(0, -21), (1, -26)]:
            ev, acc_peak, _ = netfile.integer_eval(hand_net(activation), *bags(KINGS))
            self.assertEqual(list(ev), [expected], activation)
            self.assertEqual(acc_peak, 310)

    def test_file_round_trip_and_layout(self):
        net = hand_net(1)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'n.nnue')
            crc = netfile.write_net(path, 1, net['ft_w'], net['ft_b'], net['out_w'], net['out_b'])
            raw = read_bytes(path)
            self.assertEqual(raw[:8], b'MARLNNUE')
            self.assertEqual(struct.unpack_from('<IIIIiiiIII', raw, 8),
                             (1, 768, 2, 1, 255, 64, 400, 1, len(raw) - 48, crc))
            self.assertEqual(crc, zlib.crc32(raw[48:]))
            # Feature-major: feature 320's two weights are the 641st and 642nd int16.
            self.assertEqual(struct.unpack_from('<hh', raw, 48 + 320 * 2 * 2), (100, -50))
            self.assertEqual(struct.unpack_from('<i', raw, len(raw) - 4), (-1000,))
            back = netfile.read_net(path)
            self.assertEqual(list(netfile.integer_eval(back, *bags(KINGS))[0]), [-26])


class FloatAgainstInteger(unittest.TestCase):
    """A float net whose weights lie on the quantisation's grid evaluates as its file does, but
    for the integer pass's truncations (under a centipawn)."""

    def test_on_grid(self):
        import torch
        import train
        torch.manual_seed(3)
        for activation in netfile.ACTIVATIONS:
            model = train.Net(16, activation)
            with torch.no_grad():
                model.ft.weight.copy_(torch.round(torch.randn(768, 16) * 0.2 * 255) / 255)
                model.ft_bias.copy_(torch.round(torch.rand(16) * 0.5 * 255) / 255)
                model.out.weight.copy_(torch.round(torch.randn(1, 32).clamp(-1.9, 1.9) * 64) / 64)
                model.out.bias.fill_(round(0.05 * 255 * 64) / (255 * 64))
            with tempfile.TemporaryDirectory() as d:
                net = netfile.read_net(train.export(model, activation, d))
            for fen in ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w', 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b',
                        '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w', KINGS]:
                indexes, offsets = bags(fen)
                ev = netfile.integer_eval(net, indexes, offsets)[0][0]
                with torch.no_grad():
                    fl = model(torch.from_numpy(indexes), torch.from_numpy(offsets)).item()
                self.assertLessEqual(abs(ev - fl), 1.0, (activation, fen, ev, fl))


class BadFiles(unittest.TestCase):
    def test_refused(self):
        net = hand_net(0)
        with tempfile.TemporaryDirectory() as d:
            good = os.path.join(d, 'good.nnue')
            netfile.write_net(good, 0, net['ft_w'], net['ft_b'], net['out_w'], net['out_b'])
            raw = read_bytes(good)

            def header(**changes):
                fields = dict(zip(['magic', 'version', 'inputs', 'hidden', 'outputs', 'qa', 'qb', 'scale',
                                   'activation', 'payload', 'crc'], netfile.HEADER.unpack_from(raw)))
                fields.update(changes)
                return netfile.HEADER.pack(*fields.values()) + raw[48:]

            flipped = bytearray(raw)
            flipped[100] ^= 1
            cases = [(b'', 'shorter than its header'), (raw[:47], 'shorter than its header'),
                     (b'MARLNNUX' + raw[8:], 'magic'), (header(version=2), 'architecture'),
                     (header(inputs=769), 'architecture'), (header(activation=2), 'architecture'),
                     (header(qb=128), 'architecture'), (header(hidden=4), 'size'),
                     (raw[:-1], 'size'), (raw + b'\0', 'size'), (bytes(flipped), 'checksum')]
            for content, message in cases:
                path = os.path.join(d, 'bad.nnue')
                with open(path, 'wb') as f:
                    f.write(content)
                with self.assertRaises(netfile.NetError, msg=message) as cm:
                    netfile.read_net(path)
                self.assertIn(message, str(cm.exception))


if __name__ == '__main__':
    unittest.main()
