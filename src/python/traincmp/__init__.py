"""The runs, comparisons and tables of traincmp-cli, from Python.

    >>> import traincmp
    >>> r = traincmp.run(5, seed=1)
    >>> r.summary["lane2"]["trains_started"]
    54
    >>> r.crossings.head(3)                      # a pandas DataFrame
       lane  vehicle  detector_m  tick   time_s
    0     2        1        1000   780  43.3680
    1     2        2        1000   782  43.4792
    2     2        3        1000   783  43.5348
    >>> t = r.trace(every=50, lanes=2)           # t.plot.scatter("time_s", "pos_m", s=1)
    >>> c = traincmp.compare([1, 5, 10])         # one row per length and lane
    >>> c.pivot(index="length", columns="lane", values="travel_time_mean_s")
    lane          1        2
    length
    1       139.278  142.002
    5       152.152  150.954
    10      161.621  158.516
    >>> s = traincmp.compare([10], sweep={"spacing_px": range(12, 19)})
    >>> s.pivot(index="spacing_px", columns="lane", values="min_line_gap_m")
    lane             1       2
    spacing_px
    12         -0.1351  2.3310
    13          0.2897  2.5252
    14          0.7566  2.7195
    15          1.2025  2.9137
    16          1.6576  3.1080
    17          2.0825  3.3022
    18          2.5540  3.4965
    >>> k = traincmp.capacity(range(2, 11))      # each rule's densest overlap-free queue
    >>> k.pivot(index="length", columns="lane", values="inflow_veh_h")
    lane         1       2
    length
    2       4980.6  9249.7
    3       4980.6  6474.8
    4       4980.6  5395.7
    5       4980.6  4980.6
    6       4980.6  4624.9
    7       4980.6  4624.9
    8       4980.6  4316.5
    9       4980.6  4316.5
    10      4980.6  4046.8

Every function computes exactly what the companion computes for the same options: `run`'s
summary is `traincmp-cli run --json`, its tables are the `--crossings`, `--events` and
`--trace` files as `pandas.read_csv` reads them, `compare` is `compare --csv`, `capacity` is
`capacity --csv`. The keyword arguments are the companion's options in Python's form
(`set_length2=[(TICK, LENGTH), ...]` for `--set-length2 TICK:LENGTH`, `scenario` a dict of the
parameters of --set, `sweep` a dict of each parameter's values for --sweep). An argument of the
wrong type, or an unknown keyword, raises TypeError; a value outside its range ValueError; the
message names the argument as Python does.

The simulation's state is global to a process, so runs in one process take turns (other
Python threads go on while one computes); a process forked while another of its threads runs
(a multiprocessing pool, say) runs in the child as well. Work in parallel goes to processes:
`compare` spreads its runs over this machine's processors, or over a Dask cluster's workers
with `client=`, and so does `capacity`. Ctrl+C stops a long call (a sweep, a capacity study, a
long trace) within a fraction of a second: it raises KeyboardInterrupt, its worker processes
ended.
"""
import io
import itertools
import json
import operator
import time
import warnings

import numpy as _np
import pandas as _pd

from . import _traincmp as _core

__all__ = ["run", "compare", "capacity", "profiles", "Run", "Profiles", "SCENARIO_PARAMETERS", "OverlapWarning"]


class OverlapWarning(UserWarning):
    """Warned once by a call whose rows hold a conflict: vehicles that overlap (a gap below 0), or
    that come closer than the criterion given (min_gap_m=, min_time_gap_s=). The rows are
    marked in the frame's boolean column `conflicted` (compare) or have no capacity_px
    (capacity: no spacing scanned was free of conflict)."""
__version__ = _core.__version__

_MAX_SEED = 2**64 - 1
# The companion's defaults: a whole run, and detectors at 1 km, 2.5 km and the end of the track.
_WHOLE_RUN = _core.LastTick
_DEFAULT_DETECTORS = tuple(_core.DefaultDetectors)
# The most changes set_length2 takes: one for each tick of the longest run.
_MOST_LENGTH_CHANGES = _core.LastTick


def _shown(value):
    """A value as an error message shows it: its repr, cut short when long."""
    text = repr(value)
    return text if len(text) <= 80 else text[:76] + " ..."


def _integer(value):
    """`value` as an int, or None when it is no whole number (a bool is none)."""
    if isinstance(value, (bool, _np.bool_)):
        return None
    try:
        return operator.index(value)
    except TypeError:
        return None


def _whole_in(value, lo, hi):
    """`value` as an int in lo..hi, or None."""
    number = _integer(value)
    return number if number is not None and lo <= number <= hi else None


