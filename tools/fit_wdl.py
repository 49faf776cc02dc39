#!/usr/bin/env python3
"""Fits the win/draw/loss model of the engine's scores to its own games.

    tools/fit_wdl.py GAMES.pgn [GAMES.pgn ...]

The games are those tools/wdl_games.sh plays (coordinate moves, each engine's score after
its move). Every scored move gives one sample: the score from the mover's view, the
material on the board before the move (pawn 1, knight and bishop 3, rook 5, queen 9) and
the game's result for the mover. Mate scores are left out (they are certain by rule).

The model, for score s and material fraction m = material / 78:
    win  = 1 / (1 + exp(-(s - edge) / scale)),  loss = the same with -s,  draw = the rest,
    edge = edge_bare + (edge_full - edge_bare) * m,  scale likewise.
Every fourth game is held out; the fit uses the others. The script prints the constants
for src/search/wdl.cpp, then, on the held-out games, the predicted and observed shares by
band of score and the log-loss beside that of the same model fitted on the score alone.
"""
import math
import re
import sys

VALUE = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9, 'k': 0}
SCORE = re.compile(r'^([+-]?)(M?)(\d+(?:\.\d+)?)/')


def board_of(fen):
    board = {}
    rank = 7
    for row in fen.split()[0].split('/'):
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
            else:
                board[(file, rank)] = ch
                file += 1
        rank -= 1
    return board, fen.split()[1]


def material(board):
    return sum(VALUE[p.lower()] for p in board.values())


def play(board, move):
    """Plays a coordinate move on a board of piece letters (castling as the king's step)."""
    f0, r0 = ord(move[0]) - 97, int(move[1]) - 1
    f1, r1 = ord(move[2]) - 97, int(move[3]) - 1
    piece = board.pop((f0, r0))
    if piece.lower() == 'p' and f0 != f1 and (f1, r1) not in board:
        board.pop((f1, r0), None)  # en passant
    if piece.lower() == 'k' and abs(f1 - f0) == 2:
        rook_from, rook_to = ((7, r0), (5, r0)) if f1 > f0 else ((0, r0), (3, r0))
        board[rook_to] = board.pop(rook_from)
    if len(move) == 5:
        piece = move[4].upper() if piece.isupper() else move[4]
    board[(f1, r1)] = piece


