"""The runs, comparisons and tables of traincmp-cli, from Python.

    >>> import traincmp
    >>> r = traincmp.run(5, seed=1)
    >>> r.summary["lanes"][0]["trains_started"]
    >>> r.crossings.head()                       # a pandas DataFrame
    >>> r.trace(every=50, lanes=2).plot.scatter("time_s", "pos_m", s=1)
    >>> traincmp.compare([1, 5, 10])             # one row per length and lane
    >>> traincmp.compare([10], sweep={"spacing_px": range(12, 19)})
    >>> traincmp.capacity(range(2, 11))          # each rule's densest overlap-free queue

Every function computes exactly what the companion computes for the same options: `run`'s
summary is `traincmp-cli run --json`, its tables are the `--crossings`, `--events` and
`--trace` files as `pandas.read_csv` reads them, `compare` is `compare --csv`, `capacity` is
`capacity --csv`. The keyword arguments are the companion's options (`set_length2` for
`--set-length2`, `scenario` for the parameters of --set, `sweep` for --sweep); a bad value
raises ValueError with the companion's message.

The simulation's state is global to a process, so runs in one process take turns (other
Python threads go on while one computes). Work in parallel goes to processes: `compare` spreads
its runs over this machine's processors, or over a Dask cluster's workers with `client=`, and
so does `capacity`.
"""
import functools
import inspect
import io
import json
import operator
import time

import pandas as _pd

from . import _traincmp as _core

__all__ = ["run", "compare", "capacity", "profiles", "Run", "Profiles", "SCENARIO_PARAMETERS"]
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


# The names of the scenario parameters, as `scenario=` and `sweep=` take them.
SCENARIO_PARAMETERS = tuple(_core.ScenarioParameters)


def _value_text(value):
    """A parameter's value as the companion reads it from --set: a float by its shortest
    repr (3.5 -> "3.5"), so that the same number gives the same bits both ways, and a float
    off the grid is refused as its text would be (2 + 0.02 * 14 is 2.2800000000000002)."""
    if isinstance(value, bool):
        return repr(value)
    if isinstance(value, float):
        return repr(float(value))  # a float subclass (numpy.float64) by the float's own repr
    return value if isinstance(value, str) else str(value)


def _scenario(scenario):
    """The scenario dict as (name, text) pairs, the core checking names and values."""
    if scenario is None:
        return []
    if not isinstance(scenario, dict):
        raise ValueError(f"scenario takes a dict of parameter -> value, not {_quoted(scenario)}")
    return [(str(name), _value_text(value)) for name, value in scenario.items()]


def _sweeps(sweep):
    """The sweep dict (parameter -> values) as the companion's --sweep NAME=V1,V2,... texts."""
    if sweep is None:
        return []
    if not isinstance(sweep, dict):
        raise ValueError(f"sweep takes a dict of parameter -> list of values, not {_quoted(sweep)}")
    return [str(name) + "=" + ",".join(_value_text(v) for v in _listed(values)) for name, values in sweep.items()]


def _joined(parts):
    """CSV texts with one header each, as one text with the first header."""
    header = parts[0][: parts[0].index(b"\n") + 1]
    return header + b"".join(part[len(header):] for part in parts)


def _table(csv):
    """A CSV text made by the core as pandas.read_csv reads the same file."""
    return _pd.read_csv(io.BytesIO(csv))


