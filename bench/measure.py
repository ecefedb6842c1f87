# SPDX-License-Identifier: MIT
"""Side-by-side measurement: commands run alternately, round by round, and each comparison is
the median of the per-round ratios, which holds on a shared, noisy machine."""

import json
import statistics
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Callable


class Unavailable(Exception):
    """A program is not built, or a run did not give what the measurement needs."""


@dataclass
class Comparison:
    ours: float  # median of our per-round values
    peers: list[float]  # median of each peer's per-round values
    ratios: list[float]  # median over rounds of ours / peer, one per peer


def compare(measure_round: Callable[[int, int], float], commands: int, rounds: int) -> Comparison:
    """Runs `measure_round(command, round)` for every command in every round, starting each
    round one command further along so that no command always runs first. Command 0 is ours."""
    values: list[list[float]] = [[] for _ in range(commands)]
    for r in range(rounds):
        for k in range(commands):
            command = (r + k) % commands
            values[command].append(measure_round(command, r))
    ratios = [statistics.median(o / p for o, p in zip(values[0], peer) if p > 0)
              for peer in values[1:]]
    return Comparison(statistics.median(values[0]),
                      [statistics.median(peer) for peer in values[1:]], ratios)


def hyperfine_rounds(commands: list[list[str]], rounds: int, runs: int) -> Comparison:
    """Wall time in ms, through hyperfine without a shell: one hyperfine call per round, the
    command order rotated each round, each command's median of `runs` as its round value."""
    with tempfile.TemporaryDirectory() as tmp:
        export = Path(tmp) / "round.json"

        def one_round(command: int, _round: int) -> float:
            done = subprocess.run(
                ["hyperfine", "--shell=none", "--style=none", "--ignore-failure",
                 f"--runs={runs}", "--warmup=1" if runs > 1 else "--warmup=0",
                 f"--export-json={export}", " ".join(_quote(a) for a in commands[command])],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                raise Unavailable(f"hyperfine: {done.stderr.strip()[:80]}")
            result = json.loads(export.read_text())["results"][0]
            return result["median"] * 1000

        return compare(one_round, len(commands), rounds)


def _quote(arg: str) -> str:
    # hyperfine splits a shell-less command line itself, on blanks, honouring quotes.
    return f"'{arg}'" if any(c in arg for c in " \"") else arg


def ptytime(harness: Path, argv: list[str], options: list[str], env: dict | None = None,
            timeout: float = 120) -> dict:
    """One harness run; its JSON, or {"error": ...} when the run failed."""
    try:
        done = subprocess.run([str(harness), *options, "--", *argv], capture_output=True,
                              text=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return {"error": f"ptytime still running after {timeout:.0f} s"}
    try:
        return json.loads(done.stdout.strip().splitlines()[-1])
    except (IndexError, json.JSONDecodeError):
        return {"error": (done.stderr.strip() or f"ptytime exited {done.returncode}")[:80]}