def _refused(value, message):
    """The error for `value`: TypeError when it is no whole number, ValueError when it is one
    out of its range or order."""
    return (TypeError if _integer(value) is None else ValueError)(message)


def _whole(name, value, lo, hi, must):
    """`value` as an int in lo..hi; TypeError or ValueError saying that argument `name` must be
    `must` otherwise."""
    number = _whole_in(value, lo, hi)
    if number is None:
        raise _refused(value, f"{name} must be {must}, not {_shown(value)}")
    return number


def _flag(name, value):
    """`value` as a bool, which it must be: a string such as "False" is refused, not read as true."""
    if not isinstance(value, (bool, _np.bool_)):
        raise TypeError(f"{name} must be True or False, not {_shown(value)}")
    return bool(value)


def _pair(value):
    """The two parts of a pair (A, B) (a tuple, list or array of two), or None when it is none."""
    if isinstance(value, (str, bytes, dict, set, frozenset)):
        return None
    try:
        a, b = value
    except (TypeError, ValueError):
        return None
    return a, b


def _whole_pair(name, value, lo, hi, must, ordered=operator.le):
    """A pair of whole numbers in lo..hi, `ordered` as (A, B); TypeError when `value` is no pair
    of whole numbers, ValueError when out of range or order, saying that `name` takes `must`."""
    pair = _pair(value)
    if pair is None or _integer(pair[0]) is None or _integer(pair[1]) is None:
        raise TypeError(f"{name} takes {must}, not {_shown(value)}")
    a, b = _whole_in(pair[0], lo, hi), _whole_in(pair[1], lo, hi)
    if a is None or b is None or not ordered(a, b):
        raise ValueError(f"{name} takes {must}, not {_shown(value)}")
    return a, b


def _is_list(values):
    """Whether `values` is a list, tuple, range, array ... rather than one value (a text or a
    dict is one value)."""
    return not isinstance(values, (str, bytes, dict)) and hasattr(values, "__iter__")


def _listed(values, most=None):
    """The values of a list, tuple, range ..., or a single value as a list of one; with `most`,
    no more than most + 1 of them, so that an endless iterable is refused rather than read on."""
    if not _is_list(values):
        return [values]
    return list(values) if most is None else list(itertools.islice(values, most + 1))


def _ticks(ticks):
    return _whole("ticks", ticks, 1, _core.LastTick, f"a whole number from 1 to {_core.LastTick}")


def _detectors(detectors):
    end = _core.TrackEndMetres
    checked = []
    for x in _listed(detectors, _core.MaxDetectors):
        metres = _whole("detectors", x, 1, end, f"places in whole metres from 1 to {end}")
        if metres in checked:
            raise ValueError(f"detectors holds {_shown(x)} more than once")
        checked.append(metres)
    if len(checked) > _core.MaxDetectors:
        raise ValueError(f"detectors holds {len(checked)} places; at most {_core.MaxDetectors} can be given")
    if not checked:
        raise ValueError("detectors must hold at least one place")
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


def _parameter(argument, name):
    """A key of the dict `argument` (scenario or sweep): the name of a scenario parameter."""
    if not isinstance(name, str):
        raise TypeError(f"{argument} takes parameter names (strings) as keys, not {_shown(name)}")
    if name not in SCENARIO_PARAMETERS:
        raise ValueError(f"unknown scenario parameter {name!r}; the parameters are {', '.join(SCENARIO_PARAMETERS)}")
    return name


_WHOLE_PARAMETERS = frozenset(_core.WholeParameters)


def _parameter_text(argument, name, value):
    """The text of the value of parameter `name` given in `argument`: a number (no bool; a whole
    number for a whole parameter) or its decimal text, the core checking it against the
    parameter's range."""
    if name in _WHOLE_PARAMETERS:
        if not isinstance(value, str) and _integer(value) is None:
            raise TypeError(f"{argument}[{name!r}] must be a whole number or its decimal text, not {_shown(value)}")
    elif isinstance(value, (bool, _np.bool_)) or not isinstance(value, (str, int, float, _np.integer, _np.floating)):
        raise TypeError(f"{argument}[{name!r}] must be a number or its decimal text, not {_shown(value)}")
    return _value_text(value)


def _scenario(scenario):
    """The scenario dict as (name, text) pairs, the core checking the values' ranges."""
    if scenario is None:
        return []
    if not isinstance(scenario, dict):
        raise TypeError(f"scenario takes a dict of parameter -> value, not {_shown(scenario)}")
    return [(_parameter("scenario", name), _parameter_text("scenario", name, value)) for name, value in scenario.items()]


