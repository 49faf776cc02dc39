#!/usr/bin/env python3
"""Runs a UCI engine behind a delay: every "bestmove" line it prints reaches the front end
only MS milliseconds later, as over a slow network or a busy front end. Everything else
passes through as it comes.

    tools/lag_engine.py MS ENGINE [ARGS...]

With it a tournament manager can show whether an engine's Move Overhead keeps its clock
safe (the clock runs on while the answer is held back).
"""
import os
import subprocess
import sys
import threading
import time


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    delay = int(sys.argv[1]) / 1000.0
    engine = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)

    def forward_input():
        for line in sys.stdin.buffer:
            try:
                engine.stdin.write(line)
                engine.stdin.flush()
            except BrokenPipeError:
                break
        try:
            engine.stdin.close()
        except BrokenPipeError:
            pass

    threading.Thread(target=forward_input, daemon=True).start()
    out = sys.stdout.buffer
    for line in engine.stdout:
        if line.startswith(b'bestmove'):
            time.sleep(delay)
        out.write(line)
        out.flush()
    # The input thread may still be reading: leave without waiting for it.
    os._exit(engine.wait())


if __name__ == '__main__':
    sys.exit(main())
