#!/usr/bin/python3
"""traincmp.run against the same work in traincmp-cli run, minus the program's start.

Usage: PYTHONPATH=build/src/python bench/python_run.py build/src/cli/traincmp-cli [ROUNDS] [LENGTH]

Takes turns, ROUNDS times: the companion's run with its JSON summary and the crossings and
events files (into a tmpfs folder, where a sync costs nothing), the companion's start alone
(--version), and traincmp.run in this process (which keeps the same texts in memory). Prints
the medians of wall and processor time and the ratio python / (run - start).
"""
import resource
import statistics
import subprocess
import shutil
import sys
import tempfile
import time

import traincmp


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(work, cpu):
    wall, used = time.perf_counter(), cpu()
    work()
    return time.perf_counter() - wall, cpu() - used


def main():
    cli = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    length = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    folder = tempfile.mkdtemp(dir="/dev/shm")
    run = [cli, "run", "--length", str(length), "--seed", "1", "--json", "--events", folder + "/e.csv",
           "--crossings", folder + "/c.csv"]
    start = [cli, "--version"]
    quiet = {"stdout": subprocess.DEVNULL, "check": True}
    traincmp.run(length, seed=1)  # the tables are built once per process, as in every companion run
    times = {"run": [], "start": [], "python": []}
    for _ in range(rounds):
        times["run"].append(timed(lambda: subprocess.run(run, **quiet), children_cpu))
        times["start"].append(timed(lambda: subprocess.run(start, **quiet), children_cpu))
        times["python"].append(timed(lambda: traincmp.run(length, seed=1), time.process_time))
    shutil.rmtree(folder)
    for i, kind in enumerate(("wall", "cpu")):
        median = {name: statistics.median(t[i] for t in values) * 1000 for name, values in times.items()}
        work = median["run"] - median["start"]
        print(f"{kind}: companion run {median['run']:.1f} ms, start {median['start']:.1f} ms, "
              f"run - start {work:.1f} ms; traincmp.run {median['python']:.1f} ms "
              f"= {median['python'] / work:.3f} x")


main()