class Run:
    """One run of both lanes, made by `traincmp.run`.

    Attributes:
        length, ticks, seed, detectors, set_length2, scenario: the options of the run (the
            seed the run used, also when it came from the clock; set_length2 in tick order;
            scenario the parameters given, the others at their defaults).
        summary: dict, exactly `json.loads` of `traincmp-cli run --json`.
        crossings: DataFrame of the `--crossings` file (lane, vehicle, detector_m, tick, time_s).
        events: DataFrame of the `--events` file (tick, lane, vehicle, from, to, train).
    Use `trace()` for the positions and speeds of the vehicles.
    """

    def __init__(self, length, ticks, seed, detectors, set_length2, scenario):
        self.length = length
        self.ticks = ticks
        self.seed = seed
        self.detectors = tuple(detectors)
        self.set_length2 = tuple(set_length2)
        self.scenario = dict(scenario or {})
        summary, self._crossings, self._events = _core.run(*self._options())
        self.summary = json.loads(summary)
        self._tables = {}

    def _options(self):
        return (self.length, self.ticks, self.seed, list(self.set_length2), list(self.detectors),
                _scenario(self.scenario))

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
def run(length, *, seed=None, ticks=_WHOLE_RUN, detectors=_DEFAULT_DETECTORS, set_length2=(), scenario=None):
    """Runs both lanes with trains of `length` vehicles, as `traincmp-cli run` does.

    Args:
        length: train length of both lanes, 1 to 10 (--length).
        seed: seed of the vehicle colours, 0 to 2**64 - 1; None takes one from the clock, as
            the companion does (Run.seed tells which). Colours never affect motion.
        ticks: ticks to run, 1 to 5000 (a tick is 0.0556 s).
        detectors: the detectors' places in metres, 1 to 5000, each once (--detector).
        set_length2: (TICK, LENGTH) pairs: lane 2's train length becomes LENGTH (1 to 10)
            just before the passes of TICK (1 to `ticks`), applied in tick order.
        scenario: a dict of scenario parameters (see SCENARIO_PARAMETERS), e.g.
            {"spacing_px": 14, "slow_mps": 3}, as --set NAME=VALUE; the others keep their
            defaults. A float is read from its shortest exact form (3.5 as "3.5"); give a
            string ("3.45") for a value to be read from its decimal text exactly.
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
    _scenario(scenario)
    return Run(length, ticks, seed, _detectors(detectors), changes, scenario)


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


def _compare_csv(lengths, ticks, detectors, scenario=(), sweeps=(), shard=1, shards=1, columns=False):
    """`compare --csv` of some lengths (part `shard` of `shards` of the grid's runs), run in
    this process and its children."""
    return _core.compare(lengths, ticks, detectors, list(scenario), list(sweeps), shard, shards, columns)


def _compare_shard(shard, lengths, ticks, detectors, scenario, sweeps, shards, columns):
    """Part `shard` of a compare split into `shards`: what one task of a cluster runs."""
    return _compare_csv(lengths, ticks, detectors, scenario, sweeps, shard, shards, columns)


@_companion_options
def compare(lengths=range(1, _core.MaxTrainLength + 1), *, ticks=_WHOLE_RUN, detectors=_DEFAULT_DETECTORS,
            scenario=None, sweep=None, client=None):
    """Runs each train length with seed 0, as `traincmp-cli compare` does.

    Args:
        lengths: train lengths 1 to 10, each once (--lengths); the rows come in ascending order.
        ticks: ticks per run, 1 to 5000.
        detectors: the detectors' places in metres, as for run().
        scenario: a dict of scenario parameters, as for run() (--set).
        sweep: a dict of parameter -> list of values (--sweep NAME=V1,V2,...; a range works
            for whole numbers): every length is run at every point of the grid they make,
            the first parameter varying slowest, and every row names its scenario.
        client: a dask.distributed Client. The grid's runs are then made by its cluster's
            workers (which need traincmp installed), one run a task; without one, they are
            spread over this machine's processors. The result is the same either way.
    Returns:
        A DataFrame equal to pandas.read_csv of `compare --csv` with the same options: one
        row per point, length and lane, columns length, lane, the parameters (with a sweep),
        then every summary metric.
    Raises:
        ValueError with the companion's message for a bad value or an unknown keyword;
        RuntimeError when a run fails.
    """
    lengths = _lengths(lengths)
    ticks = _ticks(ticks)
    detectors = _detectors(detectors)
    parameters = _scenario(scenario)
    sweeps = _sweeps(sweep)
    columns = bool(sweeps)
    if client is None:
        return _table(_compare_csv(lengths, ticks, detectors, parameters, sweeps, 1, 1, columns))
    # Each run is a shard of its own: the shards in order are the whole, header aside.
    runs = _core.compare_runs(lengths, parameters, sweeps)
    futures = client.map(_compare_shard, range(1, runs + 1), lengths=lengths, ticks=ticks, detectors=detectors,
                         scenario=parameters, sweeps=sweeps, shards=runs, columns=columns)
    return _table(_joined(client.gather(futures)))


def _capacity_csv(lengths, first, last, scenario=()):
    """`capacity --csv` of some lengths, run in this process and its children."""
    return _core.capacity(lengths, first, last, list(scenario))


@_companion_options
def capacity(lengths=range(1, _core.MaxTrainLength + 1), *, spacings=None, scenario=None, client=None):
    """Each rule's capacity at each train length, as `traincmp-cli capacity` finds it.

    The capacity is the smallest queue spacing (the largest inflow) from which a rule forms
    trains through a whole run without a vehicle passing the one ahead; every spacing of the
    range is run (overlaps need not come and go monotonically).

    Args:
        lengths: train lengths 1 to 10, each once.
        spacings: (A, B), the spacings in pixels to scan (--spacings A:B); None for the
            companion's default, from the least a run with the longest train can have up to 30.
        scenario: a dict of the other scenario parameters, as for run(); its spacing_px is
            not used.
        client: a dask.distributed Client: each length is then scanned by one of its
            cluster's workers; without one, the runs are spread over this machine's processors.
    Returns:
        A DataFrame equal to pandas.read_csv of `capacity --csv`: one row per length and lane,
        columns length, lane, capacity_px, inflow_veh_h, overlap_px, overlap_tick,
        overlap_vehicle, overlap_m, overlap_vehicle_ticks (empty where no spacing of the range
        had one).
    Raises:
        ValueError with the companion's message for a bad value or an unknown keyword.
    """
    lengths = _lengths(lengths)
    parameters = _scenario(scenario)
    least, most, top = _core.spacings(max(lengths), parameters)
    first, last = least, top
    if spacings is not None:
        pair = _pair(spacings)
        a = _whole_in(pair[0], least, most) if pair is not None else None
        b = _whole_in(pair[1], least, most) if pair is not None else None
        if a is None or b is None or a >= b:
            text = f"{pair[0]}:{pair[1]}" if pair is not None else spacings
            raise ValueError(f"--spacings takes A:B with {least} <= A < B <= {most} (the spacings a run with trains "
                             f"of {max(lengths)} can have), not {_quoted(text)}")
        first, last = a, b
    if client is None:
        return _table(_capacity_csv(lengths, first, last, parameters))
    futures = client.map(_capacity_csv, [[n] for n in lengths], first=first, last=last, scenario=parameters)
    return _table(_joined(client.gather(futures)))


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
