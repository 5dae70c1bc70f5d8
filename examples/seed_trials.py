#!/usr/bin/env python3
"""How often the null links of the simulated community come out "significant".

For each seed, writes the community of make_community.py with that seed into a temporary
folder and runs method 2 (4 habitat variables x 4 traits) with 999 permutations:
lindqvar under models 1, 2 and 4 (its one-tailed Prob), and lindqvar-max with the two-sided
default and with --tail observed (Pmax, and Padj under Holm). Counts, over the 13 null cells
of each table, those at or below 0.05, and checks that the 3 true links reach Padj <= 0.05.

usage: python3 examples/seed_trials.py [--build build] [--seeds 1-30]
Standard library only; the figures are the same on every run.
"""
import csv
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TRUE_LINKS = {(0, 0), (2, 1), (3, 3)}  # (habitat, trait): moisture, shade, elevation
LEVEL = 0.05


def option(name, default):
    args = sys.argv[1:]
    return args[args.index(name) + 1] if name in args[:-1] else default


def prob_rows(results):
    with open(results) as f:
        return [[float(v) for v in line[7:].split()] for line in f if line.startswith(" Prob ")]


def main():
    build = os.path.abspath(option("--build", "build"))
    first, _, last = option("--seeds", "1-30").partition("-")
    seeds = range(int(first), int(last or first) + 1)
    env = dict(os.environ, LINDQVAR_THREADS=os.environ.get("LINDQVAR_THREADS", "4"))
    columns = ["model 1", "model 2", "model 4", "Pmax two", "Padj two", "Pmax obs", "Padj obs"]
    hits = {c: 0 for c in columns}
    tables_with = {c: 0 for c in columns}
    true_found = 0
    for seed in seeds:
        with tempfile.TemporaryDirectory() as d:
            subprocess.run([sys.executable, os.path.join(HERE, "make_community.py"),
                            "--seed", str(seed), "--out", d], check=True)
            p = {}
            for model in (1, 2, 4):
                answers = (f"2\n120 25 4 4\nr{model}.txt\na_presence.txt\nb_traits.txt\n"
                           f"c_habitat.txt\n{model}\n999\n0\n")
                subprocess.run([os.path.join(build, "lindqvar")], input=answers, cwd=d,
                               env=env, capture_output=True, text=True, check=True)
                p[f"model {model}"] = prob_rows(os.path.join(d, f"r{model}.txt"))
            for tail, key in (("two", "two"), ("observed", "obs")):
                subprocess.run([os.path.join(build, "lindqvar-max"), "--method", "2",
                                "--permutations", "999", "--tail", tail, "--csv", "t.csv",
                                "a_presence.txt", "b_traits.txt", "c_habitat.txt"],
                               cwd=d, env=env, capture_output=True, check=True)
                with open(os.path.join(d, "t.csv")) as f:
                    rows = list(csv.DictReader(f))
                for name, column in (("Pmax", "p_max"), ("Padj", "p_adjusted")):
                    table = [[0.0] * 4 for _ in range(4)]
                    for r in rows:
                        table[int(r["row"]) - 1][int(r["column"]) - 1] = float(r[column])
                    p[f"{name} {key}"] = table
        for c in columns:
            n = sum(p[c][i][j] <= LEVEL for i in range(4) for j in range(4)
                    if (i, j) not in TRUE_LINKS)
            hits[c] += n
            tables_with[c] += n > 0
        true_found += all(p["Padj two"][i][j] <= LEVEL for i, j in TRUE_LINKS)
    cells = 13 * len(seeds)
    print(f"seeds {seeds.start} to {seeds.stop - 1}, method 2, 999 permutations, "
          f"{cells} null cells")
    print(f"{'':<10} {'null cells <= 0.05':>19} {'tables with one':>16}")
    for c in columns:
        print(f"{c:<10} {hits[c] / cells:>19.3f} {tables_with[c]:>13}/{len(seeds)}")
    print(f"tables whose 3 true links all have Padj <= 0.05 (two-sided): "
          f"{true_found}/{len(seeds)}")


if __name__ == "__main__":
    main()
