"""The runs, comparisons and tables of traincmp-cli, from Python.

    >>> import traincmp
    >>> r = traincmp.run(5, seed=1)
    >>> r.summary["lanes"][0]["trains_started"]
    >>> r.crossings.head()                       # a pandas DataFrame
    >>> r.trace(every=50, lanes=2).plot.scatter("time_s", "pos_m", s=1)
    >>> traincmp.compare([1, 5, 10])             # one row per length and lane

Every function computes exactly what the companion computes for the same options: `run`'s
summary is `traincmp-cli run --json`, its tables are the `--crossings`, `--events` and
`--trace` files as `pandas.read_csv` reads them, `compare` is `compare --csv`. The keyword
arguments are the companion's options (`set_length2` for `--set-length2`); a bad value raises
ValueError with the companion's message.

The simulation's state is global to a process, so runs in one process take turns (other
Python threads go on while one computes). Work in parallel goes to processes: `compare` spreads
its lengths over this machine's processors, or over a Dask cluster's workers with `client=`.
"""
import functools
import inspect
import io
import json
import operator
import time

import pandas as _pd

from . import _traincmp as _core

__all__ = ["run", "compare", "profiles", "Run", "Profiles"]
__version__ = _core.__version__

_MAX_SEED = 2**64 - 1
# The companion's defaults: a whole run, and detectors at 1 km, 2.5 km and the end of the track.
_WHOLE_RUN = _core.LastTick
_DEFAULT_DETECTORS = tuple(_core.DefaultDetectors)


def _quoted(value):
    return "'" + str(value) + "'"


def _companion_options(function):
    """Refuses an unknown keyword as the companion refuses an unknown option."""
    known = inspect.signature(function).parameters

    @functools.wraps(function)
    def checked(*args, **kwargs):
        for name in kwargs:
            if name not in known:
                raise ValueError("unknown option " + _quoted("--" + name.replace("_", "-")))
        return function(*args, **kwargs)

    return checked


def _whole_in(value, lo, hi):
    """`value` as an int in lo..hi (a bool is none), or None."""
    if isinstance(value, bool):
        return None
    try:
        number = operator.index(value)
    except TypeError:
        return None
    return number if lo <= number <= hi else None


def _whole(option, value, lo, hi, must):
    """`value` as an int in lo..hi, or the companion's error for --option."""
    number = _whole_in(value, lo, hi)
    if number is None:
        raise ValueError(f"--{option} must be {must}, not {_quoted(value)}")
    return number


def _pair(value):
    """The two parts of a pair (a, b), or None when it is no pair."""
    try:
        a, b = value
    except (TypeError, ValueError):
        return None
    return a, b


def _listed(values):
    """The values of a list, tuple, range ..., or a single value as a list of one."""
    if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
        return [values]
    return list(values)


def _ticks(ticks):
    return _whole("ticks", ticks, 1, _core.LastTick, f"a whole number from 1 to {_core.LastTick}")


def _detectors(detectors):
    end = _core.TrackEndMetres
    checked = []
    for x in _listed(detectors):
        metres = _whole("detector", x, 1, end, f"a whole number of metres from 1 to {end}")
        if metres in checked:
            raise ValueError(f"--detector {x} is given more than once")
        checked.append(metres)
    if len(checked) > _core.MaxDetectors:
        raise ValueError(f"at most {_core.MaxDetectors} detectors can be given")
    if not checked:
        raise ValueError("at least one detector must be given")
    return sorted(checked)


def _table(csv):
    """A CSV text made by the core as pandas.read_csv reads the same file."""
    return _pd.read_csv(io.BytesIO(csv))


