"""The Python module against the companion: the same runs give the same summary, files and
errors. Run by ctest with Debian's python3, with PYTHONPATH at the built package and
TRAINCMP_CLI naming the companion."""
import io
import json
import os
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path
from unittest import mock

import pandas as pd
from pandas.testing import assert_frame_equal

import traincmp

CLI = os.environ["TRAINCMP_CLI"]


def companion(*arguments, cwd=None):
    return subprocess.run([CLI, *map(str, arguments)], capture_output=True, text=True, cwd=cwd)


class TestRun(unittest.TestCase):
    """One short run with every run option against the companion's summary and files."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = Path(cls.folder.name)
        cls.result = traincmp.run(4, seed=7, ticks=1500, detectors=(1500, 500), set_length2=[(900, 6), (800, 2)])
        cls.options = ["--length", 4, "--seed", 7, "--ticks", 1500, "--detector", 1500, "--detector", 500,
                       "--set-length2", "900:6", "--set-length2", "800:2"]
        done = companion("run", *cls.options, "--json", "--crossings", "c.csv", "--events", "e.csv", cwd=cls.dir)
        assert done.returncode == 0, done.stderr
        cls.summary = json.loads(done.stdout)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_summary_is_the_companions_json(self):
        self.assertEqual(self.result.summary, self.summary)
        self.assertEqual(self.result.seed, 7)

    def test_crossings_and_events_are_the_companions_files(self):
        for name, table in (("c.csv", self.result.crossings), ("e.csv", self.result.events)):
            with self.subTest(name):
                expected = pd.read_csv(self.dir / name)
                self.assertGreater(len(expected), 100)
                assert_frame_equal(table, expected)

    def test_trace_is_the_companions_with_the_same_filters(self):
        cases = [
            ({}, []),
            ({"every": 7, "on_track": True, "lanes": 2, "vehicles": (10, 60), "ticks": (100, 900)},
             ["--every", 7, "--on-track", "--lane", 2, "--vehicles", "10:60", "--from", 100, "--to", 900]),
        ]
        for keywords, options in cases:
            with self.subTest(keywords):
                done = companion("run", *self.options, "--trace", "t.csv", *options, cwd=self.dir)
                self.assertEqual(done.returncode, 0, done.stderr)
                expected = pd.read_csv(self.dir / "t.csv")
                self.assertGreater(len(expected), 100)
                assert_frame_equal(self.result.trace(**keywords), expected)

    def test_trace_of_several_lanes_keeps_their_rows(self):
        every_lane = self.result.trace(every=500)
        assert_frame_equal(self.result.trace(every=500, lanes=[1, 2]), every_lane)
        assert_frame_equal(self.result.trace(every=500, lanes=[2]),
                           every_lane[every_lane["lane"] == 2].reset_index(drop=True))

    def test_runs_in_threads_take_turns(self):
        # The core's state is global: runs side by side must not mix.
        expected = {n: traincmp.run(n, seed=1, ticks=400).summary for n in (2, 9)}
        got = {}
        threads = [threading.Thread(target=lambda n=n: got.update({n: traincmp.run(n, seed=1, ticks=400).summary}))
                   for n in (2, 9) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(got, expected)


def companion_error(*arguments):
    """The message of the companion's usage error, without its program name and help hint."""
    done = companion(*arguments)
    assert done.returncode == 2, (arguments, done.stderr)
    message = done.stderr.strip().removeprefix("traincmp-cli: ")
    return message[: message.rindex(" (see traincmp-cli")]