def _sweeps(sweep):
    """The sweep dict (parameter -> values) as the companion's --sweep NAME=V1,V2,... texts."""
    if sweep is None:
        return []
    if not isinstance(sweep, dict):
        raise TypeError(f"sweep takes a dict of parameter -> list of values, not {_shown(sweep)}")
    sweeps = []
    for name, values in sweep.items():
        _parameter("sweep", name)
        texts = [_parameter_text("sweep", name, v) for v in _listed(values, _core.MaxGridPoints)]
        if len(texts) > _core.MaxGridPoints:
            raise ValueError(f"sweep[{name!r}] holds more than the {_core.MaxGridPoints} values a grid may have")
        if not texts:
            raise ValueError(f"sweep[{name!r}] holds no values")
        for text in texts:
            # A text is one value: one holding the separators of --sweep would be read as others.
            if not text or "," in text or ":" in text:
                raise ValueError(f"sweep[{name!r}] takes single values, not {_shown(text)}")
        sweeps.append(name + "=" + ",".join(texts))
    return sweeps


def _set_and_swept(parameters, sweeps):
    """As the companion refuses --set and --sweep of one parameter: the value set would be lost."""
    swept = {text.split("=", 1)[0] for text in sweeps}
    for name, _ in parameters:
        if name in swept:
            raise ValueError(f"{name} is both set and swept (scenario and sweep)")


def _criterion(name, value, most):
    """A criterion's value as the core reads it from its text ("" for none): a number from 0 to
    `most` in steps of 0.01, the core checking its grid."""
    if value is None:
        return ""
    if isinstance(value, (bool, _np.bool_)) or not isinstance(value, (str, int, float, _np.integer, _np.floating)):
        raise TypeError(f"{name} must be a number or its decimal text, not {_shown(value)}")
    return _value_text(value)


def _warned(frame, what):
    """The frame, after one OverlapWarning when rows of it hold a conflict."""
    rows = int(frame["conflicted"].sum()) if "conflicted" in frame else int(frame["capacity_px"].isna().sum())
    if rows:
        warnings.warn(f"{what}: {rows} rows with conflicts (vehicles closer than the criterion, or overlapping)",
                      OverlapWarning, stacklevel=3)
    return frame


def _client(client):
    """The Dask client `client=` names: None, a Client (anything with map and gather), or the
    address of a scheduler (a text), which the call connects to for itself."""
    if client is None or isinstance(client, str) or (callable(getattr(client, "map", None))
                                                     and callable(getattr(client, "gather", None))):
        return client
    raise TypeError(f"client takes a dask.distributed Client or the address of a Dask scheduler "
                    f"('tcp://HOST:PORT'), not {_shown(client)}")


