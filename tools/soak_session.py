#!/usr/bin/env python3
"""One long session of random commands through the real engine binary.

Sends N (default 10000) commands drawn from: position (suite positions, or the start
position with a random walk of legal moves), go depth 1-6, go movetime 1-50, analysis
searches (go infinite, go ponder, go nodes, go mate, go searchmoves, with isready, stop and
ponderhit sent while they run), setoption Hash and Threads, ucinewgame, perft 1-3 and
isready. Every go must be answered with a move that "divide 1" lists for the position (or
"(none)" where it lists none; under searchmoves one of the listed moves), every isready with
readyok, every perft with its line, each within 60 seconds.
    usage: tools/soak_session.py [N] [SEED] [ENGINE]
"""
import os
import random
import select
import subprocess
import sys
import time

n_commands = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
engine_path = sys.argv[3] if len(sys.argv) > 3 else os.path.join(root, "build/release/marlet")
suite = [line.split(";")[0].strip() for line in open(os.path.join(root, "tests/data/perft_suite.epd"))]
rng = random.Random(seed)
engine = subprocess.Popen([engine_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
pending = b""


def send(text):
    engine.stdin.write(text.encode() + b"\n")


def read_line(timeout=60.0):
    global pending
    deadline = time.monotonic() + timeout
    while b"\n" not in pending:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([engine.stdout], [], [], left)[0]:
            raise SystemExit(f"FAIL: no answer within {timeout} s (engine exit code {engine.poll()})")
        chunk = os.read(engine.stdout.fileno(), 65536)
        if not chunk:
            raise SystemExit(f"FAIL: engine closed its output (exit code {engine.wait()})")
        pending += chunk
    line, pending = pending.split(b"\n", 1)
    return line.decode()


def read_until(prefix):
    while True:
        line = read_line()
        if line.startswith(prefix):
            return line


def legal_moves():
    send("divide 1")
    moves = []
    while True:
        line = read_line()
        if line.startswith("total "):
            return moves
        if line and not line.startswith("info"):
            moves.append(line.split()[0])


for _ in range(3):
    read_line()
counts = {}
refused_searches = 0
position = "startpos"
for i in range(n_commands):
    kind = rng.choices(["position", "depth", "movetime", "analysis", "hash", "threads", "new", "perft", "ready"],
                       [25, 15, 15, 15, 5, 5, 5, 10, 10])[0]
    counts[kind] = counts.get(kind, 0) + 1
    if kind == "position":
        if rng.random() < 0.5:
            send("position fen " + rng.choice(suite))
        else:
            walk = []
            send("position startpos")
            for _ in range(rng.randint(0, 60)):
                moves = legal_moves()
                if not moves:
                    break
                walk.append(rng.choice(moves))
                send("position startpos moves " + " ".join(walk))
    elif kind in ("depth", "movetime", "analysis"):
        moves = legal_moves()
        allowed = moves
        if kind == "depth":
            send(f"go depth {rng.randint(1, 6)}")
        elif kind == "movetime":
            send(f"go movetime {rng.randint(1, 50)}")
        else:
            form = rng.choice(["infinite", "ponder", "nodes", "mate", "searchmoves"])
            if form == "searchmoves" and moves:
                allowed = rng.sample(moves, rng.randint(1, min(4, len(moves))))
                send(f"go depth {rng.randint(1, 6)} searchmoves " + " ".join(allowed))
            elif form == "nodes":
                send(f"go nodes {rng.randint(1, 200000)}")
            else:
                words = {"infinite": "infinite", "ponder": "ponder wtime 500 btime 500",
                         "mate": f"mate {rng.randint(1, 4)}", "searchmoves": "infinite"}[form]
                send("go " + words)
                time.sleep(rng.random() * 0.05)
                if rng.random() < 0.3:
                    # Answered at once, while the search goes on.
                    send("isready")
                    read_until("readyok")
                send("ponderhit" if form == "ponder" and rng.random() < 0.5 else "stop")
        line = read_until("bestmove ")
        move = line.split()[1]
        if move == "(none)":
            # Every position here is legal, so only one without a move may be answered so.
            if moves:
                raise SystemExit(f"FAIL: command {i}: (none) with legal moves {moves}")
            refused_searches += 1
            continue
        if move not in allowed:
            raise SystemExit(f"FAIL: command {i}: {line} is not among the moves {allowed}")
    elif kind == "hash":
        send(f"setoption name Hash value {rng.choice([1, 2, 16, 64, 128, 256])}")
        read_until("hash=")
    elif kind == "threads":
        send(f"setoption name Threads value {rng.randint(1, 8)}")
        read_until("threads=")
    elif kind == "new":
        send("ucinewgame")
    elif kind == "perft":
        send(f"perft {rng.randint(1, 3)}")
        read_until("perft(")
    else:
        send("isready")
        if read_line() != "readyok":
            raise SystemExit(f"FAIL: command {i}: isready not answered with readyok")
send("quit")
status = engine.wait(timeout=30)
print(f"ok: {n_commands} commands {counts}; {refused_searches} searches without a legal move answered (none); exit status {status}")
sys.exit(0 if status == 0 else 1)
