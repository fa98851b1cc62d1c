"""The energy measure against its definition: the model integrated here from `run --trace
--every 1` (positions, states) agrees with the companion's summary and trace columns; a vehicle
cruising alone costs the closed form; a vehicle accelerating without drag or rolling loss draws
its kinetic energy / drive_eff, within the error of integrating at the end of each tick. Run by
ctest with Debian's python3 and pandas, TRAINCMP_CLI naming the companion."""
import io
import json
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import numpy as np
import pandas as pd

CLI = os.environ["TRAINCMP_CLI"]
METRES_PER_PIXEL, DT, G = 0.444, 0.0556, 9.81
STATES = ("forming", "accelerating", "cruising", "braking", "splitting")
DEFAULTS = {"mass_kg": 1000.0, "drag_area_m2": 0.8, "rolling_coeff": 0.01, "air_density": 1.225, "drive_eff": 0.85,
            "regen_eff": 0.6, "drafting": 1,
            "drafting_ahead": [[0.5, 0.45], [1.85, 0.38], [3.7, 0.3], [7.4, 0.15], [18.5, 0.05], [37.0, 0.0]],
            "drafting_behind": [[0.5, 0.25], [1.85, 0.14], [3.7, 0.05], [5.5, 0.0]]}


def companion(*arguments, cwd=None):
    done = subprocess.run([CLI, *map(str, arguments)], capture_output=True, text=True, cwd=cwd)
    assert done.returncode == 0, done.stderr
    return done.stdout


def share(table, gap):
    """A drafting table's share at each gap: linear between points, the first share below the
    first point, 0 beyond the last; NaN (no such gap) gives 0."""
    out = np.zeros(len(gap))
    if not table:
        return out
    gaps = np.array([p[0] for p in table], dtype=float)
    shares = np.array([p[1] for p in table], dtype=float)
    known = ~np.isnan(gap)
    g = gap[known]
    out[known] = np.where(g < gaps[0], shares[0], np.where(g > gaps[-1], 0.0, np.interp(g, gaps, shares)))
    return out


def integrate(trace, model):
    """The model over a trace of every tick and vehicle: per lane the sums of the energy with
    and without drafting (J), the distance (m) and the energy by state, and the trace with each
    row's power (W), energy (J) and whether the vehicle is on the track."""
    lanes = sorted(trace["lane"].unique())
    ticks, vehicles = trace["tick"].nunique(), trace["vehicle"].nunique()
    shape = (ticks, len(lanes), vehicles)  # the trace's order: tick, lane, vehicle
    assert len(trace) == ticks * len(lanes) * vehicles and trace["tick"].iloc[0] == 1
    pos = trace["pos_px"].to_numpy(float).reshape(shape)
    move = np.diff(pos, axis=0, prepend=np.nan)
    speed = move * METRES_PER_PIXEL / DT
    accel = np.nan_to_num(np.diff(speed, axis=0, prepend=np.nan) / DT)  # 0 in the first tick
    on = (pos * METRES_PER_PIXEL >= 0) & (pos * METRES_PER_PIXEL < 5000)
    nan = np.full(shape[:2] + (1,), np.nan)
    gap_ahead = np.concatenate([nan, (pos[:, :, :-1] - pos[:, :, 1:]) * METRES_PER_PIXEL], axis=2)
    behind_on = np.concatenate([on[:, :, 1:], np.zeros(shape[:2] + (1,), bool)], axis=2)
    gap_behind = np.where(behind_on, np.concatenate([(pos[:, :, :-1] - pos[:, :, 1:]) * METRES_PER_PIXEL, nan],
                                                    axis=2), np.nan)
    r = (share(model["drafting_ahead"], gap_ahead.ravel()) + share(model["drafting_behind"], gap_behind.ravel()))
    r = r.reshape(shape) if model["drafting"] else np.zeros(shape)

    def energy(r):
        m = model["mass_kg"]
        force = m * accel + m * G * model["rolling_coeff"] + \
            0.5 * model["air_density"] * model["drag_area_m2"] * (1 - r) * speed * speed
        power = force * speed
        return power, np.where(power >= 0, power * DT / model["drive_eff"], power * DT * model["regen_eff"])

    power, e = energy(r)
    alone = energy(np.zeros(shape))[1]
    e, alone, metres = np.where(on, e, 0.0), np.where(on, alone, 0.0), np.where(on, speed * DT, 0.0)
    state = trace["state"].to_numpy().reshape(shape)
    sums = {lane: {"energy": e[:, k].sum(), "alone": alone[:, k].sum(), "metres": metres[:, k].sum(),
                   "by_state": {s: e[:, k][state[:, k] == s].sum() for s in STATES}}
            for k, lane in enumerate(lanes)}
    rows = trace.assign(on=on.ravel(), power=power.ravel(), e=e.ravel())
    return rows, sums