def _connected(address):
    """A Dask client of the scheduler at `address`, for one call (a context manager that closes it)."""
    from dask.distributed import Client
    from distributed.comm import get_address_host_port

    # Read as Dask reads it first: a Client made of a malformed address fails, then takes a
    # minute to close.
    try:
        get_address_host_port(address)
    except ValueError as error:
        raise ValueError(f"client must be a Dask scheduler's address, 'tcp://HOST:PORT', not {_shown(address)} "
                         f"({error})") from None
    return Client(address, set_as_default=False)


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
        summary: dict, exactly `json.loads` of `traincmp-cli run --json` without its provenance.
        crossings: DataFrame of the `--crossings` file (lane, vehicle, detector_m, tick, time_s).
        events: DataFrame of the `--events` file (tick, lane, vehicle, from, to, train).
        train_gaps: DataFrame of each train's smallest gap (lane, train, min_gap_m).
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
    def train_gaps(self):
        """Each train's smallest gap (lane, train, min_gap_m): the smallest gap of any of its
        members while on the track, over the run, the figures the trend of compare() and
        capacity() is fitted to (gap_trend_m_per_train). Runs the simulation again with the
        run's options and seed on first use, noting every vehicle's smallest gap, which a run
        does only when asked (it costs about a fifth of a run)."""
        if "train_gaps" not in self._tables:
            self._tables["train_gaps"] = _table(_core.train_gaps(*self._options()))
        return self._tables["train_gaps"]

    @property
    def events(self):
        """The state changes: the `--events` CSV as a DataFrame."""
        return self._table_of("events")

    def trace(self, every=100, on_track=False, lanes=None, vehicles=None, ticks=None):
        """The trace of this run as a DataFrame: the `--trace` CSV with the same filters.

        Runs the simulation again with the run's options and seed (it computes the same
        motion), recording only the rows asked for.

        Args:
            every: a row for each tick that is a multiple of `every` (1 to 5000), as --every.
            on_track: True for only the vehicles on the track (0 <= pos_m < 5000), as
                --on-track.
            lanes: None for every lane, a lane number (as --lane), or a list of lane numbers,
                each once.
            vehicles: (A, B) for vehicles A to B, 1 <= A <= B <= 1000, as --vehicles A:B.
            ticks: (FROM, TO) for the ticks FROM to TO, both included, as --from and --to.
        Columns: tick, lane, vehicle, state, pos_px, time_s, pos_m, speed_mps, color, train,
        gap_m, time_gap_s, closing_mps, accel_mps2, jerk_mps3.
        Raises:
            TypeError or ValueError as run() does.
        Examples:
            >>> r = traincmp.run(3, seed=1, ticks=300)
            >>> r.trace(every=100, lanes=1, vehicles=(1, 2))[["tick", "vehicle", "state", "pos_m"]]
               tick  vehicle         state    pos_m
            0   100        1       forming   36.408
            1   100        2       forming   32.867
            2   200        1  accelerating   85.976
            3   200        2  accelerating   82.499
            4   300        1  accelerating  185.103
            5   300        2  accelerating  181.626
            >>> r.trace(lanes=[])
            Traceback (most recent call last):
            ValueError: lanes must name at least one lane, not []
        """
        first, last = 1, self.ticks
        if ticks is not None:
            first, last = _whole_pair("ticks", ticks, 1, self.ticks,
                                      f"a pair (FROM, TO) with 1 <= FROM <= TO <= {self.ticks}, the run's last tick")
        every = _whole("every", every, 1, _core.LastTick, f"a whole number from 1 to {_core.LastTick}")
        on_track = _flag("on_track", on_track)
        chosen = None
        if lanes is not None:
            must = f"a lane ({_core.LaneChoice}) or a list of lanes"
            # Each lane once, as the detectors and lengths are: no more values than lanes are read.
            chosen = []
            for value in _listed(lanes, len(_core.Lanes)):
                lane = _whole("lanes", value, 1, len(_core.Lanes), must)
                if lane in chosen:
                    raise ValueError(f"lanes holds {_shown(value)} more than once")
                chosen.append(lane)
            chosen.sort()
            if not chosen:
                raise ValueError(f"lanes must name at least one lane, not {_shown(lanes)}")
        first_vehicle, last_vehicle = 1, _core.VehicleCount
        if vehicles is not None:
            first_vehicle, last_vehicle = _whole_pair("vehicles", vehicles, 1, _core.VehicleCount,
                                                      f"a pair (A, B) with 1 <= A <= B <= {_core.VehicleCount}")
        # One lane is filtered as the run records it; several are the rows of those lanes.
        lane = chosen[0] if chosen is not None and len(chosen) == 1 else 0
        csv = _core.trace(*self._options(), every, first, last, lane, first_vehicle, last_vehicle, on_track)
        table = _table(csv)
        if chosen is not None and len(chosen) > 1 and len(chosen) < len(_core.Lanes):
            table = table[table["lane"].isin(chosen)].reset_index(drop=True)
        return table

    def __repr__(self):
        return f"<traincmp.Run length={self.length} ticks={self.ticks} seed={self.seed}>"


