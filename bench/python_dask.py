"""Runs per second of a compare sweep on a local Dask cluster against the same sweep in the
companion on every processor, taking turns; and the module without a client (the same pool as
the companion's).

    PYTHONPATH=build/src/python /usr/bin/python3 bench/python_dask.py build/src/cli/traincmp-cli [WORKERS [ROUNDS]]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import traincmp
from dask.distributed import Client, LocalCluster

cli = sys.argv[1]
workers = int(sys.argv[2]) if len(sys.argv) > 2 else 14
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
sweep = {"spacing_px": range(6, 26), "slow_mps": [2, 2.5, 3, 3.5, 4]}  # 100 points, 1,000 runs
runs = 10 * 20 * 5
arguments = ["compare", "--sweep", "spacing_px=6:25", "--sweep", "slow_mps=2:4:0.5"]


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def main():
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client, tempfile.TemporaryDirectory() as folder:
        client.run(lambda: __import__("traincmp"))
        traincmp.compare([1], ticks=10, sweep={"spacing_px": [10, 11]}, client=client)  # the workers warmed up
        csv = os.path.join(folder, "s.csv")
        times = {"companion": [], "dask": [], "module": []}
        for _ in range(rounds):
            times["companion"].append(timed(lambda: subprocess.run([cli, *arguments, "--csv", csv], check=True,
                                                                   stdout=subprocess.DEVNULL)))
            times["dask"].append(timed(lambda: traincmp.compare(sweep=sweep, client=client)))
            times["module"].append(timed(lambda: traincmp.compare(sweep=sweep)))
        base = runs / statistics.median(times["companion"])
        print(f"{runs} runs, {len(os.sched_getaffinity(0))} processors, {workers} Dask workers, median of {rounds}, "
              f"load {os.getloadavg()[0]:.1f}")
        for name, values in times.items():
            rate = runs / statistics.median(values)
            print(f"{name:10s} {statistics.median(values):7.2f} s {rate:8.1f} runs/s {rate / base:6.3f} of the companion")


if __name__ == "__main__":  # the cluster's workers are started afresh and import this file
    main()
