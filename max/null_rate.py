#!/usr/bin/env python3
"""How often lindqvar-max calls a link significant when there is none.

Simulates data sets in which no trait is linked to any habitat variable, runs lindqvar-max on
each (both tails), and reports the share of cells with P(m2), P(m4) and Pmax at or below 0.05
and the share of tables with at least one Padj at or below 0.05 (Holm). A valid test at level
0.05 gives at most 0.05 for every figure.

Scenarios (species x stations; every link trait x habitat is null in all of them):
  neither   presences at random (probability 0.35): both models valid;
  traits    presences tied to trait 1 only: species with a high trait 1 live mostly at the
            first half of the stations, the others at the second half; the habitat is drawn
            apart from everything. Model 4 (whole species moved) is not valid here;
  habitat   presences tied to habitat variable 1 only: half of the species live mostly at
            the stations where it is high, the others where it is low; the traits are drawn
            apart from everything. Model 2 (whole stations moved) is not valid here;
  counts    method 1: species and stations each in one of 3 classes at random, presences at
            random: both models valid.

usage: max/null_rate.py [--program build/lindqvar-max] [--sets 1000] [--permutations 999]
                        [--jobs N] [--scenarios neither,traits,habitat,counts] [--check]
Each data set comes from its own seed, so a run reports the same figures every time. With
--check the exit status is 1 unless the default (two-sided) Pmax and Padj rates stay at or
below 0.05 plus three standard errors and, in the scenario "neither" (continuous data, both
models valid), each model's two-sided rate lies within four standard errors of 0.05. (The
counts of method 1 take few values, so their tests are conservative: below 0.05.)
"""
import argparse
import concurrent.futures
import csv
import math
import os
import random
import subprocess
import sys
import tempfile

N_SPECIES, N_STATIONS, N_HABITAT, N_TRAITS, N_CLASSES = 40, 20, 3, 3, 3
LEVEL = 0.05


def presence(rng, p):
    return 1 if rng.random() < p else 0


def data_set(scenario, seed):
    """Matrices A, B, C (lists of rows) and the method."""
    rng = random.Random(f"{scenario}-{seed}")
    if scenario == "counts":
        b = []
        for _ in range(N_SPECIES):
            k = rng.randrange(N_CLASSES)
            b.append([1 if c == k else 0 for c in range(N_CLASSES)])
        station_class = [rng.randrange(N_CLASSES) for _ in range(N_STATIONS)]
        c = [[1 if station_class[j] == k else 0 for j in range(N_STATIONS)]
             for k in range(N_CLASSES)]
        a = [[presence(rng, 0.35) for _ in range(N_STATIONS)] for _ in range(N_SPECIES)]
        return a, b, c, 1
    b = [[rng.gauss(0, 1) for _ in range(N_TRAITS)] for _ in range(N_SPECIES)]
    c = [[rng.gauss(0, 1) for _ in range(N_STATIONS)] for _ in range(N_HABITAT)]
    if scenario == "neither":
        a = [[presence(rng, 0.35) for _ in range(N_STATIONS)] for _ in range(N_SPECIES)]
    elif scenario == "traits":
        half = N_STATIONS // 2
        a = [[presence(rng, 0.6 if (b[i][0] > 0) == (j < half) else 0.1)
              for j in range(N_STATIONS)] for i in range(N_SPECIES)]
    elif scenario == "habitat":
        high = sorted(range(N_STATIONS), key=lambda j: c[0][j])[N_STATIONS // 2:]
        likes_high = [rng.random() < 0.5 for _ in range(N_SPECIES)]
        a = [[presence(rng, 0.6 if (j in high) == likes_high[i] else 0.1)
              for j in range(N_STATIONS)] for i in range(N_SPECIES)]
    else:
        raise ValueError(scenario)
    return a, b, c, 2


def write(path, rows):
    with open(path, "w") as f:
        for row in rows:
            f.write(" ".join(repr(v) if isinstance(v, float) else str(v) for v in row) + "\n")


def run_one(program, scenario, seed, permutations):
    """For each tail, the CSV rows of one data set: (p_model2, p_model4, p_max, p_adjusted)."""
    a, b, c, method = data_set(scenario, seed)
    out = {}
    with tempfile.TemporaryDirectory() as d:
        write(os.path.join(d, "a.txt"), a)
        write(os.path.join(d, "b.txt"), b)
        write(os.path.join(d, "c.txt"), c)
        env = dict(os.environ, LINDQVAR_THREADS="1")
        for tail in ("two", "observed"):
            r = subprocess.run(
                [program, "--method", str(method), "--permutations", str(permutations),
                 "--tail", tail, "--output", "r.txt", "--csv", "t.csv",
                 "a.txt", "b.txt", "c.txt"],
                cwd=d, env=env, capture_output=True, text=True)
            if r.returncode != 0:
                raise RuntimeError(f"{scenario} {seed}: {r.stderr.strip()}")
            with open(os.path.join(d, "t.csv")) as f:
                out[tail] = [tuple(float(row[k]) for k in
                                   ("p_model2", "p_model4", "p_max", "p_adjusted"))
                             for row in csv.DictReader(f)]
    return out


def share(hits, n):
    return hits / n if n else float("nan"), math.sqrt(LEVEL * (1 - LEVEL) / n) if n else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", default="build/lindqvar-max")
    ap.add_argument("--sets", type=int, default=1000)
    ap.add_argument("--permutations", type=int, default=999)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--scenarios", default="neither,traits,habitat,counts")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    scenarios = args.scenarios.split(",")

    results = {s: [] for s in scenarios}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run_one, program, s, seed, args.permutations): s
                   for s in scenarios for seed in range(args.sets)}
        for fut in concurrent.futures.as_completed(futures):
            results[futures[fut]].append(fut.result())

    print(f"{args.sets} null data sets per scenario, {args.permutations} permutations, "
          f"{N_SPECIES} species x {N_STATIONS} stations; share at or below {LEVEL}")
    print(f"{'scenario':<9} {'tail':<9} {'cells':>6} {'P(m2)':>7} {'P(m4)':>7} {'Pmax':>7}"
          f" {'Pmax/tab':>8} {'tables':>7} {'Padj':>7}")
    failures = []
    for s in scenarios:
        for tail in ("two", "observed"):
            cells = [row for data in results[s] for row in data[tail]]
            tables = [data[tail] for data in results[s]]
            n = len(cells)
            p2, _ = share(sum(r[0] <= LEVEL for r in cells), n)
            p4, _ = share(sum(r[1] <= LEVEL for r in cells), n)
            pmax, se_cell = share(sum(r[2] <= LEVEL for r in cells), n)
            per_table = sum(r[2] <= LEVEL for r in cells) / len(tables)
            padj, se_table = share(sum(any(r[3] <= LEVEL for r in t) for t in tables),
                                   len(tables))
            print(f"{s:<9} {tail:<9} {n:>6} {p2:>7.4f} {p4:>7.4f} {pmax:>7.4f}"
                  f" {per_table:>8.3f} {len(tables):>7} {padj:>7.4f}")
            if tail != "two":
                continue
            if pmax > LEVEL + 3 * se_cell:
                failures.append(f"{s}: Pmax rate {pmax:.4f}")
            if padj > LEVEL + 3 * se_table:
                failures.append(f"{s}: Padj rate {padj:.4f}")
            if s == "neither":
                for name, rate in (("P(m2)", p2), ("P(m4)", p4)):
                    if abs(rate - LEVEL) > 4 * se_cell:
                        failures.append(f"{s}: {name} rate {rate:.4f}, not about {LEVEL}")
    if args.check and failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