def run(length, *, seed=None, ticks=_WHOLE_RUN, detectors=_DEFAULT_DETECTORS, set_length2=(), scenario=None):
    """Runs both lanes with trains of `length` vehicles, as `traincmp-cli run` does.

    Args:
        length: train length of both lanes, 1 to 10 (--length).
        seed: seed of the vehicle colours, 0 to 2**64 - 1; None takes one from the clock, as
            the companion does (Run.seed tells which). Colours never affect motion.
        ticks: ticks to run, 1 to 5000 (a tick is 0.0556 s).
        detectors: the detectors' places in metres, 1 to 5000, each once (--detector).
        set_length2: a list of (TICK, LENGTH) pairs: lane 2's train length becomes LENGTH
            (1 to 10) just before the passes of TICK (1 to `ticks`), applied in tick order;
            [(900, 6)] for one change. At most 5000 changes.
        scenario: a dict of scenario parameters (see SCENARIO_PARAMETERS), e.g.
            {"spacing_px": 14, "slow_mps": 3}, as --set NAME=VALUE; the others keep their
            defaults. A float is read from its shortest exact form (3.5 as "3.5"); give a
            string ("3.45") for a value to be read from its decimal text exactly.
    Returns:
        A Run: its summary (the JSON of `run --json` as a dict), crossings and events
        (DataFrames) and trace().
    Raises:
        TypeError for an argument of the wrong type or an unknown keyword, ValueError for a
        value out of its range, each naming the argument.
    Examples:
        >>> r = traincmp.run(4, seed=7, ticks=1500, set_length2=[(800, 2)])
        >>> r.summary["lane2"]["trains_started"], r.summary["set_length2"]
        (20, [{'tick': 800, 'length': 2}])
        >>> traincmp.run(11)
        Traceback (most recent call last):
        ValueError: length must be a whole number from 1 to 10, not 11
        >>> traincmp.run(4, set_length2=(800, 2))
        Traceback (most recent call last):
        TypeError: set_length2 takes a list of (TICK, LENGTH) pairs, not one pair: [(800, 2)] for (800, 2)
    """
    length = _whole("length", length, 1, _core.MaxTrainLength, f"a whole number from 1 to {_core.MaxTrainLength}")
    ticks = _ticks(ticks)
    if seed is None:
        seed = time.time_ns() & _MAX_SEED
    else:
        seed = _whole("seed", seed, 0, _MAX_SEED, f"None or a whole number from 0 to {_MAX_SEED}")
    changes = _length_changes(set_length2, ticks)
    _scenario(scenario)
    return Run(length, ticks, seed, _detectors(detectors), changes, scenario)


def _length_changes(set_length2, ticks):
    """set_length2 checked, in tick order."""
    pair = _pair(set_length2)
    if pair is not None and _integer(pair[0]) is not None and _integer(pair[1]) is not None:
        one = _shown(set_length2)
        raise TypeError(f"set_length2 takes a list of (TICK, LENGTH) pairs, not one pair: [{one}] for {one}")
    if not _is_list(set_length2):
        raise TypeError(f"set_length2 takes a list of (TICK, LENGTH) pairs, not {_shown(set_length2)}")
    must = (f"(TICK, LENGTH) pairs with TICK from 1 to the last tick {ticks} and LENGTH from 1 to "
            f"{_core.MaxTrainLength}")
    changes = []
    # Read up to one change more than a change for every tick of the longest run, so that an
    # endless iterable is refused rather than read on.
    for change in itertools.islice(set_length2, _MOST_LENGTH_CHANGES + 1):
        if len(changes) == _MOST_LENGTH_CHANGES:
            raise ValueError(f"set_length2 holds more than {_MOST_LENGTH_CHANGES} changes, one for each tick of the "
                             f"longest run")
        pair = _pair(change)
        if pair is None or _integer(pair[0]) is None or _integer(pair[1]) is None:
            raise TypeError(f"set_length2 takes {must}, not {_shown(change)}")
        tick, to = _whole_in(pair[0], 1, ticks), _whole_in(pair[1], 1, _core.MaxTrainLength)
        if tick is None or to is None:
            raise ValueError(f"set_length2 takes {must}, not {_shown(change)}")
        changes.append((tick, to))
    changes.sort(key=lambda c: c[0])  # stable: changes of one tick keep their order
    return changes


def _lengths(lengths):
    given = _listed(lengths, _core.MaxTrainLength)
    must = f"lengths takes train lengths from 1 to {_core.MaxTrainLength}, each once, not {_shown(lengths)}"
    checked = []
    for x in given:
        n = _whole_in(x, 1, _core.MaxTrainLength)
        if n is None or n in checked:
            raise _refused(x, must)
        checked.append(n)
    if not checked:
        raise ValueError(must)
    return sorted(checked)


def _compare_csv(lengths, ticks, detectors, scenario=(), sweeps=(), shard=1, shards=1, columns=False, workers=0,
                 criterion=("", "")):
    """`compare --csv` of some lengths (part `shard` of `shards` of the grid's runs), run in
    this process and `workers` children (0: one per processor this process may use)."""
    return _core.compare(lengths, ticks, detectors, list(scenario), list(sweeps), shard, shards, columns, workers,
                         *criterion)


def _task_workers():
    """The processes a task of a cluster runs in: as many as its worker has threads, since the
    tasks of one worker take turns on the core."""
    try:
        from distributed import get_worker
        return max(1, int(get_worker().state.nthreads))
    except (ImportError, ValueError, AttributeError):
        return 1


