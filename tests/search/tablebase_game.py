#!/usr/bin/env python3
"""Plays one game from a position the tablebases have settled: the engine, with its tables,
has the move and must win it (or hold the draw) against an opponent without any, both on a
clock of a few seconds. A third process of the opponent's program judges the game: its
"go perft 1" lists the legal moves of a position and its "d" shows the position (FEN and the
checking pieces).

    usage: tablebase_game.py ENGINE TABLES OPPONENT FEN [--expect win|draw] [--seconds S] [--increment MS]

Exits 0 when the game ends as expected (by default, the engine wins), 1 otherwise; the result,
the reason and the moves are printed. An empty TABLES plays the engine without tables."""
import argparse
import subprocess
import sys
import time


class Uci:
    def __init__(self, command, options=()):
        self.p = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, start):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError(f"the engine ended while waiting for {start!r}")
            lines.append(line.rstrip("\n"))
            if line.startswith(start):
                return lines

    def quit(self):
        try:
            self.send("quit")
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()


def judge_position(judge, fen, moves):
    position = f"position fen {fen}" + (" moves " + " ".join(moves) if moves else "")
    judge.send(position)
    judge.send("go perft 1")
    legal = [l.split(":")[0] for l in judge.until("Nodes searched") if ":" in l and not l.startswith("Nodes")]
    judge.send("d")
    shown = judge.until("Checkers")
    now = next(l[5:] for l in shown if l.startswith("Fen: "))
    checkers = shown[-1][len("Checkers:"):].strip()
    return legal, now, checkers


def main():
    args = argparse.ArgumentParser()
    for name in ("engine", "tables", "opponent", "fen"):
        args.add_argument(name)
    args.add_argument("--expect", choices=("win", "draw"), default="win")
    args.add_argument("--seconds", type=float, default=4.0)
    args.add_argument("--increment", type=int, default=40)
    a = args.parse_args()
    fen, inc = a.fen, a.increment
    engine = Uci(a.engine, [("SyzygyPath", a.tables)] if a.tables else [])
    opponent = Uci(a.opponent, [("Threads", 1), ("Hash", 16)])
    judge = Uci(a.opponent)
    players = [engine, opponent]
    clocks = [a.seconds * 1000, a.seconds * 1000]
    white_first = fen.split()[1] == "w"
    moves, seen, result = [], {}, None
    try:
        for ply in range(400):
            legal, now, checkers = judge_position(judge, fen, moves)
            key = " ".join(now.split()[:4])
            seen[key] = seen.get(key, 0) + 1
            mover = ply % 2  # 0: the engine
            if not legal:
                result = ("engine wins" if mover == 1 else "engine loses") if checkers else "draw by stalemate"
                break
            pieces = [c for c in now.split()[0] if c.isalpha() and c not in "Kk"]
            if not pieces or (len(pieces) == 1 and pieces[0] in "NBnb"):
                result = "draw by material"
                break
            if int(now.split()[4]) >= 100:
                result = "draw by the fifty-move rule"
                break
            if seen[key] >= 3:
                result = "draw by repetition"
                break
            # The engine has the first move, so it is White when White moves first.
            w, b = (clocks[0], clocks[1]) if white_first else (clocks[1], clocks[0])
            player = players[mover]
            player.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
            start = time.monotonic()
            player.send(f"go wtime {int(w)} btime {int(b)} winc {inc} binc {inc}")
            move = player.until("bestmove")[-1].split()[1]
            clocks[mover] -= (time.monotonic() - start) * 1000
            if clocks[mover] < 0:
                result = "engine loses on time" if mover == 0 else "engine wins on time"
                break
            clocks[mover] += inc
            if move not in legal:
                result = f"illegal move {move} by {'the engine' if mover == 0 else 'the opponent'}"
                break
            moves.append(move)
        else:
            result = "draw by the ply limit"
    finally:
        for p in (engine, opponent, judge):
            p.quit()
    print(f"{result} after {len(moves)} plies: {' '.join(moves)}")
    return 0 if result.startswith("engine wins" if a.expect == "win" else "draw") else 1


if __name__ == "__main__":
    sys.exit(main())
