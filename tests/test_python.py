"""The Python module against the companion: the same runs give the same summary and files,
and the same values are refused, with errors in Python's terms. Run by ctest with Debian's
python3, with PYTHONPATH at the built package, TRAINCMP_CLI naming the companion and
TRAINCMP_FAULTS the library of faults on request."""
import doctest
import hashlib
import io
import itertools
import json
import locale
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest
import warnings
from pathlib import Path
from unittest import mock

import numpy as np
import pandas as pd
from pandas.testing import assert_frame_equal

import traincmp

CLI = os.environ["TRAINCMP_CLI"]


def companion(*arguments, cwd=None):
    return subprocess.run([CLI, *map(str, arguments)], capture_output=True, text=True, cwd=cwd)


def companion_json(text):
    """The companion's run --json without its provenance (its command line and version), which
    the module's summary, made without a command line, does not carry."""
    summary = json.loads(text)
    assert summary.pop("provenance")["program"] == "traincmp-cli"
    return summary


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
        cls.summary = companion_json(done.stdout)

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

    def test_train_gaps_are_what_compare_fits_its_trend_to(self):
        # Made by running again on first use: each lane's fit over its later trains is compare's.
        run = traincmp.run(6, seed=0, ticks=3000, scenario={"spacing_px": 14})
        gaps = run.train_gaps
        self.assertIs(run.train_gaps, gaps)
        rows = traincmp.compare([6], ticks=3000, scenario={"spacing_px": 14})
        for lane in (1, 2):
            mine = gaps[gaps.lane == lane]
            self.assertGreaterEqual(len(mine), 6)
            later = mine.iloc[len(mine) // 2:]
            slope = np.polyfit(later.train, later.min_gap_m, 1)[0]
            row = rows[rows.lane == lane].iloc[0]
            self.assertEqual(row.trend_trains, len(later))
            self.assertAlmostEqual(slope, row.gap_trend_m_per_train, delta=1e-4)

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
    def test_bad_arguments_raise_pythons_errors_naming_the_argument(self):
        # Each case: the call, the error and its message, and the companion's arguments for the
        # same value where it has them, which it refuses too (the same ranges both ways).
        short = traincmp.run(3, seed=1, ticks=50)
        must_length = "length must be a whole number from 1 to 10, not "
        must_seed = "seed must be None or a whole number from 0 to 18446744073709551615, not "
        changes = "set_length2 takes (TICK, LENGTH) pairs with TICK from 1 to the last tick {} and LENGTH from 1 to 10, not "
        detectors = "detectors must be places in whole metres from 1 to 5000, not "
        lanes = "lanes must be a lane (1 or 2) or a list of lanes, not "
        vehicles = "vehicles takes a pair (A, B) with 1 <= A <= B <= 1000, not "
        trace_ticks = "ticks takes a pair (FROM, TO) with 1 <= FROM <= TO <= 50, the run's last tick, not "
        lengths = "lengths takes train lengths from 1 to 10, each once, not "
        spacings = ("spacings takes (A, B) for the spacings A to B, or a range or list of at least two spacings, each "
                    "once, from 6 to 53 (those a run with trains of 10 can have), not ")
        trace = ["run", "--length", 3, "--trace", "t.csv"]
        cases = [
            (lambda: traincmp.run(0), ValueError, must_length + "0", ["run", "--length", 0]),
            (lambda: traincmp.run(11), ValueError, must_length + "11", ["run", "--length", 11]),
            (lambda: traincmp.run("x"), TypeError, must_length + "'x'", ["run", "--length", "x"]),
            (lambda: traincmp.run(2.5), TypeError, must_length + "2.5", ["run", "--length", 2.5]),
            (lambda: traincmp.run(True), TypeError, must_length + "True", None),
            (lambda: traincmp.run(3, ticks=-1), ValueError, "ticks must be a whole number from 1 to 5000, not -1",
             ["run", "--length", 3, "--ticks", -1]),
            (lambda: traincmp.run(3, ticks=5001), ValueError, "ticks must be a whole number from 1 to 5000, not 5001",
             ["run", "--length", 3, "--ticks", 5001]),
            (lambda: traincmp.run(3, seed=-1), ValueError, must_seed + "-1", ["run", "--length", 3, "--seed", -1]),
            (lambda: traincmp.run(3, seed=2**64), ValueError, must_seed + str(2**64),
             ["run", "--length", 3, "--seed", 2**64]),
            (lambda: traincmp.run(3, seed="7"), TypeError, must_seed + "'7'", None),
            (lambda: traincmp.run(3, ticks=100, set_length2=[(200, 2)]), ValueError, changes.format(100) + "(200, 2)",
             ["run", "--length", 3, "--ticks", 100, "--set-length2", "200:2"]),
            (lambda: traincmp.run(3, set_length2=[(5, 0)]), ValueError, changes.format(5000) + "(5, 0)",
             ["run", "--length", 3, "--set-length2", "5:0"]),
            (lambda: traincmp.run(3, set_length2=[(900.0, 6)]), TypeError, changes.format(5000) + "(900.0, 6)", None),
            (lambda: traincmp.run(3, set_length2=(5, 4)), TypeError,
             "set_length2 takes a list of (TICK, LENGTH) pairs, not one pair: [(5, 4)] for (5, 4)", None),
            (lambda: traincmp.run(3, set_length2="900:6"), TypeError,
             "set_length2 takes a list of (TICK, LENGTH) pairs, not '900:6'", None),
            (lambda: traincmp.run(3, detectors=(0,)), ValueError, detectors + "0", ["run", "--length", 3, "--detector", 0]),
            (lambda: traincmp.run(3, detectors="500"), TypeError, detectors + "'500'", None),
            (lambda: traincmp.run(3, detectors=(5, 5)), ValueError, "detectors holds 5 more than once",
             ["run", "--length", 3, "--detector", 5, "--detector", 5]),
            (lambda: traincmp.run(3, detectors=range(1, 34)), ValueError,
             "detectors holds 33 places; at most 32 can be given",
             ["run", "--length", 3] + [a for x in range(1, 34) for a in ("--detector", x)]),
            (lambda: traincmp.run(3, detectors=[]), ValueError, "detectors must hold at least one place", None),
            (lambda: traincmp.run(3, colour=1), TypeError, "run() got an unexpected keyword argument 'colour'",
             ["run", "--length", 3, "--colour", 1]),
            (lambda: traincmp.run(3, sweep={"slow_mps": [3]}), TypeError,
             "run() got an unexpected keyword argument 'sweep'", ["run", "--length", 3, "--sweep", "slow_mps=3"]),
            (lambda: traincmp.run(3, scenario=[("slow_mps", 3)]), TypeError,
             "scenario takes a dict of parameter -> value, not [('slow_mps', 3)]", None),
            (lambda: traincmp.run(3, scenario={1: 3}), TypeError,
             "scenario takes parameter names (strings) as keys, not 1", None),
            (lambda: traincmp.run(3, scenario={"vehicles": True}), TypeError,
             "scenario['vehicles'] must be a whole number or its decimal text, not True", None),
            (lambda: traincmp.run(3, scenario={"spacing_px": 18.0}), TypeError,
             "scenario['spacing_px'] must be a whole number or its decimal text, not 18.0", None),
            (lambda: traincmp.run(3, scenario={"close_m": None}), TypeError,
             "scenario['close_m'] must be a number or its decimal text, not None", None),
            (lambda: short.trace(every=0), ValueError, "every must be a whole number from 1 to 5000, not 0",
             trace + ["--every", 0]),
            (lambda: short.trace(on_track="False"), TypeError, "on_track must be True or False, not 'False'", None),
            (lambda: short.trace(lanes=3), ValueError, lanes + "3", trace + ["--lane", 3]),
            (lambda: short.trace(lanes="2"), TypeError, lanes + "'2'", None),
            (lambda: short.trace(lanes=[]), ValueError, "lanes must name at least one lane, not []", None),
            (lambda: short.trace(vehicles=(5, 2)), ValueError, vehicles + "(5, 2)", trace + ["--vehicles", "5:2"]),
            (lambda: short.trace(vehicles="10:60"), TypeError, vehicles + "'10:60'", None),
            (lambda: short.trace(ticks=(40, 60)), ValueError, trace_ticks + "(40, 60)",
             ["run", "--length", 3, "--ticks", 50, "--trace", "t.csv", "--from", 40, "--to", 60]),
            (lambda: short.trace(ticks=(40, 10)), ValueError, trace_ticks + "(40, 10)",
             ["run", "--length", 3, "--ticks", 50, "--trace", "t.csv", "--from", 40, "--to", 10]),
            (lambda: short.trace(ticks=range(40, 51)), TypeError, trace_ticks + "range(40, 51)", None),
            (lambda: short.trace(colour=1), TypeError, "Run.trace() got an unexpected keyword argument 'colour'", None),
            (lambda: traincmp.compare([1, 1]), ValueError, lengths + "[1, 1]", ["compare", "--lengths", "1,1"]),
            (lambda: traincmp.compare([0, 2]), ValueError, lengths + "[0, 2]", ["compare", "--lengths", "0,2"]),
            (lambda: traincmp.compare("1,3"), TypeError, lengths + "'1,3'", None),
            (lambda: traincmp.compare(ticks=0), ValueError, "ticks must be a whole number from 1 to 5000, not 0",
             ["compare", "--ticks", 0]),
            (lambda: traincmp.compare(plot="x.png"), TypeError, "compare() got an unexpected keyword argument 'plot'",
             None),
            (lambda: traincmp.compare(sweep=[("slow_mps", [3])]), TypeError,
             "sweep takes a dict of parameter -> list of values, not [('slow_mps', [3])]", None),
            (lambda: traincmp.compare(sweep={"slow_mps": []}), ValueError, "sweep['slow_mps'] holds no values",
             ["compare", "--sweep", "slow_mps="]),
            # A text holding the separators of --sweep is one value, not the values it would read as.
            (lambda: traincmp.compare(sweep={"slow_mps": "3:4"}), ValueError,
             "sweep['slow_mps'] takes single values, not '3:4'", None),
            (lambda: traincmp.compare(sweep={"slow_mps": [3, True]}), TypeError,
             "sweep['slow_mps'] must be a number or its decimal text, not True", None),
            (lambda: traincmp.compare(client=3), TypeError,
             "client takes a dask.distributed Client or the address of a Dask scheduler ('tcp://HOST:PORT'), not 3",
             None),
            (lambda: traincmp.compare(client="scheduler"), ValueError,
             "client must be a Dask scheduler's address, 'tcp://HOST:PORT', not 'scheduler' "
             "(missing port number in address 'scheduler')", None),
            (lambda: traincmp.capacity([10], spacings=(3, 20)), ValueError, spacings + "(3, 20)",
             ["capacity", "--lengths", "10:10", "--spacings", "3:20"]),
            (lambda: traincmp.capacity([10], spacings="13:16"), TypeError, spacings + "'13:16'", None),
            (lambda: traincmp.capacity([10], spacings=(16, 13)), ValueError, spacings + "(16, 13)",
             ["capacity", "--lengths", 10, "--spacings", "16:13"]),
            (lambda: traincmp.capacity([10], spacings=(13, 14.0)), TypeError, spacings + "(13, 14.0)", None),
            (lambda: traincmp.capacity([10], spacings=range(3, 20)), ValueError, spacings + "range(3, 20)",
             ["capacity", "--lengths", 10, "--spacings", "3:19"]),
            (lambda: traincmp.capacity([10], spacings=[13, 13, 14]), ValueError, spacings + "[13, 13, 14]",
             ["capacity", "--lengths", 10, "--spacings", "13,13,14"]),
            (lambda: traincmp.capacity([10], spacings=[14]), ValueError, spacings + "[14]",
             ["capacity", "--lengths", 10, "--spacings", "14"]),
            (lambda: traincmp.capacity([10], spacings=14), TypeError, spacings + "14", None),
            (lambda: traincmp.capacity([10], spacings=[13, 14.5]), TypeError, spacings + "[13, 14.5]",
             ["capacity", "--lengths", 10, "--spacings", "13,14.5"]),
            (lambda: traincmp.capacity([10], spacings={13: 14}), TypeError, spacings + "{13: 14}", None),
            (lambda: traincmp.capacity(range(0, 3)), ValueError, lengths + "range(0, 3)",
             ["capacity", "--lengths", "0:2"]),
            (lambda: traincmp.capacity(ticks=0), ValueError, "ticks must be a whole number from 1 to 5000, not 0",
             ["capacity", "--ticks", 0]),
            (lambda: traincmp.compare([3], min_gap_m=0.005), ValueError, "min_gap_m must be a number from 0 to 100 in steps of 0.01, not '0.005'",
             ["compare", "--lengths", 3, "--min-gap-m", "0.005"]),
            # A value both set and swept would be lost under the sweep's.
            (lambda: traincmp.compare([2], scenario={"slow_mps": 4}, sweep={"slow_mps": [2, 3]}), ValueError,
             "slow_mps is both set and swept (scenario and sweep)",
             ["compare", "--lengths", 2, "--set", "slow_mps=4", "--sweep", "slow_mps=2,3"]),
            (lambda: traincmp.capacity([3], scenario={"close_m": 4}, sweep={"close_m": [2, 3]}), ValueError,
             "close_m is both set and swept (scenario and sweep)",
             ["capacity", "--lengths", 3, "--set", "close_m=4", "--sweep", "close_m=2,3"]),
            # An endless iterable is read up to its limit and one value more, and refused.
            (lambda: traincmp.compare([2], sweep={"vehicles": itertools.count(1)}), ValueError,
             "sweep['vehicles'] holds more than the 10000 values a grid may have",
             ["compare", "--lengths", 2, "--sweep", "vehicles=1:10001"]),
            (lambda: traincmp.compare(itertools.count(1)), ValueError, lengths + "count(12)", None),
            (lambda: traincmp.run(3, detectors=itertools.count(1)), ValueError,
             "detectors holds 33 places; at most 32 can be given", None),
            (lambda: traincmp.run(3, set_length2=((100, 2) for _ in itertools.count())), ValueError,
             "set_length2 holds more than 5000 changes, one for each tick of the longest run", None),
            (lambda: short.trace(lanes=itertools.repeat(1)), ValueError, "lanes holds 1 more than once", None),
        ]
        for call, error, message, arguments in cases:
            with self.subTest(message):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIs(type(raised.exception), error)
                self.assertEqual(str(raised.exception), message)
                if arguments is not None:
                    done = companion(*arguments)
                    self.assertEqual(done.returncode, 2, done.stderr)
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


def companion_csv(*arguments):
    """pandas.read_csv of the CSV file the companion writes with these arguments and --csv."""
    with tempfile.TemporaryDirectory() as folder:
        done = companion(*arguments, "--csv", "c.csv", cwd=folder)
        assert done.returncode == 0, done.stderr
        return pd.read_csv(Path(folder) / "c.csv")


class TestScenarios(unittest.TestCase):
    """Scenario parameters, sweeps and capacity against the companion's --set, --sweep and capacity."""

    def test_a_run_in_a_scenario_is_the_companions(self):
        with tempfile.TemporaryDirectory() as folder:
            done = companion("run", "--length", 10, "--seed", 3, "--ticks", 3200, "--set", "spacing_px=14",
                             "--set", "vehicles=400", "--set", "slow_mps=3", "--set", "close_m=4", "--json",
                             "--crossings", "c.csv",
                             "--trace", "t.csv", "--lane", 2, "--every", 50, cwd=folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            got = traincmp.run(10, seed=3, ticks=3200, scenario={"spacing_px": 14, "vehicles": 400, "slow_mps": 3.0,
                                                                  "close_m": "4"})
            self.assertEqual(got.summary, companion_json(done.stdout))
            self.assertIn("scenario", got.summary)
            assert_frame_equal(got.crossings, pd.read_csv(Path(folder) / "c.csv"))
            assert_frame_equal(got.trace(every=50, lanes=2), pd.read_csv(Path(folder) / "t.csv"))
        # The core is left in the default scenario: the tables a scenario changes are the default ones again.
        lines = companion("profiles", "--checksum").stdout.split()
        self.assertEqual(traincmp.profiles().checksums, dict(zip(lines[0::2], lines[1::2])))

    def test_compare_over_a_grid_is_the_companions_sweep(self):
        expected = companion_csv("compare", "--lengths", "3,10", "--ticks", 1500, "--set", "close_m=4",
                                 "--sweep", "spacing_px=14,18", "--sweep", "reopen_m=3.5,4.5")
        self.assertEqual(len(expected), 16)
        got = traincmp.compare([10, 3], ticks=1500, scenario={"close_m": 4},
                               sweep={"spacing_px": range(14, 19, 4), "reopen_m": [3.5, 4.5]})
        assert_frame_equal(got, expected)

    def test_capacity_is_the_companions(self):
        expected = companion_csv("capacity", "--lengths", "9:10", "--spacings", "13:16")
        self.assertEqual(len(expected), 4)
        assert_frame_equal(traincmp.capacity([9, 10], spacings=(13, 16)), expected)

    def test_lengths_and_spacings_take_the_companions_forms(self):
        # Each case: lengths and spacings as the module takes them, and the companion's --lengths
        # and --spacings for the same; a tuple of two spacings is the spacings between them.
        cases = [
            ((3,), (12, 16), "3", "12:16"),
            ([3], range(12, 17), "3", "12:16"),
            ([3], [16, 12], "3", "12,16"),
            ([3], range(11, 17, 2), "3", "11:16:2"),
            ([3], range(15, 10, -2), "3", "11,13,15"),
            ([3], np.arange(12, 17, 4), "3", "12:16:4"),
            ([3], (s for s in (16, 12, 13)), "3", "12,13,16"),
            ([3], (11, 12, 13), "3", "11:13"),
            (range(2, 5, 2), (12, 13), "2:4:2", "12:13"),
            (np.array([4, 2]), [12, 13], "2,4", "12,13"),
        ]
        got = []
        for lengths, spacings, lengths_option, spacings_option in cases:
            with self.subTest(lengths_option=lengths_option, spacings_option=spacings_option):
                expected = companion_csv("capacity", "--lengths", lengths_option, "--spacings", spacings_option)
                got.append(traincmp.capacity(lengths, spacings=spacings))
                assert_frame_equal(got[-1], expected)
        # The pair and the list of the same two numbers scan other spacings, and find other capacities.
        self.assertEqual(list(got[0]["capacity_px"]), [13, 12])
        self.assertEqual(list(got[2]["capacity_px"]), [16, 12])
        # compare takes its lengths the same way.
        for lengths, option in ((range(1, 11, 4), "1:10:4"), ((7, 2), "2,7"), (np.arange(3, 5), "3:4")):
            with self.subTest(lengths=option):
                assert_frame_equal(traincmp.compare(lengths, ticks=300),
                                   companion_csv("compare", "--lengths", option, "--ticks", 300))

    def test_floats_are_read_from_their_shortest_repr(self):
        # A float is exactly on its grid or refused: 2 + 0.02 * 14 is 2.2800000000000002, a float
        # next to 2.28, and runs something else than 2.28 would.
        with self.assertRaises(ValueError) as raised:
            traincmp.run(2, seed=1, ticks=10, scenario={"slow_mps": 2 + 0.02 * 14})
        self.assertIn("steps of 0.02, not '2.2800000000000002'", str(raised.exception))
        self.assertEqual(traincmp.run(2, seed=1, ticks=10, scenario={"slow_mps": 2.28}).summary,
                         traincmp.run(2, seed=1, ticks=10, scenario={"slow_mps": "2.28"}).summary)
        refused = []
        for i in range(200):
            value = 2 + 0.02 * i
            if value > 6:
                break
            try:
                traincmp.run(1, seed=1, ticks=1, scenario={"slow_mps": value})
            except ValueError:
                refused.append(value)
        # Those refused are exactly those whose shortest repr is off the grid of hundredths.
        off = [v for v in (2 + 0.02 * i for i in range(200)) if v <= 6 and len(repr(v).partition(".")[2]) > 2]
        self.assertEqual(refused, off)
        self.assertTrue(0 < len(off) < 200)

    def test_capacity_refuses_the_spacing_it_scans(self):
        # As the companion refuses --set spacing_px and --sweep spacing_px, in Python's terms.
        for call, argument in ((lambda: traincmp.capacity([3], scenario={"spacing_px": 12}), "scenario"),
                               (lambda: traincmp.capacity([3], sweep={"spacing_px": [12, 13]}), "sweep")):
            with self.subTest(argument):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertIn(f"{argument}['spacing_px']", str(raised.exception))
        self.assertEqual(companion("capacity", "--lengths", "3:3", "--set", "spacing_px=12").returncode, 2)

    def test_capacity_over_a_sweep_is_the_companions(self):
        expected = companion_csv("capacity", "--lengths", "3:4", "--spacings", "11:14", "--sweep", "slow_mps=2,5")
        self.assertEqual(len(expected), 8)
        self.assertEqual(sorted(set(expected["slow_mps"])), [2.0, 5.0])
        assert_frame_equal(traincmp.capacity([4, 3], spacings=(11, 14), sweep={"slow_mps": [2, 5]}), expected)

    def test_a_horizon_and_a_criterion_are_the_companions(self):
        expected = companion_csv("capacity", "--lengths", "3,10", "--spacings", "12:16:2", "--ticks", "3000",
                                 "--min-gap-m", "1.5", "--min-time-gap-s", "0.05")
        self.assertEqual(list(expected["ticks"]), [3000] * 4)
        self.assertIn("conflict_px", expected)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = traincmp.capacity([3, 10], spacings=[12, 14, 16], ticks=3000, min_gap_m=1.5, min_time_gap_s="0.05")
        assert_frame_equal(got, expected)
        self.assertEqual([w.category for w in caught if issubclass(w.category, UserWarning)],
                         [traincmp.OverlapWarning] * (expected["capacity_px"].isna().sum() > 0))
        swept = companion_csv("compare", "--lengths", "10", "--ticks", "4000", "--min-gap-m", "2", "--sweep",
                              "spacing_px=12,20")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            frame = traincmp.compare([10], ticks=4000, min_gap_m=2, sweep={"spacing_px": [12, 20]})
        assert_frame_equal(frame, swept)
        self.assertEqual(frame["conflicted"].dtype, bool)
        self.assertTrue(frame["conflicted"].any() and not frame["conflicted"].all())
        # One warning for the call, whatever the number of rows with conflicts.
        self.assertEqual([w.category for w in caught], [traincmp.OverlapWarning])
        self.assertTrue(issubclass(traincmp.OverlapWarning, UserWarning))
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            traincmp.compare([10], ticks=1000)
        self.assertEqual(caught, [])

    def test_bad_parameters_raise_the_companions_message(self):
        cases = [
            (lambda: traincmp.run(3, scenario={"speed": 2}), ["run", "--length", 3, "--set", "speed=2"], "--set: "),
            (lambda: traincmp.run(3, scenario={"slow_mps": 7}), ["run", "--length", 3, "--set", "slow_mps=7"],
             "--set: "),
            (lambda: traincmp.run(3, scenario={"close_m": "4.2"}), ["run", "--length", 3, "--set", "close_m=4.2"],
             "--set: "),
            (lambda: traincmp.run(10, scenario={"spacing_px": 60}),
             ["run", "--length", 10, "--set", "spacing_px=60"], ""),
            (lambda: traincmp.compare([10], sweep={"spacing_px": [18, 90]}),
             ["compare", "--lengths", 10, "--sweep", "spacing_px=18,90"], ""),
            (lambda: traincmp.compare([10], sweep={"slow_mps": ["x"]}),
             ["compare", "--lengths", 10, "--sweep", "slow_mps=x"], "--sweep: "),
        ]
        for call, arguments, option in cases:
            with self.subTest(arguments):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertEqual(option + str(raised.exception), companion_error(*arguments))


RANGE_ENDS = Path(__file__).with_name("range_ends.txt")
WHOLE_PARAMETERS = ("spacing_px", "vehicles", "drafting")


def range_ends():
    """The rows of tests/range_ends.txt: (name, value, accepted, settings)."""
    rows = []
    for line in RANGE_ENDS.read_text().splitlines():
        fields = line.split()
        if not fields or fields[0].startswith("#"):
            continue
        name, value, verdict, *settings = fields
        rows.append((name, value, verdict == "ok", dict(s.split("=", 1) for s in settings)))
    return rows


def pair(text):
    a, b = text.split(":")
    return int(a), int(b)


# The module's keyword for each option of the table that it checks itself.
KEYWORDS = {"length": "length", "ticks": "ticks", "seed": "seed", "detector": "detectors", "detectors": "detectors",
            "change_tick": "set_length2", "change_length": "set_length2", "every": "every", "from": "ticks",
            "to": "ticks", "lane": "lanes", "trace_vehicles": "vehicles", "lengths": "lengths", "spacings": "spacings",
            "capacity_lengths": "lengths"}


def numbers(message):
    """The numbers a message holds (not the digits of a name such as set_length2)."""
    return re.findall(r"(?<![\w.])-?\d+(?:\.\d+)?(?![\w])", message)


def module_routes(name, value, settings):
    """The ways the module takes a row's value, each with the companion's arguments for the same,
    what to compare when both accept it and the keyword that takes it where the module checks
    it itself (None where the core does): (route, call, arguments, output, keyword)."""
    if name in traincmp.SCENARIO_PARAMETERS:
        length, ticks = int(settings.get("length", 10)), int(settings.get("ticks", 5000))
        others = {k: v for k, v in settings.items() if k in traincmp.SCENARIO_PARAMETERS}
        sets = [a for k, v in others.items() for a in ("--set", f"{k}={v}")]
        number = int(value) if name in WHOLE_PARAMETERS else float(value)
        # A number is given to the companion as Python writes it (0.0 for the float 0), the text as it is.
        run = ["run", "--length", length, "--ticks", ticks, "--seed", 0, *sets, "--set"]
        return [
            ("scenario, a number", lambda: traincmp.run(length, seed=0, ticks=ticks, scenario={**others, name: number}),
             [*run, f"{name}={number}"], "json", None),
            ("scenario, its text", lambda: traincmp.run(length, seed=0, ticks=ticks, scenario={**others, name: value}),
             [*run, f"{name}={value}"], "json", None),
            ("sweep", lambda: traincmp.compare([length], ticks=ticks, scenario=others, sweep={name: [number]}),
             ["compare", "--lengths", length, "--ticks", ticks, *sets, "--sweep", f"{name}={number}"], "csv", None),
        ]
    n = int(value) if value.lstrip("-").isdigit() else None
    run = ["run", "--length", 1, "--ticks", 10, "--seed", 0]
    short = ["run", "--length", 3, "--ticks", 50, "--seed", 0]

    def trace(**keywords):
        return traincmp.run(3, seed=0, ticks=50).trace(**keywords)

    if name == "length":
        return [(name, lambda: traincmp.run(n, seed=0, ticks=10), ["run", "--length", n, "--ticks", 10, "--seed", 0],
                 "json", KEYWORDS[name])]
    if name == "ticks":
        return [(name, lambda: traincmp.run(1, seed=0, ticks=n), ["run", "--length", 1, "--ticks", n, "--seed", 0],
                 "json", KEYWORDS[name])]
    if name == "seed":
        return [(name, lambda: traincmp.run(1, seed=n, ticks=10), ["run", "--length", 1, "--ticks", 10, "--seed", n],
                 "json", KEYWORDS[name])]
    if name == "detector":
        return [(name, lambda: traincmp.run(1, seed=0, ticks=10, detectors=(n,)), [*run, "--detector", n], "json", KEYWORDS[name])]
    if name == "detectors":
        return [(name, lambda: traincmp.run(1, seed=0, ticks=10, detectors=range(1, n + 1)),
                 run + [a for x in range(1, n + 1) for a in ("--detector", x)], "json", KEYWORDS[name])]
    if name == "change_tick":
        return [(name, lambda: traincmp.run(3, seed=0, ticks=50, set_length2=[(n, 2)]),
                 [*short, "--set-length2", f"{n}:2"], "json", KEYWORDS[name])]
    if name == "change_length":
        return [(name, lambda: traincmp.run(3, seed=0, ticks=50, set_length2=[(10, n)]),
                 [*short, "--set-length2", f"10:{n}"], "json", KEYWORDS[name])]
    if name == "every":
        return [(name, lambda: trace(every=n), [*short, "--every", n], "trace", KEYWORDS[name])]
    if name == "from":
        return [(name, lambda: trace(ticks=(n, 50)), [*short, "--from", n, "--to", 50], "trace", KEYWORDS[name])]
    if name == "to":
        return [(name, lambda: trace(ticks=(1, n)), [*short, "--from", 1, "--to", n], "trace", KEYWORDS[name])]
    if name == "lane":
        return [(name, lambda: trace(lanes=n), [*short, "--lane", n], "trace", KEYWORDS[name])]
    if name == "trace_vehicles":
        return [(name, lambda: trace(vehicles=pair(value)), [*short, "--vehicles", value], "trace", KEYWORDS[name])]
    if name == "lengths":
        return [(name, lambda: traincmp.compare([n], ticks=10), ["compare", "--lengths", n, "--ticks", 10], "csv", KEYWORDS[name])]
    if name == "spacings":
        return [(name, lambda: traincmp.capacity([10], spacings=pair(value)),
                 ["capacity", "--lengths", "10:10", "--spacings", value], "csv", KEYWORDS[name])]
    if name == "capacity_lengths":
        a, b = pair(value)
        # The module takes a list of lengths, as compare's --lengths: it refuses what that refuses.
        arguments = (["capacity", "--lengths", value, "--spacings", "17:18"] if 1 <= a <= b <= 10
                     else ["compare", "--lengths", ",".join(str(x) for x in range(a, b + 1))])
        return [(name, lambda: traincmp.capacity(list(range(a, b + 1)), spacings=(17, 18)), arguments, "csv",
                 KEYWORDS[name])]
    return []  # options of the command line alone (pictures, videos, shards)


# The option that makes the companion write each kind of output, and the file it names.
OUTPUT_OPTIONS = {"json": (["--json"], None), "csv": (["--csv", "c.csv"], "c.csv"), "trace": (["--trace", "t.csv"], "t.csv")}


class TestSameAsTheCompanion(unittest.TestCase):
    """The module accepts and refuses exactly what the companion does, with the same message,
    and gives the same results for what both accept."""

    def check(self, call, arguments, output, keyword=None):
        """Whether the module and the companion both accept the call: False when both refuse it
        with the same message, True when both give the same output; a failure otherwise. Where
        the module checks a keyword itself, its message is in Python's terms: it names the
        keyword and holds the companion's numbers (the same range, the same value)."""
        options, name = OUTPUT_OPTIONS[output]
        with tempfile.TemporaryDirectory() as folder:
            done = companion(*arguments, *options, cwd=folder)
            if done.returncode == 2:
                with self.assertRaises(ValueError) as raised:
                    call()
                # The companion's message without its program name, the option that carried the
                # value and the hint at the help.
                message = done.stderr.strip().removeprefix("traincmp-cli: ")
                message = message[: message.rindex(" (see traincmp-cli")]
                got = str(raised.exception)
                if keyword is None:
                    self.assertEqual(got, message.removeprefix("--set: ").removeprefix("--sweep: "))
                else:
                    self.assertTrue(got.startswith(keyword + " "), (got, keyword))
                    missing = [n for n in numbers(message) if n not in numbers(got)]
                    self.assertEqual(missing, [], (got, message))
                return False
            self.assertEqual(done.returncode, 0, done.stderr)
            got = call()
            if output == "json":
                self.assertEqual(got.summary, companion_json(done.stdout))
            else:
                expected = pd.read_csv(Path(folder) / name)
                assert_frame_equal(got, expected)
        return True

    def test_every_range_end(self):
        rows = range_ends()
        self.assertGreater(len(rows), 50)
        routes = 0
        for name, value, ok, settings in rows:
            for route, call, arguments, output, keyword in module_routes(name, value, settings):
                routes += 1
                with self.subTest(name=name, value=value, route=route):
                    self.assertEqual(self.check(call, arguments, output, keyword), ok)
        self.assertGreater(routes, 80)

    def test_cases_of_scenarios_that_depend_on_the_run(self):
        cases = [
            # A live length change that no longer fits the spacing, and one that does.
            (lambda: traincmp.run(3, seed=0, scenario={"spacing_px": 60}, set_length2=[(100, 10)]),
             ["run", "--length", 3, "--seed", 0, "--set", "spacing_px=60", "--set-length2", "100:10"], "json"),
            (lambda: traincmp.run(3, seed=0, ticks=1000, scenario={"spacing_px": 53}, set_length2=[(100, 10)]),
             ["run", "--length", 3, "--seed", 0, "--ticks", 1000, "--set", "spacing_px=53", "--set-length2", "100:10"],
             "json"),
            # A spacing that fits the short trains of a compare but not its longest.
            (lambda: traincmp.compare([3], ticks=600, scenario={"spacing_px": 60}),
             ["compare", "--lengths", 3, "--ticks", 600, "--set", "spacing_px=60"], "csv"),
            (lambda: traincmp.compare([3, 10], ticks=600, scenario={"spacing_px": 60}),
             ["compare", "--lengths", "3,10", "--ticks", 600, "--set", "spacing_px=60"], "csv"),
            (lambda: traincmp.compare([10], ticks=600, sweep={"vehicles": [1000, 100]}),
             ["compare", "--lengths", 10, "--ticks", 600, "--sweep", "vehicles=1000,100"], "csv"),
            # A small fleet's capacity: 150 vehicles scan 36 to 53 with trains of 10, 100 fit none.
            (lambda: traincmp.capacity([10], scenario={"vehicles": 150}),
             ["capacity", "--lengths", "10:10", "--set", "vehicles=150"], "csv"),
            (lambda: traincmp.capacity([8, 9, 10], scenario={"vehicles": 150}),
             ["capacity", "--lengths", "8:10", "--set", "vehicles=150"], "csv"),
            (lambda: traincmp.capacity([10], scenario={"vehicles": 100}),
             ["capacity", "--lengths", "10:10", "--set", "vehicles=100"], "csv"),
            (lambda: traincmp.capacity([10], spacings=(35, 53), scenario={"vehicles": 150}),
             ["capacity", "--lengths", "10:10", "--spacings", "35:53", "--set", "vehicles=150"], "csv", "spacings"),
            (lambda: traincmp.capacity([10], spacings=(52, 53), scenario={"vehicles": 150}),
             ["capacity", "--lengths", "10:10", "--spacings", "52:53", "--set", "vehicles=150"], "csv", "spacings"),
            # The slow-down speed moves the spacing's range; the message names it.
            (lambda: traincmp.run(10, seed=0, scenario={"spacing_px": 40, "slow_mps": 2.5}),
             ["run", "--length", 10, "--seed", 0, "--set", "spacing_px=40", "--set", "slow_mps=2.5"], "json"),
        ]
        verdicts = []
        for call, arguments, output, *keyword in cases:
            with self.subTest(arguments):
                verdicts.append(self.check(call, arguments, output, *keyword))
        # Both kinds are among them: the table does not pass by refusing everything.
        self.assertIn(True, verdicts)
        self.assertIn(False, verdicts)


class TestLocale(unittest.TestCase):
    """Every number the module reads or writes is the same whatever locale its caller sets: a
    decimal comma (de_DE) changes no summary, table or message."""

    @classmethod
    def setUpClass(cls):
        # The locale is made from the system's sources (the locales package), as the
        # companion's own locale tests make theirs, so that no system locale need be installed.
        cls.folder = tempfile.TemporaryDirectory()
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(Path(cls.folder.name) / "de_DE.UTF-8")],
                              capture_output=True, text=True)
        assert (Path(cls.folder.name) / "de_DE.UTF-8").exists(), made.stderr
        cls.saved = locale.setlocale(locale.LC_ALL)
        cls.locpath = os.environ.get("LOCPATH")

    @classmethod
    def tearDownClass(cls):
        locale.setlocale(locale.LC_ALL, cls.saved)
        if cls.locpath is None:
            os.environ.pop("LOCPATH", None)
        else:
            os.environ["LOCPATH"] = cls.locpath
        cls.folder.cleanup()

    def outputs(self):
        r = traincmp.run(4, seed=1, ticks=600, scenario={"slow_mps": 2.86}, detectors=(100, 300))
        try:
            traincmp.run(10, seed=0, scenario={"spacing_px": 60, "slow_mps": 2.5})
        except ValueError as e:
            message = str(e)
        try:
            traincmp.capacity([10], scenario={"vehicles": 100, "slow_mps": 2.5})
        except ValueError as e:
            capacity_message = str(e)
        return {
            "summary": r.summary,
            "crossings": r.crossings,
            "events": r.events,
            "trace": r.trace(every=100),
            "compare": traincmp.compare([2], ticks=300, sweep={"close_m": [3.5, 4]}),
            "capacity": traincmp.capacity([10], spacings=(15, 16)),
            "profiles": traincmp.profiles().checksums,
            "message": message,
            "capacity message": capacity_message,
        }

    def test_a_decimal_comma_changes_no_number(self):
        expected = self.outputs()
        self.assertIn("at slow_mps 2.5", expected["message"])
        self.assertIn("at slow_mps 2.5 and 100 vehicles", expected["capacity message"])
        os.environ["LOCPATH"] = self.folder.name
        try:
            locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
            # The locale is in force in this process: the C library writes a decimal comma.
            self.assertEqual(locale.format_string("%.1f", 1.5), "1,5")
            got = self.outputs()
        finally:
            locale.setlocale(locale.LC_ALL, self.saved)
        for key, value in expected.items():
            with self.subTest(key):
                if isinstance(value, pd.DataFrame):
                    self.assertGreater(len(value), 1)
                    assert_frame_equal(got[key], value)
                else:
                    self.assertEqual(got[key], value)
        # And the companion, in its own C locale, says the same.
        done = companion("run", "--length", 4, "--seed", 1, "--ticks", 600, "--set", "slow_mps=2.86", "--detector",
                         100, "--detector", 300, "--json")
        self.assertEqual(got["summary"], companion_json(done.stdout))