def games(paths):
    """(result for White: 1, 0.5 or 0; [(score for the mover, material, mover is White)])."""
    for path in paths:
        text = open(path).read()
        for block in re.split(r'\n(?=\[Event )', text):
            head = dict(re.findall(r'\[(\w+) "([^"]*)"\]', block))
            if head.get('Result') not in ('1-0', '0-1', '1/2-1/2'):
                continue
            result = {'1-0': 1.0, '0-1': 0.0, '1/2-1/2': 0.5}[head['Result']]
            fen = head.get('FEN', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1')
            board, side = board_of(fen)
            white = side == 'w'
            body = block[block.rfind(']') + 1:]
            samples = []
            for move, comment in re.findall(r'([a-h][1-8][a-h][1-8][qrbn]?)\s*(?:\{([^}]*)\})?', body):
                m = SCORE.match(comment or '')
                if m and not m.group(2):
                    cp = float(m.group(3)) * 100 * (-1 if m.group(1) == '-' else 1)
                    samples.append((cp, material(board), white))
                play(board, move)
                white = not white
            yield result, samples


def probs(s, m, p):
    edge = p[0] + (p[1] - p[0]) * m
    scale = max(p[2] + (p[3] - p[2]) * m, 1.0)
    w = 1 / (1 + math.exp(-max(min((s - edge) / scale, 60), -60)))
    l = 1 / (1 + math.exp(-max(min((-s - edge) / scale, 60), -60)))
    return w, max(1 - w - l, 1e-9), l


def loss(cells, p):
    total, n = 0.0, 0
    for (s, m), counts in cells.items():
        pr = probs(s, m / 78, p)
        for k in range(3):
            if counts[k]:
                total -= counts[k] * math.log(max(pr[k], 1e-12))
                n += counts[k]
    return total / n


def nelder_mead(f, x0, step, iterations=1500):
    pts = [list(x0)] + [[x + (step[i] if i == j else 0) for j, x in enumerate(x0)] for i in range(len(x0))]
    vals = [f(p) for p in pts]
    for _ in range(iterations):
        order = sorted(range(len(pts)), key=lambda i: vals[i])
        pts, vals = [pts[i] for i in order], [vals[i] for i in order]
        centre = [sum(p[j] for p in pts[:-1]) / (len(pts) - 1) for j in range(len(x0))]
        worst = pts[-1]
        refl = [c + (c - w) for c, w in zip(centre, worst)]
        fr = f(refl)
        if fr < vals[0]:
            exp = [c + 2 * (c - w) for c, w in zip(centre, worst)]
            fe = f(exp)
            pts[-1], vals[-1] = (exp, fe) if fe < fr else (refl, fr)
        elif fr < vals[-2]:
            pts[-1], vals[-1] = refl, fr
        else:
            con = [c + 0.5 * (w - c) for c, w in zip(centre, worst)]
            fc = f(con)
            if fc < vals[-1]:
                pts[-1], vals[-1] = con, fc
            else:
                best = pts[0]
                pts = [best] + [[b + 0.5 * (x - b) for b, x in zip(best, p)] for p in pts[1:]]
                vals = [vals[0]] + [f(p) for p in pts[1:]]
        if max(vals) - min(vals) < 1e-10:
            break
    i = min(range(len(pts)), key=lambda i: vals[i])
    return pts[i]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    fit, held = {}, []
    n_games = [0, 0]
    for index, (result, samples) in enumerate(games(sys.argv[1:])):
        test = index % 4 == 3
        n_games[test] += 1
        for cp, mat, white in samples:
            r = result if white else 1 - result
            k = 0 if r == 1 else 1 if r == 0.5 else 2
            if test:
                held.append((cp, mat, k))
            else:
                key = (max(min(round(cp / 5) * 5, 2000), -2000), min(mat, 78))
                fit.setdefault(key, [0, 0, 0])[k] += 1
    n_fit = sum(sum(c) for c in fit.values())
    print(f'games: {n_games[0]} fitted ({n_fit} scored moves), {n_games[1]} held out ({len(held)} scored moves)')
    full = nelder_mead(lambda p: loss(fit, p), [150, 150, 60, 60], [30, 30, 10, 10])
    alone = nelder_mead(lambda p: loss(fit, [p[0], p[0], p[1], p[1]]), [150, 60], [30, 10])
    alone = [alone[0], alone[0], alone[1], alone[1]]
    print('constants for src/search/wdl.cpp (DESIGNED_MODEL, or NET_MODEL for games with Use NNUE on):')
    print(f'    {{{full[0]:.0f}, {full[1]:.0f}, {full[2]:.0f}, {full[3]:.0f}}}  (edge bare, edge full, scale bare, scale full)')
    print(f'score alone: edge {alone[0]:.0f}, scale {alone[2]:.0f}')
    rounded = [round(x) for x in full]

    def logloss(p):
        return sum(-math.log(max(probs(s, m / 78, p)[k], 1e-12)) for s, m, k in held) / len(held)

    print(f'held-out log-loss: model {logloss(rounded):.4f}, score alone {logloss(alone):.4f}')
    print()
    print('| score band (cp) | moves | predicted W/D/L (%) | observed W/D/L (%) |')
    print('|---|---|---|---|')
    bands = [(-10000, -400)] + [(-400 + 80 * i, -320 + 80 * i) for i in range(10)] + [(400, 10000)]
    for lo, hi in bands:
        inside = [(s, m, k) for s, m, k in held if lo <= s < hi]
        if not inside:
            continue
        pred = [0.0, 0.0, 0.0]
        seen = [0, 0, 0]
        for s, m, k in inside:
            pr = probs(s, m / 78, rounded)
            for j in range(3):
                pred[j] += pr[j]
            seen[k] += 1
        n = len(inside)
        name = f'< {hi}' if lo == -10000 else f'>= {lo}' if hi == 10000 else f'{lo} .. {hi}'
        print(f'| {name} | {n} | ' + ' / '.join(f'{100 * x / n:.1f}' for x in pred) + ' | ' +
              ' / '.join(f'{100 * x / n:.1f}' for x in seen) + ' |')
    return 0


if __name__ == '__main__':
    sys.exit(main())