class TestErrors(unittest.TestCase):
    def test_bad_arguments_raise_the_companions_message(self):
        short = traincmp.run(3, seed=1, ticks=50)
        cases = [
            (lambda: traincmp.run(0), ["run", "--length", 0]),
            (lambda: traincmp.run(11), ["run", "--length", 11]),
            (lambda: traincmp.run("x"), ["run", "--length", "x"]),
            (lambda: traincmp.run(2.5), ["run", "--length", 2.5]),
            (lambda: traincmp.run(3, ticks=-1), ["run", "--length", 3, "--ticks", -1]),
            (lambda: traincmp.run(3, ticks=5001), ["run", "--length", 3, "--ticks", 5001]),
            (lambda: traincmp.run(3, seed=-1), ["run", "--length", 3, "--seed", -1]),
            (lambda: traincmp.run(3, seed=2**64), ["run", "--length", 3, "--seed", 2**64]),
            (lambda: traincmp.run(3, ticks=100, set_length2=[(200, 2)]),
             ["run", "--length", 3, "--ticks", 100, "--set-length2", "200:2"]),
            (lambda: traincmp.run(3, set_length2=[(5, 0)]), ["run", "--length", 3, "--set-length2", "5:0"]),
            (lambda: traincmp.run(3, detectors=(0,)), ["run", "--length", 3, "--detector", 0]),
            (lambda: traincmp.run(3, detectors=(5, 5)), ["run", "--length", 3, "--detector", 5, "--detector", 5]),
            (lambda: traincmp.run(3, detectors=range(1, 34)),
             ["run", "--length", 3] + [a for x in range(1, 34) for a in ("--detector", x)]),
            (lambda: traincmp.run(3, colour=1), ["run", "--length", 3, "--colour", 1]),
            (lambda: short.trace(every=0), ["run", "--length", 3, "--trace", "t.csv", "--every", 0]),
            (lambda: short.trace(lanes=3), ["run", "--length", 3, "--trace", "t.csv", "--lane", 3]),
            (lambda: short.trace(vehicles=(5, 2)), ["run", "--length", 3, "--trace", "t.csv", "--vehicles", "5:2"]),
            (lambda: short.trace(ticks=(40, 60)),
             ["run", "--length", 3, "--ticks", 50, "--trace", "t.csv", "--from", 40, "--to", 60]),
            (lambda: short.trace(ticks=(40, 10)),
             ["run", "--length", 3, "--ticks", 50, "--trace", "t.csv", "--from", 40, "--to", 10]),
            (lambda: traincmp.compare([1, 1]), ["compare", "--lengths", "1,1"]),
            (lambda: traincmp.compare([0, 2]), ["compare", "--lengths", "0,2"]),
            (lambda: traincmp.compare(ticks=0), ["compare", "--ticks", 0]),
        ]
        for call, arguments in cases:
            with self.subTest(arguments):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertEqual(str(raised.exception), companion_error(*arguments))
        # An option of the companion that Python does not take is unknown to it.
        with self.assertRaisesRegex(ValueError, "^unknown option '--plot'$"):
            traincmp.compare(plot="x.png")
        # The interpreter goes on as before.
        self.assertEqual(traincmp.run(3, seed=1, ticks=50).summary, short.summary)


class TestCompareAndProfiles(unittest.TestCase):
    def test_compare_is_the_companions_csv(self):
        with tempfile.TemporaryDirectory() as folder:
            done = companion("compare", "--lengths", "1,3,10", "--ticks", 800, "--detector", 700,
                             "--csv", "c.csv", cwd=folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            expected = pd.read_csv(Path(folder) / "c.csv")
        self.assertEqual(len(expected), 6)
        assert_frame_equal(traincmp.compare([10, 1, 3], ticks=800, detectors=[700]), expected)

    def test_profiles_are_the_companions_tables(self):
        tables = traincmp.profiles()
        lines = companion("profiles", "--checksum").stdout.split()
        self.assertEqual(tables.checksums, dict(zip(lines[0::2], lines[1::2])))
        csv = pd.read_csv(io.StringIO(companion("profiles").stdout))
        pairs = [("SlowProfile", "slow_mps"), ("BrakeProfile", "brake_mps")]
        for name, column in pairs:
            self.assertEqual(tables[name].dtype, "float64")
            pd.testing.assert_series_equal(pd.Series(tables[name]), csv[column], check_names=False, rtol=1e-15)
        pd.testing.assert_series_equal(pd.Series(tables["GapProfile"][27]), csv["gap27_mps"], check_names=False,
                                       rtol=1e-15)
        self.assertEqual(tables["GapProfile"].shape, (301, 5001))


class TestDask(unittest.TestCase):
    def test_a_grid_on_a_local_cluster_is_the_companions_compare(self):
        from dask.distributed import Client, LocalCluster

        with tempfile.TemporaryDirectory() as folder:
            done = companion("compare", "--lengths", "2,5,7", "--ticks", 600, "--csv", "c.csv", cwd=folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            expected = pd.read_csv(Path(folder) / "c.csv")
        # Nothing runs in this process: the workers import traincmp for themselves.
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client, \
                mock.patch.object(traincmp._core, "compare", side_effect=AssertionError("ran in the client")):
            got = traincmp.compare([7, 2, 5], ticks=600, client=client)
        assert_frame_equal(got, expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