# A call interrupted by Ctrl+C in a Python of its own: it raises KeyboardInterrupt, leaving no
# worker process, and the peak of its memory (kB) tells how far it went. A compare made after
# it, in the same process, shows whether the core was left fit to run.
_INTERRUPTED = """
import hashlib, os, signal, sys, traincmp
signal.signal(signal.SIGINT, signal.default_int_handler)
print("ready", flush=True)
try:
    {call}
    print("finished")
except KeyboardInterrupt:
    try:
        os.waitpid(-1, os.WNOHANG)
        print("a worker is left")
    except ChildProcessError:
        print("interrupted")
print([int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:")][0])
os.environ.pop("TRAINCMP_FAULT_CHILD_HANG", None)
print(hashlib.sha256(traincmp._core.compare([4], 300, [1000], [], [], 1, 1, False, 2, "", "")).hexdigest())
"""


def _resident(pid):
    """The resident memory of a process, bytes (0 once it is gone)."""
    try:
        return int(Path(f"/proc/{pid}/statm").read_text().split()[1]) * os.sysconf("SC_PAGESIZE")
    except OSError:
        return 0


def _has_workers(pid):
    """Whether the process has children: the workers of its sweep have started."""
    try:
        return any(Path(task, "children").read_text().split() for task in Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return False


# How long a Python of its own may take to import the module and start its call, and how long
# an interrupted call may go on: limits that only a fault reaches (an interrupt stops a call
# within a tenth of a second), so that such a fault fails the test instead of hanging it.
_START_LIMIT_S = 120
_STOP_LIMIT_S = 30


class TestInterrupt(unittest.TestCase):
    def interrupt_when(self, call, started, environment=None):
        """Runs `call` in a Python of its own, sends it SIGINT once `started(pid)` holds, and
        gives the peak of its memory in kB."""
        child = subprocess.Popen(["/usr/bin/python3", "-c", _INTERRUPTED.format(call=call)], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, env={**os.environ, **(environment or {})})
        try:
            # Importing pandas starts processes of its own: the call's come after "ready".
            deadline = time.monotonic() + _START_LIMIT_S
            ready, _, _ = select.select([child.stdout], [], [], _START_LIMIT_S)
            self.assertTrue(ready, f"the call did not start within {_START_LIMIT_S} s")
            self.assertEqual(child.stdout.readline(), "ready\n")
            while child.poll() is None and not started(child.pid):
                self.assertLess(time.monotonic(), deadline, f"what the test waits for did not come within {_START_LIMIT_S} s")
                time.sleep(0.01)
            child.send_signal(signal.SIGINT)
            try:
                out, err = child.communicate(timeout=_STOP_LIMIT_S)
            except subprocess.TimeoutExpired:
                self.fail(f"the interrupted call went on for {_STOP_LIMIT_S} s")
        finally:
            child.kill()
            child.wait()
        lines = out.split() or [""]
        self.assertEqual(lines[0], "interrupted", f"status {child.returncode}: {out} {err}")
        after = companion("compare", "--lengths", 4, "--ticks", 300, "--detector", 1000, "--csv", "-")
        self.assertEqual(lines[2], hashlib.sha256(after.stdout.encode()).hexdigest())
        return int(lines[1])

    def test_ctrl_c_ends_a_sweep_and_its_workers(self):
        # Workers that never deliver a run (held by the fault library): only Ctrl+C ends the
        # call. The pool as compare() and capacity() use it, with two workers on any machine.
        hang = {"LD_PRELOAD": os.environ["TRAINCMP_FAULTS"], "TRAINCMP_FAULT_CHILD_HANG": "1"}
        sweep = ["spacing_px=6:51"]
        self.interrupt_when(f"traincmp._core.compare([1, 10], 100, [1000], [], {sweep}, 1, 1, True, 2, '', '')", _has_workers,
                            hang)
        self.interrupt_when("traincmp._core.capacity([9, 10], list(range(6, 52)), [], [], 1, 1, False, 2, 5000, '', '')",
                            _has_workers, hang)

    def test_ctrl_c_ends_a_long_trace(self):
        # A whole trace of every tick holds about 880 MB: stopped once it holds 200 MB, the
        # call never reaches half of it.
        peak = self.interrupt_when("traincmp.run(10, seed=1).trace(every=1)", lambda pid: _resident(pid) > 200 << 20)
        self.assertLess(peak, 440 << 10)


class TestClosedStreams(unittest.TestCase):
    def test_closed_standard_streams_are_no_pipe_of_a_sweep(self):
        # A Python started with standard output and error closed: the module holds them (on
        # /dev/null), so that the pipes of a sweep's workers never get their descriptors and a
        # worker's message never travels in a pipe among the results.
        script = textwrap.dedent("""
            import hashlib, os, sys, traincmp
            held = [os.path.realpath(f"/proc/self/fd/{fd}") for fd in (1, 2)]
            table = traincmp._core.compare([1, 2], 100, [1000], [], ["slow_mps=2,3"], 1, 1, True, 2, "", "")
            with open(sys.argv[1], "w") as out:
                out.write(" ".join(held) + " " + hashlib.sha256(table).hexdigest())
            """)
        with tempfile.TemporaryDirectory() as folder:
            told = Path(folder, "told")
            done = subprocess.run(["sh", "-c", 'exec "$0" -c "$1" "$2" >&- 2>&-', "/usr/bin/python3", script, told],
                                  timeout=_START_LIMIT_S)
            self.assertEqual(done.returncode, 0)
            held_out, held_err, digest = told.read_text().split()
        self.assertEqual((held_out, held_err), ("/dev/null", "/dev/null"))
        expected = companion("compare", "--lengths", "1,2", "--ticks", 100, "--detector", 1000, "--sweep",
                             "slow_mps=2,3", "--csv", "-")
        self.assertEqual(digest, hashlib.sha256(expected.stdout.encode()).hexdigest())


class TestDask(unittest.TestCase):
    def test_a_grid_on_a_local_cluster_is_the_companions_sweep_and_capacity(self):
        from dask.distributed import Client, LocalCluster

        expected = companion_csv("compare", "--lengths", "2,5,7", "--ticks", 600, "--sweep", "spacing_px=16:18:2",
                                 "--sweep", "slow_mps=3,3.5")
        self.assertEqual(len(expected), 24)
        capacity = companion_csv("capacity", "--lengths", "9:10", "--spacings", "13:15")
        swept = companion_csv("capacity", "--lengths", "3:4", "--spacings", "12:13", "--sweep", "close_m=4,5")
        # Nothing runs in this process: the workers import traincmp for themselves.
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client, \
                mock.patch.object(traincmp._core, "compare", side_effect=AssertionError("ran in the client")), \
                mock.patch.object(traincmp._core, "capacity", side_effect=AssertionError("ran in the client")):
            got = traincmp.compare([7, 2, 5], ticks=600, sweep={"spacing_px": [16, 18], "slow_mps": [3, 3.5]},
                                   client=client)
            # Tasks of two runs each (a run of 600 ticks counted as 0.12 of a whole one): six
            # shards joined into the whole.
            with mock.patch.object(traincmp, "_RUNS_PER_TASK", 0.2):
                self.assertEqual(traincmp._task_count(12, 600, 2), 6)
                got_in_shards = traincmp.compare([7, 2, 5], ticks=600,
                                                 sweep={"spacing_px": [16, 18], "slow_mps": [3, 3.5]}, client=client)
            got_capacity = traincmp.capacity([10, 9], spacings=(13, 15), client=client)
            # A scheduler's address is connected to for the call.
            got_by_address = traincmp.compare([7, 2, 5], ticks=600, sweep={"spacing_px": [16, 18], "slow_mps": [3, 3.5]},
                                              client=cluster.scheduler_address)
            got_swept = traincmp.capacity([3, 4], spacings=(12, 13), sweep={"close_m": [4, 5]}, client=client)
        assert_frame_equal(got, expected)
        assert_frame_equal(got_in_shards, expected)
        assert_frame_equal(got_capacity, capacity)
        assert_frame_equal(got_by_address, expected)
        assert_frame_equal(got_swept, swept)

    def test_tasks_of_a_few_tenths_of_a_second_and_even_over_the_threads(self):
        # (runs, ticks, threads) -> tasks: at least 16 whole runs' work each, a multiple of the
        # threads where there are enough.
        for (runs, ticks, threads), tasks in {(480, 5000, 14): 28, (2000, 5000, 14): 112, (100, 5000, 14): 6,
                                              (10, 5000, 14): 1, (2000, 1000, 4): 24, (1000, 50, 14): 1,
                                              (200, 5000, 1): 12}.items():
            with self.subTest(runs=runs, ticks=ticks, threads=threads):
                self.assertEqual(traincmp._task_count(runs, ticks, threads), tasks)


# A process with a thread inside compare() whose main thread forks a pool of processes, each
# running a short run. The faults library holds the compare's first worker at a FIFO: once this
# script has the FIFO open, the thread is inside compare, with the core to itself, until the
# FIFO is closed. Exit status 77 when the compare had no worker to hold (a single processor).
FORK_WHILE_COMPARING = textwrap.dedent("""
    import json, multiprocessing, os, sys, threading, time
    import traincmp

    def short_run(length):
        return traincmp.run(length, seed=1, ticks=50).summary

    if __name__ == "__main__":
        got = {}
        thread = threading.Thread(target=lambda: got.update(compare=traincmp.compare([2, 5, 7], ticks=600).to_csv(index=False)))
        thread.start()
        while True:
            try:
                hold = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)  # only once the worker reads it
                break
            except OSError:
                if not thread.is_alive():
                    sys.exit(77)
                time.sleep(0.01)
        try:
            with multiprocessing.get_context("fork").Pool(2) as pool:
                # A guard against a child that never runs: far longer than two short runs take.
                got["runs"] = pool.map_async(short_run, [3, 9]).get(timeout=120)
        finally:
            os.close(hold)
        thread.join()
        json.dump(got, sys.stdout)
""")


class TestFork(unittest.TestCase):
    def test_a_child_forked_while_a_thread_computes_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            fifo = Path(folder) / "hold"
            os.mkfifo(fifo)
            env = dict(os.environ, LD_PRELOAD=os.environ["TRAINCMP_FAULTS"], TRAINCMP_FAULT_HOLD_CHILD=str(fifo))
            done = subprocess.run([sys.executable, "-c", FORK_WHILE_COMPARING, str(fifo)], env=env,
                                  capture_output=True, text=True)
        if done.returncode == 77:
            self.skipTest("compare ran without worker processes")
        self.assertEqual(done.returncode, 0, done.stderr)
        got = json.loads(done.stdout)
        self.assertEqual(got["runs"], [traincmp.run(n, seed=1, ticks=50).summary for n in (3, 9)])
        # The compare in the parent is untouched by the fork.
        assert_frame_equal(pd.read_csv(io.StringIO(got["compare"])),
                           companion_csv("compare", "--lengths", "2,5,7", "--ticks", 600))


class TestDocstrings(unittest.TestCase):
    def test_every_docstring_with_examples_is_run(self):
        # The doctests below come from doctest's finder; this checks that it misses none of the
        # public docstrings that hold examples.
        found = {test.name for test in doctest.DocTestFinder().find(traincmp) if test.examples}
        objects = {"traincmp": traincmp}
        for name in traincmp.__all__:
            value = getattr(traincmp, name)
            objects["traincmp." + name] = value
            for member, attribute in vars(value).items() if isinstance(value, type) else ():
                objects[f"traincmp.{name}.{member}"] = attribute
        with_examples = {name for name, value in objects.items() if ">>>" in (getattr(value, "__doc__", None) or "")}
        self.assertIn("traincmp", with_examples)
        self.assertLessEqual(with_examples, found)


def load_tests(loader, tests, pattern):
    """The examples of the module's docstrings, each run as help() shows it."""
    tests.addTests(doctest.DocTestSuite(traincmp, extraglobs={"traincmp": traincmp},
                                        optionflags=doctest.NORMALIZE_WHITESPACE))
    return tests


if __name__ == "__main__":
    unittest.main(verbosity=2)