class Run:
    """One run of both lanes, made by `traincmp.run`.

    Attributes:
        length, ticks, seed, detectors, set_length2: the options of the run (the seed the
            run used, also when it came from the clock; set_length2 in tick order).
        summary: dict, exactly `json.loads` of `traincmp-cli run --json`.
        crossings: DataFrame of the `--crossings` file (lane, vehicle, detector_m, tick, time_s).
        events: DataFrame of the `--events` file (tick, lane, vehicle, from, to, train).
    Use `trace()` for the positions and speeds of the vehicles.
    """

    def __init__(self, length, ticks, seed, detectors, set_length2):
        self.length = length
        self.ticks = ticks
        self.seed = seed
        self.detectors = tuple(detectors)
        self.set_length2 = tuple(set_length2)
        summary, self._crossings, self._events = _core.run(length, ticks, seed, list(set_length2), list(detectors))
        self.summary = json.loads(summary)
        self._tables = {}

    def _options(self):
        return self.length, self.ticks, self.seed, list(self.set_length2), list(self.detectors)

    def _table_of(self, name):
        if name not in self._tables:
            self._tables[name] = _table(getattr(self, "_" + name))
        return self._tables[name]

    @property
    def crossings(self):
        """The detector crossings: the `--crossings` CSV as a DataFrame."""
        return self._table_of("crossings")

    @property
    def events(self):
        """The state changes: the `--events` CSV as a DataFrame."""
        return self._table_of("events")

    @_companion_options
    def trace(self, every=100, on_track=False, lanes=None, vehicles=None, ticks=None):
        """The trace of this run as a DataFrame: the `--trace` CSV with the same filters.

        Runs the simulation again with the run's options and seed (it computes the same
        motion), recording only the rows asked for.

        Args:
            every: a row for each tick that is a multiple of `every` (1 to 5000), as --every.
            on_track: only vehicles on the track (0 <= pos_m < 5000), as --on-track.
            lanes: None for every lane, a lane number (as --lane), or a list of lane numbers.
            vehicles: (A, B) for vehicles A to B, 1 <= A <= B <= 1000, as --vehicles A:B.
            ticks: (FROM, TO) for the ticks FROM to TO, both included, as --from and --to.
        Columns: tick, lane, vehicle, state, pos_px, time_s, pos_m, speed_mps, color, train,
        gap_m, time_gap_s, closing_mps, accel_mps2, jerk_mps3.
        """
        first, last = 1, self.ticks
        if ticks is not None:
            bounds = _pair(ticks)
            if bounds is None:
                raise ValueError(f"--from takes a tick and --to another: ticks=(FROM, TO), not {_quoted(ticks)}")
            must = f"a tick from 1 to the last tick {self.ticks}"
            first = _whole("from", bounds[0], 1, self.ticks, must)
            last = _whole("to", bounds[1], 1, self.ticks, must)
            if first > last:
                raise ValueError("--from is after --to")
        every = _whole("every", every, 1, _core.LastTick, f"a whole number from 1 to {_core.LastTick}")
        chosen = None
        if lanes is not None:
            chosen = sorted({_whole("lane", lane, 1, len(_core.Lanes), _core.LaneChoice) for lane in _listed(lanes)})
        first_vehicle, last_vehicle = 1, _core.VehicleCount
        if vehicles is not None:
            pair = _pair(vehicles)
            a = b = None
            if pair is not None:
                a = _whole_in(pair[0], 1, _core.VehicleCount)
                b = _whole_in(pair[1], 1, _core.VehicleCount)
            if a is None or b is None or a > b:
                text = f"{pair[0]}:{pair[1]}" if pair is not None else vehicles
                raise ValueError(
                    f"--vehicles takes A:B with 1 <= A <= B <= {_core.VehicleCount}, not {_quoted(text)}")
            first_vehicle, last_vehicle = a, b
        # One lane is filtered as the run records it; several are the rows of those lanes.
        lane = chosen[0] if chosen is not None and len(chosen) == 1 else 0
        csv = _core.trace(*self._options(), every, first, last, lane, first_vehicle, last_vehicle, bool(on_track))
        table = _table(csv)
        if chosen is not None and len(chosen) > 1 and len(chosen) < len(_core.Lanes):
            table = table[table["lane"].isin(chosen)].reset_index(drop=True)
        return table

    def __repr__(self):
        return f"<traincmp.Run length={self.length} ticks={self.ticks} seed={self.seed}>"