def _compare_shard(shard, lengths, ticks, detectors, scenario, sweeps, shards, columns, criterion=("", "")):
    """Part `shard` of a compare split into `shards`: what one task of a cluster runs."""
    return _compare_csv(lengths, ticks, detectors, scenario, sweeps, shard, shards, columns, _task_workers(), criterion)


# Runs of a whole run's ticks in a task of a cluster, at the least: about 0.3 s of work, so
# that the scheduler's time per task (about a millisecond) is small beside it.
_RUNS_PER_TASK = 16


def _threads(client):
    """The threads of the client's cluster in all (1 for a client that cannot say)."""
    try:
        return max(1, sum(client.nthreads().values()))
    except (AttributeError, TypeError):
        return 1


def _task_count(runs, ticks, threads):
    """How many tasks a cluster with `threads` threads in all makes of `runs` runs of `ticks`:
    each of at least _RUNS_PER_TASK whole runs' work, and a multiple of the threads where there
    are enough, so that every thread has as many tasks as the others."""
    least = max(1, -(-int(_RUNS_PER_TASK * _core.LastTick) // max(1, ticks)))
    tasks = max(1, runs // least)
    if tasks >= threads > 0:
        tasks -= tasks % threads
    return tasks


def compare(lengths=range(1, _core.MaxTrainLength + 1), *, ticks=_WHOLE_RUN, detectors=_DEFAULT_DETECTORS,
            scenario=None, sweep=None, client=None, min_gap_m=None, min_time_gap_s=None):
    """Runs each train length with seed 0, as `traincmp-cli compare` does.

    Args:
        lengths: train lengths 1 to 10, each once (--lengths): any iterable of whole numbers,
            range(3, 11) for --lengths 3:10, range(3, 11, 2) for 3:10:2, [3, 4, 8] for 3,4,8;
            the rows come in ascending order.
        ticks: ticks per run, 1 to 5000.
        detectors: the detectors' places in metres, as for run().
        scenario: a dict of scenario parameters, as for run() (--set).
        sweep: a dict of parameter -> list of values (--sweep NAME=V1,V2,...; a range works
            for whole numbers): every length is run at every point of the grid they make,
            the first parameter varying slowest, and every row names its scenario. At most
            10,000 points, each value once; a parameter is either in scenario or swept.
        client: a dask.distributed Client, or the address of a Dask scheduler
            ("tcp://HOST:8786") to connect to for this call. The grid's runs are then made by
            its cluster's workers (which need traincmp installed), in tasks of consecutive
            runs, a few tenths of a second of work each; without one, they are spread over the
            processors this process may use. The result is the same either way.
        min_gap_m, min_time_gap_s: the criterion, as --min-gap-m and --min-time-gap-s (0 to 100
            m and 0 to 60 s in steps of 0.01): a vehicle-tick closer than it is a conflict.
    Returns:
        A DataFrame equal to pandas.read_csv of `compare --csv` with the same options: one
        row per point, length and lane, columns length, lane, the parameters (with a sweep),
        then every summary metric, then the horizon and trend (ticks, vehicles_entered, ...,
        conflicted: whether the row had a conflict). A call whose rows hold a conflict warns
        once with OverlapWarning.
    Raises:
        TypeError or ValueError as run() does; RuntimeError when a run fails.
    Examples:
        >>> c = traincmp.compare([3, 10], ticks=2000, sweep={"slow_mps": [3, 4]})
        >>> c[["length", "lane", "slow_mps", "trains_started", "min_line_gap_m"]]
           length  lane  slow_mps  trains_started  min_line_gap_m
        0       3     1       3.0              35          3.1750
        1       3     2       3.0              35          2.9970
        2      10     1       3.0              10          3.2254
        3      10     2       3.0              10          2.9970
        4       3     1       4.0              35          3.1750
        5       3     2       4.0              36          3.9960
        6      10     1       4.0              10          3.2254
        7      10     2       4.0              10          3.9960
        >>> traincmp.compare([3, 10], sweep={"slow_mps": "3:4"})
        Traceback (most recent call last):
        ValueError: sweep['slow_mps'] takes single values, not '3:4'
    """
    lengths = _lengths(lengths)
    ticks = _ticks(ticks)
    detectors = _detectors(detectors)
    parameters = _scenario(scenario)
    sweeps = _sweeps(sweep)
    _set_and_swept(parameters, sweeps)
    criterion = (_criterion("min_gap_m", min_gap_m, 100), _criterion("min_time_gap_s", min_time_gap_s, 60))
    client = _client(client)
    if isinstance(client, str):
        with _connected(client) as connected:
            return compare(lengths, ticks=ticks, detectors=detectors, scenario=scenario, sweep=sweep, client=connected,
                           min_gap_m=min_gap_m, min_time_gap_s=min_time_gap_s)
    columns = bool(sweeps)
    if client is None:
        return _warned(_table(_compare_csv(lengths, ticks, detectors, parameters, sweeps, 1, 1, columns, 0, criterion)),
                       "compare")
    # Each task is a shard: the shards in order are the whole, header aside.
    runs = _core.compare_runs(lengths, parameters, sweeps)
    shards = _task_count(runs, ticks, _threads(client))
    futures = client.map(_compare_shard, range(1, shards + 1), lengths=lengths, ticks=ticks, detectors=detectors,
                         scenario=parameters, sweeps=sweeps, shards=shards, columns=columns, criterion=criterion)
    return _warned(_table(_joined(client.gather(futures))), "compare")


def _spacings(spacings, least, most, longest, grid):
    """The spacings a capacity study scans, ascending, as `spacings` gives them: a tuple (A, B)
    for A to B (--spacings A:B), any other iterable of whole numbers (a range, a list, an array)
    for those spacings (--spacings A:B:STEP or N1,N2,...); at least two, each once, in
    least..most, the spacings runs with trains of `longest` can have (in every point of a grid)."""
    where = " in every scenario of the grid" if grid else ""
    must = (f"(A, B) for the spacings A to B, or a range or list of at least two spacings, each once, from "
            f"{least} to {most} (those a run with trains of {longest} can have{where})")
    # A pair of whole numbers has always meant the range between them; as two spacings it would
    # scan other spacings without a word.
    if isinstance(spacings, tuple) and len(spacings) == 2:
        first, last = _whole_pair("spacings", spacings, least, most, must, operator.lt)
        return list(range(first, last + 1))
    if not _is_list(spacings):
        raise TypeError(f"spacings takes {must}, not {_shown(spacings)}")
    checked = []
    for x in spacings:
        n = _whole_in(x, least, most)
        if n is None or n in checked:
            raise _refused(x, f"spacings takes {must}, not {_shown(spacings)}")
        checked.append(n)
    if len(checked) < 2:
        raise ValueError(f"spacings takes {must}, not {_shown(spacings)}")
    return sorted(checked)


def _capacity_csv(lengths, spacings, scenario=(), sweeps=(), shard=1, shards=1, grid=False, workers=0,
                  ticks=_WHOLE_RUN, criterion=("", "")):
    """`capacity --csv` of some lengths at some spacings (part `shard` of `shards` of the grid's
    points and lengths), run in this process and `workers` children as for compare."""
    return _core.capacity(lengths, spacings, list(scenario), list(sweeps), shard, shards, grid, workers, ticks,
                          *criterion)


def _capacity_shard(shard, lengths, spacings, scenario, sweeps, shards, grid, ticks=_WHOLE_RUN, criterion=("", "")):
    """Part `shard` of a capacity study split into `shards`: what one task of a cluster runs."""
    return _capacity_csv(lengths, spacings, scenario, sweeps, shard, shards, grid, _task_workers(), ticks, criterion)


def capacity(lengths=range(1, _core.MaxTrainLength + 1), *, spacings=None, scenario=None, sweep=None, client=None,
             ticks=_WHOLE_RUN, min_gap_m=None, min_time_gap_s=None):
    """Each rule's capacity at each train length, as `traincmp-cli capacity` finds it.

    The capacity is the smallest queue spacing (the largest inflow) from which a rule forms
    trains through a whole run without a vehicle passing the one ahead; every spacing of the
    range is run (overlaps need not come and go monotonically).

    Args:
        lengths: train lengths 1 to 10, each once, as for compare(): any iterable of whole
            numbers (range(3, 11) for --lengths 3:10, range(3, 11, 2) for 3:10:2, [3, 4, 8]
            for 3,4,8).
        spacings: the spacings in pixels to scan, at least two, each once: any iterable of whole
            numbers (range(12, 21) for --spacings 12:20, range(12, 21, 4) for 12:20:4,
            [12, 16] for 12,16), except a tuple of two, (A, B), which is the spacings A to B
            (--spacings A:B), as it always has been: (12, 16) scans 12, 13, ..., 16. None for
            the companion's default, from the least a run with the longest train can have (in
            every point of the sweep) up to 30 (up to the most it can have, when a small fleet
            raises the least above 30).
        scenario: a dict of the other scenario parameters, as for run() (--set); not
            spacing_px, which is scanned.
        sweep: a dict of parameter -> list of values, as for compare() (--sweep), spacing_px
            aside: the capacities at every point of the grid, every row naming its scenario.
        client: a dask.distributed Client, or the address of a Dask scheduler, as for
            compare(): each point and length is then scanned by one of its cluster's workers;
            without one, the runs are spread over this machine's processors. The result is the
            same either way.
        ticks: ticks per run, 1 to 5000 (--ticks): the horizon within which a spacing must run
            free of conflict.
        min_gap_m, min_time_gap_s: the criterion, as for compare(): the capacity is then the
            densest conflict-free spacing, and the overlap_* columns are conflict_*.
    Returns:
        A DataFrame equal to pandas.read_csv of `capacity --csv`: one row per point, length and
        lane, columns length, lane, the parameters but spacing_px (with a sweep, or a scenario
        that is not the default), capacity_px, inflow_veh_h, limited_by ("overlap" or
        "scan_edge"), overlap_px, overlap_inflow_veh_h, overlap_tick, overlap_vehicle,
        overlap_m, overlap_vehicle_ticks (empty where there is none).
    Raises:
        TypeError or ValueError as run() does; ValueError for a spacing_px in scenario or sweep.
    Examples:
        >>> traincmp.capacity([9, 10], spacings=(13, 16))[["length", "lane", "capacity_px", "inflow_veh_h"]]
           length  lane  capacity_px  inflow_veh_h
        0       9     1           13        4980.6
        1       9     2           15        4316.5
        2      10     1           13        4980.6
        3      10     2           16        4046.8
        >>> k = traincmp.capacity([3], spacings=range(11, 17, 2))    # 11, 13 and 15 px
        >>> k[["length", "lane", "capacity_px", "inflow_veh_h", "limited_by"]]
           length  lane  capacity_px  inflow_veh_h limited_by
        0       3     1           13        4980.6    overlap
        1       3     2           11        5886.2  scan_edge
        >>> traincmp.capacity([10], spacings=(3, 20))
        Traceback (most recent call last):
        ValueError: spacings takes (A, B) for the spacings A to B, or a range or list of at least two spacings, each once, from 6 to 53 (those a run with trains of 10 can have), not (3, 20)
    """
    lengths = _lengths(lengths)
    parameters = _scenario(scenario)
    sweeps = _sweeps(sweep)
    # The spacing is what is scanned: a value of it would be ignored, so it is refused.
    given = [("scenario", name) for name, _ in parameters] + [("sweep", text.split("=", 1)[0]) for text in sweeps]
    for argument, name in given:
        if name == "spacing_px":
            raise ValueError(f"{argument}['spacing_px']: capacity scans the spacing (give spacings=(A, B) instead)")
    _set_and_swept(parameters, sweeps)
    ticks = _ticks(ticks)
    criterion = (_criterion("min_gap_m", min_gap_m, 100), _criterion("min_time_gap_s", min_time_gap_s, 60))
    least, most, top = _core.capacity_spacings(lengths, parameters, sweeps, ticks)
    if least > most:
        raise ValueError(f"no spacing_px fits a whole run with trains of {max(lengths)} in every point of the sweep")
    scanned = list(range(least, top + 1))
    if spacings is not None:
        scanned = _spacings(spacings, least, most, max(lengths), bool(sweeps))
    client = _client(client)
    if isinstance(client, str):
        with _connected(client) as connected:
            return capacity(lengths, spacings=scanned, scenario=scenario, sweep=sweep, client=connected, ticks=ticks,
                            min_gap_m=min_gap_m, min_time_gap_s=min_time_gap_s)
    grid = bool(sweeps)
    if client is None:
        return _warned(_table(_capacity_csv(lengths, scanned, parameters, sweeps, 1, 1, grid, 0, ticks, criterion)),
                       "capacity")
    # Each point and length is a shard of its own: the shards in order are the whole.
    cells = _core.capacity_cells(lengths, parameters, sweeps)
    futures = client.map(_capacity_shard, range(1, cells + 1), lengths=lengths, spacings=scanned,
                         scenario=parameters, sweeps=sweeps, shards=cells, grid=grid, ticks=ticks, criterion=criterion)
    return _warned(_table(_joined(client.gather(futures))), "capacity")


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
    """The speed-profile tables as a dict of numpy arrays; see Profiles for what it holds.

    Examples:
        >>> tables = traincmp.profiles()
        >>> tables["GapProfile"].shape, tables.checksums["GapProfile"]
        ((301, 5001), '0xacef534963c74c75')
    """
    tables, lines = _core.profiles()
    return Profiles(tables, dict(line.split(" ") for line in lines))
