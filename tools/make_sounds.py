#!/usr/bin/env python3
"""Synthesises Bidmoor's short sounds into resources/sounds/.

Hammer: a low, quickly damped knock (a falling sine with a short burst of noise at the start), the
end of a round with a winner. Claves: a bright wooden click, the start of a round. Beep: a short
plain tone, a purchase that concerns the user. All are made here from nothing but arithmetic, so
the files can be rebuilt at any time and are our own.
The noise comes from a fixed seed, so the output is the same on every run.
"""
import math
import os
import random
import struct
import sys

RATE = 22050


def wav(samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    return header + fmt + b"data" + struct.pack("<I", len(data)) + data


def hammer():
    rnd = random.Random(1234)
    n = int(RATE * 0.35)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 180.0 - 90.0 * min(t / 0.1, 1.0)  # the knock sinks as it dies away
        phase += 2 * math.pi * freq / RATE
        body = math.sin(phase) * math.exp(-t * 14)
        click = (rnd.random() * 2 - 1) * math.exp(-t * 220)
        out.append(0.8 * body + 0.35 * click)
    return out


def claves():
    n = int(RATE * 0.12)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 45) * min(1.0, t * RATE / 20)  # 20 samples of attack: no pop
        out.append(0.7 * env * (math.sin(2 * math.pi * 2500 * t) + 0.3 * math.sin(2 * math.pi * 5100 * t)))
    return out


def beep():
    n = int(RATE * 0.18)
    out = []
    for i in range(n):
        t = i / RATE
        # 5 ms in and out: a plain tone that starts and stops without a click.
        env = min(1.0, t / 0.005, (n - i) / (RATE * 0.005))
        out.append(0.5 * env * math.sin(2 * math.pi * 880 * t))
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "resources", "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, make in (("Hammer", hammer), ("Claves", claves), ("Beep", beep)):
        path = os.path.join(folder, name + ".wav")
        with open(path, "wb") as f:
            f.write(wav(make()))
        print(path)


if __name__ == "__main__":
    sys.exit(main())
