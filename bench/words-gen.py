#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Inputs for the word-count comparison, the same on every run (fixed seeds).

    words-gen.py distinct FILE   5 million distinct words, 5 to 11 letters,
                                 one per line, in random order (about 45 MB)
    words-gen.py text FILE       20 MB of text: a vocabulary of 50,000 made-up
                                 words drawn with Zipf frequencies (the k-th
                                 most frequent has weight 1/k), in sentences
                                 with capitals, punctuation and line breaks
"""
import random
import sys

LETTERS = "abcdefghijklmnopqrstuvwxyz"
SYLLABLES = [c + v for c in "bcdfghjklmnprstvwz" for v in "aeiou"] + \
            [c + v + e for c in "bcdfglmnprst" for v in "aeiou" for e in "nrst"]


def distinct(path):
    rng = random.Random(14)
    seen = set()
    with open(path, "w") as f:
        while len(seen) < 5_000_000:
            w = "".join(rng.choices(LETTERS, k=rng.randint(5, 11)))
            if w not in seen:
                seen.add(w)
                f.write(w + "\n")


def text(path, size=20 * 1000 * 1000):
    rng = random.Random(15)
    vocab = []
    have = set()
    while len(vocab) < 50_000:
        # Short words are the frequent ones, as in English.
        n = 1 + min(int(rng.expovariate(1 / 1.6)), 5) if len(vocab) > 100 else rng.randint(1, 2)
        w = "".join(rng.choices(SYLLABLES, k=n))
        if rng.random() < 0.02:
            w += "'s"
        if w not in have:
            have.add(w)
            vocab.append(w)
    cum = []
    total = 0.0
    for k in range(len(vocab)):
        total += 1.0 / (k + 1)
        cum.append(total)
    out = []
    written = 0
    line = 0
    while written < size:
        sentence = rng.choices(vocab, cum_weights=cum, k=rng.randint(4, 18))
        sentence[0] = sentence[0].capitalize()
        s = " ".join(sentence) + rng.choice([".", ".", ".", "?", "!", ";"]) + " "
        line += len(s)
        if line > 70:
            s += "\n"
            line = 0
        out.append(s)
        written += len(s)
    with open(path, "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    {"distinct": distinct, "text": text}[sys.argv[1]](sys.argv[2])