def trace_of(arguments, folder):
    companion("run", *arguments, "--trace", "t.csv", "--every", 1, cwd=folder)
    return pd.read_csv(Path(folder) / "t.csv")


class TestAgainstTheTrace(unittest.TestCase):
    """The companion's energy figures are the model integrated from its own trace."""

    def assertClose(self, actual, expected, rel=1e-9, scale=None, what=""):
        bound = rel * abs(scale if scale is not None else expected)
        self.assertLessEqual(abs(actual - expected), bound, f"{what}: {actual!r} against {expected!r}")

    def test_summary_and_trace_are_the_model_of_the_trace(self):
        tables = "drafting_ahead = [[1, 0.5], [3, 0.2], [12, 0.1]]\ndrafting_behind = [[2.5, 0.3]]\n"
        cases = [
            # A fleet that still queues at the last tick: ticks < spacing x (vehicles + 1 - length).
            ("trains of 4", ["--length", 4, "--seed", 1, "--set", "vehicles=70", "--ticks", 1200], {}, ""),
            # Long enough for trains to brake and split at the end of the track.
            ("trains of 10, lane 2 changed", ["--length", 10, "--seed", 2, "--set", "vehicles=190", "--ticks", 3200,
                                              "--set-length2", "1500:3"], {}, ""),
            ("no drafting, other vehicle", ["--length", 6, "--seed", 3, "--set", "vehicles=70", "--ticks", 1150,
                                            "--set", "drafting=0", "--set", "mass_kg=650.5", "--set",
                                            "regen_eff=0.9", "--set", "drive_eff=0.7"],
             {"drafting": 0, "mass_kg": 650.5, "regen_eff": 0.9, "drive_eff": 0.7}, ""),
            ("tables from a file", ["--length", 5, "--seed", 4, "--set", "vehicles=105", "--ticks", 1200, "--set",
                                    "spacing_px=12", "--set", "air_density=1.1", "--set", "rolling_coeff=0.002"],
             {"air_density": 1.1, "rolling_coeff": 0.002, "drafting_ahead": [[1, 0.5], [3, 0.2], [12, 0.1]],
              "drafting_behind": [[2.5, 0.3]]}, tables),
        ]
        for name, arguments, changes, file in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                model = dict(DEFAULTS, **changes)
                if file:
                    (Path(folder) / "s.toml").write_text(file)
                    arguments = arguments + ["--scenario", "s.toml"]
                summary = json.loads(companion("run", *arguments, "--json", cwd=folder))
                trace = trace_of(arguments, folder)
                rows, sums = integrate(trace, model)
                for lane, s in sums.items():
                    got = summary[f"lane{lane}"]
                    km = s["metres"] / 1000
                    self.assertGreater(km, 10)
                    total = s["energy"] / 3600 / km
                    self.assertClose(got["energy_wh_per_vehicle_km"], total, what=f"lane {lane}")
                    self.assertClose(got["energy_no_drafting_wh_per_vehicle_km"], s["alone"] / 3600 / km,
                                     what=f"lane {lane} without drafting")
                    self.assertClose(got["energy_saved_share"], 1 - s["energy"] / s["alone"], scale=1,
                                     what=f"lane {lane} share saved")
                    if not model["drafting"]:
                        self.assertEqual(got["energy_saved_share"], 0)
                    else:
                        self.assertGreater(got["energy_saved_share"], 0.05)
                    if "3200" in map(str, arguments):
                        self.assertLess(got["energy_by_state_wh_per_vehicle_km"]["braking"], 0)  # regenerated
                    for state in STATES:
                        self.assertClose(got["energy_by_state_wh_per_vehicle_km"][state],
                                         s["by_state"][state] / 3600 / km, scale=total, what=f"lane {lane} {state}")
                # Each row's power and the vehicle's energy so far, to the places the trace prints.
                on = rows["on"].to_numpy()
                printed = rows["power_kw"].to_numpy(float)
                self.assertTrue(np.isnan(printed[~on]).all())
                np.testing.assert_allclose(printed[on], rows["power"].to_numpy()[on] / 1000, rtol=1e-9, atol=1e-6)
                so_far = rows.groupby(["lane", "vehicle"])["e"].cumsum()
                np.testing.assert_allclose(rows["energy_kj"], so_far / 1000, rtol=1e-9, atol=1e-6)


