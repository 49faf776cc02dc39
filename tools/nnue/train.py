#!/usr/bin/python3
"""Trains Marlet's evaluation network on the data of `marlet datagen`, and reads its nets.

  train.py train  --data DIR... --checkpoint FILE --nets DIR [--epochs N] [...]
  train.py export --checkpoint FILE --nets DIR       writes the quantised net of a checkpoint
  train.py check  NET                                 reads a net file and says what it is
  train.py eval   NET [--checkpoint FILE] [--fen-file FILE] [--fen FEN]...
                                                      the integer (and float) evaluation of FENs

The network: (768 -> H) x 2 -> 1. Each side's view of the board (2 colours x 6 pieces x
64 squares) goes through one shared first layer; the side to move's accumulator and the
other's, clipped (and squared, for screlu) to [0, 1], meet in one output, scaled to
centipawns by 400. It learns a blend of the search's score and the game's result:
  target = lambda * sigmoid(score / K) + (1 - lambda) * result,   prediction = sigmoid(eval / K)
with K fitted to the data first (the scale at which the scores best foretell the results).
Run it with the interpreter Debian's python3-torch belongs to (/usr/bin/python3).
"""
import argparse
import math
import os
import queue
import sys
import threading
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import data  # noqa: E402
import netfile  # noqa: E402

OUT_LIMIT = 127 / netfile.QB  # the output weights the file can hold exactly


class Net(torch.nn.Module):
    def __init__(self, hidden, activation):
        super().__init__()
        self.activation = activation
        self.hidden = hidden
        self.ft = torch.nn.EmbeddingBag(data.INPUTS, hidden, mode='sum')
        self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.out = torch.nn.Linear(2 * hidden, 1)
        with torch.no_grad():
            self.ft.weight.normal_(0, 0.1)
            self.ft_bias.fill_(0.1)
            self.out.weight.uniform_(-0.05, 0.05)
            self.out.bias.zero_()

    def forward(self, indexes, offsets):
        """The evaluation in centipawns for the side to move of the bags of data.features."""
        acc = self.ft(indexes, offsets) + self.ft_bias
        n = len(offsets) // 2
        x = torch.clamp(torch.cat([acc[:n], acc[n:]], dim=1), 0.0, 1.0)
        if self.activation == 'screlu':
            x = x * x
        return netfile.SCALE * self.out(x).squeeze(1)

    def clip(self):
        with torch.no_grad():
            self.out.weight.clamp_(-OUT_LIMIT, OUT_LIMIT)


def batch_tensors(records):
    codes = data.board_codes(records)
    black_to_move = (records['flags'] & 1).astype(bool)
    indexes, offsets = data.features(codes, black_to_move)
    score = records['score'].astype(np.float32)
    result = records['result'].astype(np.float32) / 2
    result = np.where(black_to_move, 1 - result, result).astype(np.float32)
    return (torch.from_numpy(indexes), torch.from_numpy(offsets), torch.from_numpy(score), torch.from_numpy(result))