@_companion_options
def run(length, *, seed=None, ticks=_WHOLE_RUN, detectors=_DEFAULT_DETECTORS, set_length2=()):
    """Runs both lanes with trains of `length` vehicles, as `traincmp-cli run` does.

    Args:
        length: train length of both lanes, 1 to 10 (--length).
        seed: seed of the vehicle colours, 0 to 2**64 - 1; None takes one from the clock, as
            the companion does (Run.seed tells which). Colours never affect motion.
        ticks: ticks to run, 1 to 5000 (a tick is 0.0556 s).
        detectors: the detectors' places in metres, 1 to 5000, each once (--detector).
        set_length2: (TICK, LENGTH) pairs: lane 2's train length becomes LENGTH (1 to 10)
            just before the passes of TICK (1 to `ticks`), applied in tick order.
    Returns:
        A Run: its summary (the JSON of `run --json` as a dict), crossings and events
        (DataFrames) and trace().
    Raises:
        ValueError with the companion's message for a bad value or an unknown keyword.
    """
    length = _whole("length", length, 1, _core.MaxTrainLength, f"a whole number from 1 to {_core.MaxTrainLength}")
    ticks = _ticks(ticks)
    if seed is None:
        seed = time.time_ns() & _MAX_SEED
    else:
        seed = _whole("seed", seed, 0, _MAX_SEED, f"a whole number from 0 to {_MAX_SEED}")
    changes = []
    for change in _listed(set_length2):
        pair = _pair(change)
        tick = to = None
        if pair is not None:
            tick = _whole_in(pair[0], 1, ticks)
            to = _whole_in(pair[1], 1, _core.MaxTrainLength)
        if tick is None or to is None:
            text = f"{pair[0]}:{pair[1]}" if pair is not None else change
            raise ValueError(
                f"--set-length2 takes TICK:LENGTH with TICK 1 to the last tick {ticks} and LENGTH 1 to "
                f"{_core.MaxTrainLength}, not {_quoted(text)}")
        changes.append((tick, to))
    changes.sort(key=lambda c: c[0])  # stable: changes of one tick keep their order
    return Run(length, ticks, seed, _detectors(detectors), changes)


def _lengths(lengths):
    given = _listed(lengths)
    checked = []
    for x in given:
        n = _whole_in(x, 1, _core.MaxTrainLength)
        if n is None or n in checked:
            checked = None
            break
        checked.append(n)
    if not checked:
        raise ValueError(f"--lengths takes train lengths 1 to {_core.MaxTrainLength}, each once, separated by "
                         f"commas, not {_quoted(','.join(str(x) for x in given))}")
    return sorted(checked)


def _compare_csv(lengths, ticks, detectors):
    """`compare --csv` of some lengths, run in this process and its children."""
    return _core.compare(lengths, ticks, detectors)


@_companion_options
def compare(lengths=range(1, _core.MaxTrainLength + 1), *, ticks=_WHOLE_RUN, detectors=_DEFAULT_DETECTORS,
            client=None):
    """Runs each train length with seed 0, as `traincmp-cli compare` does.

    Args:
        lengths: train lengths 1 to 10, each once (--lengths); the rows come in ascending order.
        ticks: ticks per run, 1 to 5000.
        detectors: the detectors' places in metres, as for run().
        client: a dask.distributed Client. Each length is then run by one of its cluster's
            workers (which need traincmp installed); without one, the lengths are spread over
            this machine's processors. The result is the same either way.
    Returns:
        A DataFrame equal to pandas.read_csv of `compare --csv`: one row per length and lane,
        columns length, lane, then every summary metric.
    Raises:
        ValueError with the companion's message for a bad value or an unknown keyword;
        RuntimeError when a run fails.
    """
    lengths = _lengths(lengths)
    ticks = _ticks(ticks)
    detectors = _detectors(detectors)
    if client is None:
        return _table(_compare_csv(lengths, ticks, detectors))
    futures = client.map(_compare_csv, [[n] for n in lengths], ticks=ticks, detectors=detectors)
    parts = client.gather(futures)
    header = parts[0][: parts[0].index(b"\n") + 1]
    return _table(header + b"".join(part[len(header):] for part in parts))


class Profiles(dict):
    """The speed-profile tables, name -> numpy array, with their checksums.

    Keys: GapProfile (301 rows x 5001 steps), GapSteps (301 whole numbers: where each row
    ends), SlowProfile, RiseProfile, RiseFromSlowProfile, BrakeProfile (5001 steps of 0.01 s
    each; the profiles in the model's nominal m/s) and SplitAllowance (13 entries).
    The arrays are float64 copies of the 80-bit tables (GapSteps int32); `checksums` maps each
    name to its exact 80-bit fingerprint as `traincmp-cli profiles --checksum` prints it,
    e.g. "0xacef534963c74c75".
    """

    def __init__(self, tables, checksums):
        super().__init__(tables)
        self.checksums = checksums


def profiles():
    """The speed-profile tables as a dict of numpy arrays; see Profiles for what it holds."""
    tables, lines = _core.profiles()
    return Profiles(tables, dict(line.split(" ") for line in lines))