# Trains of one, 1000 px (444 m) apart: far beyond the drafting tables, each vehicle meets the
# air alone. The first enters at tick 1000 and runs the whole track within the run.
ALONE = ["--length", 1, "--seed", 1, "--set", "vehicles=5", "--set", "spacing_px=1000", "--ticks", 4999, "--lane", 1]


class TestClosedForms(unittest.TestCase):
    """A single vehicle against what physics says of it."""

    def test_cruising_alone_costs_the_closed_form(self):
        # One vehicle, nothing ahead or behind: at the line speed (5.25 px a tick, 41.92 m/s) it
        # meets the whole drag; over the ticks it cruises without a change of speed, the energy
        # is (m g c_r + 1/2 rho CdA v^2) x distance / drive_eff.
        with tempfile.TemporaryDirectory() as folder:
            trace = trace_of(ALONE + ["--set", "mass_kg=1200", "--set", "drag_area_m2=1.1"], folder)
            steady = trace[(trace["state"] == "cruising") & (trace["accel_mps2"] == 0) & (trace["vehicle"] == 1)]
            first, last = steady.iloc[0], steady.iloc[-1]
            self.assertGreater(len(steady), 1000)
            self.assertEqual(last["tick"] - first["tick"] + 1, len(steady))
            v = 5.25 * METRES_PER_PIXEL / DT
            metres = (last["pos_px"] - first["pos_px"]) * METRES_PER_PIXEL
            self.assertAlmostEqual(metres, (len(steady) - 1) * v * DT, places=6)
            expected = (1200 * G * 0.01 + 0.5 * 1.225 * 1.1 * v * v) * metres / 0.85 / 1000
            self.assertAlmostEqual(last["energy_kj"] - first["energy_kj"], expected, delta=3e-6)
            self.assertGreater(expected, 1000)

    def test_accelerating_without_losses_draws_its_kinetic_energy(self):
        # Without drag or rolling loss the tractive energy is m a v dt / drive_eff a tick, with v
        # the speed at the end of the tick and a the change of speed over the tick. Summed from
        # speed v0 to v1 that is (1/2 m (v1^2 - v0^2) + 1/2 m sum(dv^2)) / drive_eff: the
        # integration's error, beyond the kinetic energy, is 1/2 m sum(dv^2) / drive_eff, at
        # most 1/2 m max(dv) (v1 - v0) / drive_eff for a speed that only rises.
        m, eff = 800.0, 0.9
        with tempfile.TemporaryDirectory() as folder:
            trace = trace_of(ALONE + ["--set", "mass_kg=800", "--set", "drag_area_m2=0", "--set", "rolling_coeff=0",
                                      "--set", "drive_eff=0.9"], folder)
            t = trace[trace["vehicle"] == 1].reset_index(drop=True)
            speed = t["pos_px"].diff().to_numpy() * METRES_PER_PIXEL / DT
            # From the tick before its first rise of speed to the last tick of the rise: the rise
            # table ends a little above the line speed (42.18 m/s), which the next tick settles to.
            rises = np.nan_to_num(np.diff(speed)) > 0
            start = np.flatnonzero(rises)[0]
            end = start + np.flatnonzero(~rises[start:])[0]
            v0, v1 = speed[start], speed[end]
            self.assertAlmostEqual(v0, 1 * METRES_PER_PIXEL / DT, places=9)  # 8 m/s nominal
            self.assertAlmostEqual(v1, 42, delta=0.3)  # 42 m/s nominal
            self.assertTrue((t.loc[start:end, "pos_px"] * METRES_PER_PIXEL >= 0).all())
            self.assertTrue((np.diff(speed[start:end + 1]) >= 0).all())
            drawn = (t.loc[end, "energy_kj"] - t.loc[start, "energy_kj"]) * 1000
            kinetic = 0.5 * m * (v1 * v1 - v0 * v0) / eff
            dv = np.diff(speed[start:end + 1])
            error = 0.5 * m * (dv * dv).sum() / eff
            self.assertLessEqual(error, 0.5 * m * dv.max() * (v1 - v0) / eff)
            self.assertAlmostEqual(drawn, kinetic + error, delta=2e-3)
            self.assertLess(error, 0.01 * kinetic)


if __name__ == "__main__":
    unittest.main(verbosity=2)