class Dataset:
    """Every record of the files, split into training and held-out positions by game."""

    def __init__(self, paths, held_out_every, limit):
        self.arrays = data.open_files(paths)
        if not self.arrays:
            raise SystemExit('no data in %s' % ' '.join(paths))
        self.starts = np.cumsum([0] + [len(a) for a in self.arrays])
        train, held = [], []
        for i, a in enumerate(self.arrays):
            # Held out by game, so that no game lends positions to both sides.
            games = np.asarray(a['game'])
            mask = (games * 2654435761 + i * 40503) % 2**32 % held_out_every == 0
            idx = np.arange(len(a), dtype=np.int64) + self.starts[i]
            train.append(idx[~mask])
            held.append(idx[mask])
        self.train = np.concatenate(train)
        self.held = np.concatenate(held)
        if limit:
            self.train = self.train[:limit]
            self.held = self.held[:max(1, limit // held_out_every)]

    def records(self, indexes):
        indexes = np.sort(indexes)
        f = np.searchsorted(self.starts, indexes, side='right') - 1
        out = np.empty(len(indexes), dtype=data.RECORD)
        for i in np.unique(f):
            sel = f == i
            out[sel] = self.arrays[i][indexes[sel] - self.starts[i]]
        return out


def prefetched(make, jobs, depth=6):
    """make(job) for each job, computed ahead on a helper thread (numpy lets go of the
    interpreter's lock while it works, so the batches are ready when training wants them)."""
    q = queue.Queue(depth)

    def run():
        for job in jobs:
            q.put(make(job))
        q.put(None)

    threading.Thread(target=run, daemon=True).start()
    while (item := q.get()) is not None:
        yield item


def fit_scale(ds, rng):
    """K of sigmoid(score / K) that best foretells the results of a sample of positions."""
    sample = ds.records(rng.choice(ds.train, min(len(ds.train), 1_000_000), replace=False))
    score = sample['score'].astype(np.float64)
    result = sample['result'] / 2
    result = np.where(sample['flags'] & 1, 1 - result, result)
    best = None
    for k in np.arange(50, 1001, 5):
        err = np.mean((1 / (1 + np.exp(-score / k)) - result) ** 2)
        if best is None or err < best[1]:
            best = (float(k), err)
    return best[0]


def loss_of(model, batch, k, lam):
    indexes, offsets, score, result = batch
    pred = torch.sigmoid(model(indexes, offsets) / k)
    target = lam * torch.sigmoid(score / k) + (1 - lam) * result
    return torch.mean((pred - target) ** 2)


def held_out_loss(model, ds, k, lam, batch_size):
    model.eval()
    total, n = 0.0, 0
    with torch.no_grad():
        for s in range(0, len(ds.held), batch_size):
            idx = ds.held[s:s + batch_size]
            total += loss_of(model, batch_tensors(ds.records(idx)), k, lam).item() * len(idx)
            n += len(idx)
    model.train()
    return total / max(n, 1)


def export(model, activation, nets_dir, calibration=None):
    """Writes the quantised net. Rounding the output weights to 64ths moves the evaluation of
    most positions the same way (they are small beside that grid), so with calibration
    records the output bias is moved by the mean difference between the float and the
    integer evaluation over them."""
    ft_w = model.ft.weight.detach().numpy()
    ft_b = model.ft_bias.detach().numpy()
    out_w = model.out.weight.detach().numpy()[0]
    out_b = float(model.out.bias.detach().numpy()[0])
    q = netfile.quantise(ft_w, ft_b, out_w, out_b)
    if calibration is not None and len(calibration):
        indexes, offsets, _, _ = batch_tensors(calibration)
        net = {'hidden': ft_w.shape[1], 'activation': netfile.ACTIVATIONS[activation], 'ft_w': q[0], 'ft_b': q[1],
               'out_w': q[2], 'out_b': int(q[3])}
        ev, _, _ = netfile.integer_eval(net, indexes.numpy(), offsets.numpy())
        with torch.no_grad():
            fl = model(indexes, offsets).numpy()
        shift = float(np.mean(fl - ev))
        q = q[:3] + (np.int32(int(q[3]) + round(shift * netfile.QA * netfile.QB / netfile.SCALE)),)
        print('quantised: output bias moved by %.1f cp' % shift)
    os.makedirs(nets_dir, exist_ok=True)
    tmp = os.path.join(nets_dir, 'marlet-new.nnue')
    crc = netfile.write_net(tmp, netfile.ACTIVATIONS[activation], *q)
    path = os.path.join(nets_dir, 'marlet-%08x.nnue' % crc)
    os.replace(tmp, path)
    return path


def load_checkpoint(path):
    ck = torch.load(path)
    model = Net(ck['hidden'], ck['activation'])
    model.load_state_dict(ck['model'])
    return model, ck


def train(args):
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    ds = Dataset(args.data, args.held_out_every, args.limit)
    print('data: %d training positions, %d held out, in %d files' % (len(ds.train), len(ds.held), len(ds.arrays)))
    resumed = os.path.exists(args.checkpoint)
    if resumed or args.warm_start:
        # A warm start takes another training's net and optimiser and begins a schedule of
        # its own over the epochs; the checkpoint then resumes that schedule.
        model, ck = load_checkpoint(args.checkpoint if resumed else args.warm_start)
        start_epoch, k = (ck['epoch'] if resumed else 0), ck['k']
        opt = torch.optim.Adam(model.parameters(), lr=args.lr)
        opt.load_state_dict(ck['optimizer'])
        if resumed:
            print('resumed from %s after epoch %d (K %.0f)' % (args.checkpoint, start_epoch, k))
        else:
            print('warm start from %s (K %.0f)' % (args.warm_start, k))
    else:
        model = Net(args.hidden, args.activation)
        opt = torch.optim.Adam(model.parameters(), lr=args.lr)
        start_epoch = 0
        k = fit_scale(ds, np.random.default_rng(args.seed))
        print('fitted scale K %.0f' % k)
    activation = model.activation
    epoch_size = min(args.epoch_size or len(ds.train), len(ds.train))
    for epoch in range(start_epoch, args.epochs):
        # The learning rate falls along a cosine from lr to lr / 50 over the epochs.
        lr = args.lr / 50 + (args.lr - args.lr / 50) * 0.5 * (1 + math.cos(math.pi * epoch / args.epochs))
        for g in opt.param_groups:
            g['lr'] = lr
        rng = np.random.default_rng([args.seed, epoch])
        order = rng.permutation(len(ds.train))[:epoch_size]
        t0 = time.time()
        total, n = 0.0, 0
        jobs = (order[s:s + args.batch] for s in range(0, epoch_size, args.batch))
        for batch in prefetched(lambda o: batch_tensors(ds.records(ds.train[o])), jobs):
            loss = loss_of(model, batch, k, args.lam)
            opt.zero_grad()
            loss.backward()
            opt.step()
            model.clip()
            total += loss.item() * len(batch[2])
            n += len(batch[2])
        held = held_out_loss(model, ds, k, args.lam, args.batch)
        print('epoch %d lr %.2e train loss %.6f held-out loss %.6f (%.0f positions/s)'
              % (epoch + 1, lr, total / n, held, n / (time.time() - t0)), flush=True)
        torch.save({'model': model.state_dict(), 'optimizer': opt.state_dict(), 'epoch': epoch + 1, 'k': k,
                    'hidden': model.hidden, 'activation': activation},
                   args.checkpoint + '.tmp')
        os.replace(args.checkpoint + '.tmp', args.checkpoint)
    calibration = ds.records(np.random.default_rng(args.seed).choice(ds.train, min(len(ds.train), 20000),
                                                                     replace=False))
    path = export(model, activation, args.nets, calibration)
    report_quantisation(model, path, ds.records(ds.held[:2000]))
    print('net %s' % path)


def report_quantisation(model, path, records):
    """How far the written net's integer pass lies from the float net on some held-out
    positions, and the largest accumulator and output sum (int16 and int32 must hold them)."""
    net = netfile.read_net(path)
    indexes, offsets, _, _ = batch_tensors(records)
    ev, acc_peak, sum_peak = netfile.integer_eval(net, indexes.numpy(), offsets.numpy())
    with torch.no_grad():
        fl = model(indexes, offsets).numpy()
    diff = np.abs(ev - fl)
    print('quantised: |int - float| mean %.1f cp, largest %.1f cp over %d held-out positions; '
          'largest accumulator %d, largest output sum %d' % (diff.mean(), diff.max(), len(ev), acc_peak, sum_peak))
    if acc_peak > 32767 or sum_peak > 2**31 - 1:
        print('warning: the integer pass overflows the engine\'s int16 accumulators or int32 sums')


def read_or_exit(path):
    try:
        return netfile.read_net(path)
    except (netfile.NetError, OSError) as e:
        raise SystemExit('%s: %s' % (path, e))


def check(args):
    net = read_or_exit(args.net)
    print('%s: Marlet net, (768 -> %d) x 2 -> 1, %s, checksum %08x'
          % (args.net, net['hidden'], 'screlu' if net['activation'] else 'crelu', net['checksum']))


def evaluate(args):
    net = read_or_exit(args.net)
    model = None
    if args.checkpoint:
        model, _ = load_checkpoint(args.checkpoint)
        model.eval()
    fens = list(args.fen)
    if args.fen_file:
        with open(args.fen_file) as f:
            fens += [line.strip() for line in f if line.strip() and not line.startswith('#')]
    for fen in fens:
        codes, stm = data.parse_fen(fen)
        indexes, offsets = data.features(codes, stm)
        ev, _, _ = netfile.integer_eval(net, indexes, offsets)
        line = '%s ; int %d' % (fen, ev[0])
        if model is not None:
            with torch.no_grad():
                fl = model(torch.from_numpy(indexes), torch.from_numpy(offsets)).item()
            line += ' ; float %.2f' % fl
        print(line)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest='command', required=True)
    t = sub.add_parser('train')
    t.add_argument('--data', nargs='+', required=True, help='.bin files or folders of them')
    t.add_argument('--checkpoint', required=True, help='resumed from when it exists')
    t.add_argument('--nets', default='nets', help='folder of the written net')
    t.add_argument('--epochs', type=int, default=10)
    t.add_argument('--warm-start', help='checkpoint whose net a new schedule starts from (when --checkpoint is absent)')
    t.add_argument('--epoch-size', type=int, default=0, help='positions an epoch (0: all)')
    t.add_argument('--batch', type=int, default=16384)
    t.add_argument('--lr', type=float, default=1e-3)
    t.add_argument('--lam', type=float, default=0.7, help='weight of the score against the result')
    t.add_argument('--hidden', type=int, default=256)
    t.add_argument('--activation', choices=list(netfile.ACTIVATIONS), default='screlu')
    t.add_argument('--held-out-every', type=int, default=50, help='one game in this many is held out')
    t.add_argument('--limit', type=int, default=0, help='use at most this many training positions')
    t.add_argument('--threads', type=int, default=6)
    t.add_argument('--seed', type=int, default=1)
    e = sub.add_parser('export')
    e.add_argument('--checkpoint', required=True)
    e.add_argument('--nets', default='nets')
    c = sub.add_parser('check')
    c.add_argument('net')
    v = sub.add_parser('eval')
    v.add_argument('net')
    v.add_argument('--checkpoint')
    v.add_argument('--fen-file')
    v.add_argument('--fen', action='append', default=[], help='a position (may repeat)')
    args = p.parse_args()
    if args.command == 'train':
        train(args)
    elif args.command == 'export':
        model, _ = load_checkpoint(args.checkpoint)
        print('net %s' % export(model, model.activation, args.nets))
    elif args.command == 'check':
        check(args)
    else:
        evaluate(args)


if __name__ == '__main__':
    main()
