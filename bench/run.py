#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""`make bench`: makes the inputs, measures scrivel, tinct-scrivel and tinct against the tools
users would pick instead, side by side, and prints one table (Markdown).

    bench/run.py --build BUILD_DIR [--work DIR] [--table FILE] [--only SECTION,...]
"""

import argparse
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass
from datetime import datetime, timezone
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import inputs  # noqa: E402
from inputs import MIB  # noqa: E402
from measure import Unavailable, compare, hyperfine_rounds, ptytime  # noqa: E402

REPO = Path(__file__).resolve().parent.parent
PYGMENTIZE = "/usr/bin/pygmentize"  # Debian's, not whatever a Python version manager shims in

# The highlighters tinct is measured against, as a user would run them for a 256-colour terminal.
PEERS = [
    ("kate-syntax-highlighter", lambda f: ["kate-syntax-highlighter", "-f", "ansi256Colors", f]),
    ("highlight", lambda f: ["highlight", "-O", "xterm256", f]),
    ("source-highlight", lambda f: ["source-highlight", "-f", "esc", "-i", f, "-o", "STDOUT"]),
    ("pygmentize", lambda f: [PYGMENTIZE, "-f", "terminal256", f]),
    ("chroma-v2", lambda f: ["chroma-v2", "-f", "terminal256", f]),
]


@dataclass
class Row:
    what: str
    input: str
    ours: str
    peer: str
    ratio: str  # ours / peer: below 1 we are faster (or smaller)
    note: str = ""


@dataclass
class Context:
    bin: Path
    work: Path
    sources: list
    coloured: list
    blank: inputs.Input
    nested: list  # inputs where chunks seldom meet, for the --jobs rows
    env: dict
    baseline: Path | None = None  # another build to set tinct against (--baseline)

    def ours(self, name: str) -> str:
        path = self.bin / name
        if not path.exists():
            raise Unavailable(f"{name} not built")
        return str(path)


def ms(value: float) -> str:
    return f"{value:.3f} ms" if value < 1 else f"{value:.1f} ms" if value < 100 else f"{value:.0f} ms"


def mib(kib: float) -> str:
    return f"{kib / 1024:.1f} MB"


def ratio(value: float) -> str:
    return f"{value:.2f}"


def rows_for(what: str, input_name: str, build):
    """The rows `build` returns, or one row saying why they could not be had."""
    try:
        return build()
    except Unavailable as why:
        return [Row(what, input_name, f"*{why}*", "", "")]


def harness(ctx: Context, argv: list[str], options: list[str], field: str, env=None,
            label: str = "") -> dict:
    result = ptytime(ctx.bin / "ptytime", argv, options, env or ctx.env)
    program = label or Path(argv[0]).name
    if "error" in result:
        raise Unavailable(f"{program}: {result['error']}")
    if field not in result:
        raise Unavailable(f"{program}: no {field}")
    return result


# 1. Highlighter throughput --------------------------------------------------------------------

def tinct_argv(ctx: Context, path, width=100, cache=False) -> list[str]:
    # Highlighting is measured from scratch unless a row says otherwise; the cache has its rows.
    return [ctx.ours("tinct"), "--style=full", "--force-colorization", "--wrap=character",
            f"--terminal-width={width}", *([] if cache else ["--no-cache"]), str(path)]


def throughput(ctx: Context) -> list[Row]:
    rows = []
    for source in ctx.sources:
        # Fewer rounds on the big inputs, where the slowest peers take seconds per run.
        rounds, runs = (10, 5) if source.size < 100_000 else (5, 2) if source.size < 4_000_000 else (3, 1)

        def build(source=source, rounds=rounds, runs=runs):
            commands = [tinct_argv(ctx, source.path)] + [peer(str(source.path)) for _, peer in PEERS]
            result = hyperfine_rounds(commands, rounds, runs)
            return [Row("tinct throughput" if source.size else "tinct start-up", source.name,
                        f"tinct {ms(result.ours)}", f"{name} {ms(peer)}", ratio(r),
                        f"{rounds}x{runs} runs")
                    for (name, _), peer, r in zip(PEERS, result.peers, result.ratios)]

        rows += rows_for("tinct throughput", source.name, build)
    return rows


# 2. Time to first paint -----------------------------------------------------------------------

def pipeline(highlighter: list[str]) -> list[str]:
    return ["sh", "-c", f"{shlex.join(highlighter)} | less -R"]


def paint_rounds(ctx: Context, commands: list[list[str]], rounds: int, options=()):
    def one(command: int, _round: int) -> float:
        return harness(ctx, commands[command], list(options), "first_paint_ms")["first_paint_ms"]
    return compare(one, len(commands), rounds)


def first_paint(ctx: Context) -> list[Row]:
    rows = []
    peers = [("highlight | less -R", PEERS[1][1]), ("kate-syntax-highlighter | less -R", PEERS[0][1])]
    for source in ctx.sources[1:3]:
        def build(source=source):
            ctx.ours("tinct")
            commands = [[ctx.ours("tinct-scrivel"), str(source.path)]]
            commands += [pipeline(peer(str(source.path))) for _, peer in peers]
            result = paint_rounds(ctx, commands, 10)
            return [Row("first paint 24x80", source.name, f"tinct-scrivel {ms(result.ours)}",
                        f"{name} {ms(peer)}", ratio(r))
                    for (name, _), peer, r in zip(peers, result.peers, result.ratios)]
        rows += rows_for("first paint 24x80", source.name, build)
    for text in ctx.coloured:
        def build(text=text):
            commands = [[ctx.ours("scrivel-page"), str(text.path)], ["less", "-R", str(text.path)]]
            result = paint_rounds(ctx, commands, 10)
            return [Row("first paint 24x80, pager alone", text.name,
                        f"scrivel-page {ms(result.ours)}", f"less -R {ms(result.peers[0])}",
                        ratio(result.ratios[0]), "scrivel-page reads the whole file first")]
        rows += rows_for("first paint 24x80, pager alone", text.name, build)
    return rows


# 3. Key to paint, and the viewer's re-layout --------------------------------------------------

KEYS = [("Down", "\\e[B"), ("PageDown", "\\e[6~")]


def key_to_paint(ctx: Context) -> list[Row]:
    # The floor under every key figure: one byte through the pty to a raw-mode echo and back.
    echo = ["sh", "-c", "stty raw -echo && echo && exec dd bs=1 count=101 status=none"]
    trips = [statistics.median(harness(ctx, echo, ["--any-output", "--key=x", "--count=100"],
                                       "events_ms")["events_ms"]) for _ in range(5)]
    rows = [Row("pty round trip", "1 byte", "", f"dd echo {ms(statistics.median(trips))}", "",
                "median of 100 bytes, 5 runs")]
    for text in ctx.coloured:
        for key, sequence in KEYS:
            def build(text=text, sequence=sequence, key=key):
                commands = [[ctx.ours("scrivel-page"), str(text.path)], ["less", "-R", str(text.path)]]

                def one(command: int, _round: int) -> float:
                    result = harness(ctx, commands[command], [f"--key={sequence}", "--count=100"],
                                     "events_ms")
                    return statistics.median(result["events_ms"])

                result = compare(one, 2, 5)
                return [Row(f"key to paint: {key}", text.name, f"scrivel-page {ms(result.ours)}",
                            f"less -R {ms(result.peers[0])}", ratio(result.ratios[0]),
                            "median of 100 keys, 5 rounds")]
            rows += rows_for(f"key to paint: {key}", text.name, build)
    source = ctx.sources[2]

    def viewer_build():
        ctx.ours("tinct")
        commands = [[ctx.ours("tinct-scrivel"), str(source.path)],
                    pipeline(PEERS[0][1](str(source.path)))]

        def one(command: int, _round: int) -> float:
            result = harness(ctx, commands[command], ["--key=\\e[B", "--count=100"], "events_ms")
            return statistics.median(result["events_ms"])

        result = compare(one, 2, 5)
        return [Row("key to paint: Down, viewer", source.name, f"tinct-scrivel {ms(result.ours)}",
                    f"kate-syntax-highlighter | less -R {ms(result.peers[0])}",
                    ratio(result.ratios[0]), "median of 100 keys, 5 rounds")]
    rows += rows_for("key to paint: Down, viewer", source.name, viewer_build)
    return rows


def relayout(ctx: Context) -> list[Row]:
    rows = []
    events = [("n", ["--key=n", "--count=4"]), ("w", ["--key=w", "--count=4"]),
              ("resize", ["--resize=100x24", "--count=4"])]
    for source in ctx.sources[1:]:
        for event, options in events:
            def build(source=source, event=event, options=options):
                ctx.ours("tinct")
                commands = [[ctx.ours("tinct-scrivel"), str(source.path)],
                            pipeline(PEERS[0][1](str(source.path)))]

                def one(command: int, _round: int) -> float:
                    if command == 1:
                        return harness(ctx, commands[1], [], "first_paint_ms")["first_paint_ms"]
                    result = harness(ctx, commands[0], options + ["--event-quiet=50"], "events_ms")
                    return statistics.median(result["events_ms"])

                result = compare(one, 2, 3)
                return [Row(f"viewer re-layout after {event}", source.name,
                            f"tinct-scrivel {ms(result.ours)}",
                            f"new kate-syntax-highlighter | less -R {ms(result.peers[0])}",
                            ratio(result.ratios[0]), "peer: a fresh pipeline's first paint")]
            rows += rows_for(f"viewer re-layout after {event}", source.name, build)
    return rows


# 3b. Search ---------------------------------------------------------------------------------

ABSENT = "zqxjv"


# The length of the pattern pasted into the search prompt.
PASTE = 10_000


def search(ctx: Context) -> list[Row]:
    rows = []
    text = ctx.coloured[1]

    def absent_build():
        # Enter after the typed pattern, to the paint that says it is not there. Enter after it,
        # then q, ends both (less asks for RETURN after its message).
        commands = [[ctx.ours("scrivel-page"), "--search", str(text.path)],
                    ["less", "-R", str(text.path)]]
        options = [f"--before=/{ABSENT}", "--key=\\r", "--count=1", "--until=not found",
                   "--quit=\\rq"]

        def one(command: int, _round: int) -> float:
            return harness(ctx, commands[command], options, "events_ms")["events_ms"][0]

        result = compare(one, 2, 5)
        return [Row("search, absent pattern: Enter to its message", text.name,
                    f"scrivel-page {ms(result.ours)}", f"less -R {ms(result.peers[0])}",
                    ratio(result.ratios[0]), "one search a run, 5 rounds")]
    rows += rows_for("search, absent pattern: Enter to its message", text.name, absent_build)

    many = inputs.make_many(ctx.work / "inputs")

    def marked_build():
        # The same pager and keys, with every row of the screen a match and without a pattern.
        argv = [ctx.ours("scrivel-page"), "--search", str(many.path)]
        options = [["--setup=/ab\\r", "--key=\\e[B", "--count=100"], ["--key=\\e[B", "--count=100"]]

        def one(command: int, _round: int) -> float:
            return statistics.median(harness(ctx, argv, options[command], "events_ms")["events_ms"])

        result = compare(one, 2, 5)
        return [Row("key to paint: Down, matches on every row", many.name,
                    f"with matches {ms(result.ours)}", f"without {ms(result.peers[0])}",
                    ratio(result.ratios[0]), "median of 100 keys, 5 rounds")]
    rows += rows_for("key to paint: Down, matches on every row", many.name, marked_build)

    def paste_build():
        # The prompt is opened untimed; the paste goes in as one write, and it is shown once the
        # prompt row holds its last characters just before the cursor cell.
        argv = [ctx.ours("scrivel-page"), "--search", str(ctx.coloured[0].path)]
        paste = "x" * (PASTE - 10) + "0123456789"
        options = ["--before=/", f"--key={paste}", "--count=1", "--until=0123456789\\e[7m",
                   "--quit=\\x03q"]
        times = [harness(ctx, argv, options, "events_ms")["events_ms"][0] for _ in range(5)]
        return [Row(f"search prompt: a {PASTE:,}-character paste shown", ctx.coloured[0].name,
                    f"scrivel-page {ms(statistics.median(times))}", "", "",
                    "median of 5 runs; target 50 ms")]
    rows += rows_for("search prompt: a paste shown", ctx.coloured[0].name, paste_build)
    return rows


# 4. write(2) calls per redraw -----------------------------------------------------------------

def writes(ctx: Context, argv: list[str], options: list[str]) -> int:
    log = ctx.work / "strace.log"
    harness(ctx, ["strace", "-qq", "-e", "trace=write", "-o", str(log), *argv],
            options + ["--event-quiet=40", "--quiet=200"], "exit", label=Path(argv[0]).name)
    return sum(1 for line in log.read_text().splitlines() if line.startswith("write("))


def system_calls(ctx: Context) -> list[Row]:
    rows = []
    text = ctx.coloured[0]
    count = 50
    for key, sequence in KEYS:
        def build(key=key, sequence=sequence):
            per_key = []
            for argv in ([ctx.ours("scrivel-page"), str(text.path)], ["less", "-R", str(text.path)]):
                base = writes(ctx, argv, [])
                keyed = writes(ctx, argv, [f"--key={sequence}", f"--count={count}"])
                per_key.append((keyed - base) / count)
            return [Row(f"write(2) calls per {key}", text.name, f"scrivel-page {per_key[0]:g}",
                        f"less -R {per_key[1]:g}", ratio(per_key[0] / per_key[1]),
                        f"strace, {count} keys less a run without keys")]
        rows += rows_for(f"write(2) calls per {key}", text.name, build)
    return rows


# 5. Peak memory ------------------------------------------------------------------------------

def viewer_argv(ctx: Context, path) -> list[str]:
    """tinct as the viewer runs it in ptytime's 80 columns."""
    argv = tinct_argv(ctx, path, width=80)
    argv.insert(3, "--paging=never")
    return argv


def memory(ctx: Context) -> list[Row]:
    rows = []
    for source in ctx.sources[1:] + [ctx.blank]:
        def build(source=source):
            output = ctx.work / f"{source.path.name}.tinct"
            with output.open("wb") as out:
                subprocess.run(viewer_argv(ctx, source.path), stdout=out,
                               stderr=subprocess.DEVNULL, check=False)
            size_kib = output.stat().st_size / 1024
            ours = harness(ctx, [ctx.ours("tinct-scrivel"), str(source.path)], [], "peak_rss_kib")
            less = harness(ctx, ["less", "-R", str(output)], [], "peak_rss_kib")
            output.unlink()
            return [Row("peak RSS", source.name, f"tinct-scrivel {mib(ours['peak_rss_kib'])}",
                        f"less -R {mib(less['peak_rss_kib'])}",
                        ratio(ours["peak_rss_kib"] / less["peak_rss_kib"]),
                        f"tinct output {mib(size_kib)}; RSS / output "
                        f"{ours['peak_rss_kib'] / max(size_kib, 1):.2f}; "
                        f"2x output + 6 MB = {mib(2 * size_kib + 6 * 1024)}")]
        rows += rows_for("peak RSS", source.name, build)
    return rows


# 5b. The viewer's own share of first paint ----------------------------------------------------

def viewer_share(ctx: Context) -> list[Row]:
    """First paint less the wall time of the tinct run inside it, both from the same session:
    the `tinct` first on PATH is walltime, which runs the real one and logs how long it took."""
    rows = []
    wrapper_dir = ctx.work / "timed-tinct"
    wrapper_dir.mkdir(exist_ok=True)
    log = ctx.work / "tinct-wall.log"
    wrapper = wrapper_dir / "tinct"
    for source in ctx.sources[2:]:
        def build(source=source):
            wrapper.write_text(f"#!/bin/sh\nexec {shlex.quote(ctx.ours('walltime'))} "
                               f"{shlex.quote(str(log))} {shlex.quote(ctx.ours('tinct'))} \"$@\"\n")
            wrapper.chmod(0o755)
            env = dict(ctx.env, PATH=f"{wrapper_dir}:{ctx.env['PATH']}")
            paints, walls = [], []
            for _ in range(10):
                log.write_text("")
                result = harness(ctx, [ctx.ours("tinct-scrivel"), str(source.path)], [],
                                 "first_paint_ms", env)
                paints.append(result["first_paint_ms"])
                walls.append(float(log.read_text().split()[0]))  # the start-up run
            shares = [p - w for p, w in zip(paints, walls)]
            return [Row("viewer's share of first paint", source.name,
                        f"tinct-scrivel {ms(statistics.median(shares))}",
                        f"tinct {ms(statistics.median(walls))}", "",
                        f"first paint {ms(statistics.median(paints))} less the wall time of the "
                        "tinct run inside it; median of 10 runs")]
        rows += rows_for("viewer's share of first paint", source.name, build)
    return rows


# 6. Resize storm -----------------------------------------------------------------------------

def resize_storm(ctx: Context) -> list[Row]:
    rows = []
    wrapper_dir = ctx.work / "counting-tinct"
    wrapper_dir.mkdir(exist_ok=True)
    log = ctx.work / "tinct-runs.log"
    wrapper = wrapper_dir / "tinct"
    for source in ctx.sources[1:3]:
        def build(source=source):
            real = ctx.ours("tinct")
            wrapper.write_text(f"#!/bin/sh\necho run >> {shlex.quote(str(log))}\n"
                               f"exec {shlex.quote(real)} \"$@\"\n")
            wrapper.chmod(0o755)
            log.write_text("")
            env = dict(ctx.env, PATH=f"{wrapper_dir}:{ctx.env['PATH']}")
            result = harness(ctx, [ctx.ours("tinct-scrivel"), str(source.path)],
                             ["--storm=10,20", "--settle=1500"], "storm_ms", env)
            runs = len(log.read_text().splitlines()) - 1  # the first is the start-up run
            return [Row("10 resizes in 0.2 s", source.name,
                        f"{runs} tinct runs, calm after {ms(result['storm_ms'])}",
                        "less -R: 0 highlighter runs", "",
                        "resizes that come during a run are taken as one")]
        rows += rows_for("10 resizes in 0.2 s", source.name, build)
    return rows


# 7. Inputs without a useful end ---------------------------------------------------------------

def endless(ctx: Context) -> list[Row]:
    sparse = ctx.work / "sparse-4GiB.bin"
    with sparse.open("wb") as out:
        out.truncate(4 << 30)
    rows = []
    for name, path in [("/dev/zero", "/dev/zero"), ("/dev/urandom", "/dev/urandom"),
                       ("4 GiB sparse file", str(sparse))]:
        def build(path=path):
            times, peaks = [], []
            for _ in range(5):
                started = time.monotonic()
                child = subprocess.Popen(tinct_argv(ctx, path), stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                _, _, usage = os.wait4(child.pid, 0)
                times.append((time.monotonic() - started) * 1000)
                peaks.append(usage.ru_maxrss)
            return [Row("binary input", name, f"tinct {ms(statistics.median(times))}, "
                        f"{mib(max(peaks))} peak RSS", "", "",
                        "median of 5; read no further than the first 64 KiB")]
        rows += rows_for("binary input", name, build)
    sparse.unlink()
    return rows


# 8. A pipe that pours ------------------------------------------------------------------------

GIB = 1 << 30


def pouring(ctx: Context) -> list[Row]:
    """A producer faster than any reader: the log's text written again and again up to 1 GiB,
    its first screenful in the first write, into a shell's pipe to each pager. For its memory
    scrivel-stream runs the producer itself, so that the pager is the process measured."""
    log = inputs.make_log(REPO, ctx.work / "inputs")
    rows = []

    def pour() -> list[str]:
        return [ctx.ours("scrivel-pour"), str(log.path), str(GIB)]

    def commands(host: str = "scrivel-stream") -> list[list[str]]:
        return [["sh", "-c", f"{shlex.join(pour())} | {shlex.join([ctx.ours(host)])}"],
                ["sh", "-c", shlex.join(pour()) + " | less"]]

    # The host as the project's programs are linked (the library static, the system's libraries
    # shared), and the same linked whole and static, which the dynamic loader has nothing to do for.
    for host, note in (("scrivel-stream", "its first screenful at once"),
                       ("scrivel-stream-static", "the same host linked static")):
        def paint(host=host, note=note):
            result = paint_rounds(ctx, commands(host), 10)
            return [Row("first paint, a pipe pouring 1 GB", log.name, f"{host} {ms(result.ours)}",
                        f"less {ms(result.peers[0])}", ratio(result.ratios[0]), note)]
        rows += rows_for("first paint, a pipe pouring 1 GB", log.name, paint)

    def keys():
        argvs = commands()

        def one(command: int, _round: int) -> float:
            result = harness(ctx, argvs[command], ["--key=\\e[B", "--count=30"], "events_ms")
            return statistics.median(result["events_ms"])

        result = compare(one, 2, 5)
        return [Row("key to paint: Down, while 1 GB pours", log.name,
                    f"scrivel-stream {ms(result.ours)}", f"less {ms(result.peers[0])}",
                    ratio(result.ratios[0]), "median of 30 keys, 5 rounds; less reads only "
                    "what it shows, scrivel all of it")]
    rows += rows_for("key to paint: Down, while 1 GB pours", log.name, keys)

    def memory():
        # G, then the screen the end of the input brings ("(END)" in the bottom row).
        peaks, reads = [], []
        for _ in range(3):
            result = harness(ctx, [ctx.ours("scrivel-stream"), *pour()],
                             ["--key=G", "--count=1", "--until=(END)", "--timeout=120000"],
                             "peak_rss_kib")
            peaks.append(result["peak_rss_kib"])
            reads.append(result["events_ms"][0])
        kib = statistics.median(peaks)
        return [Row("peak RSS, a 1 GB pipe read whole", log.name, f"scrivel-stream {mib(kib)}",
                    f"the content {mib(GIB / 1024)}", ratio(kib * 1024 / GIB),
                    f"median of 3; read to its end {ms(statistics.median(reads))} after G")]
    rows += rows_for("peak RSS, a 1 GB pipe read whole", log.name, memory)
    return rows


def file_key_rows(ctx: Context, log, host: list[str], numbers: str, shown: str,
                  labels: dict[str, str], notes: dict[str, str]) -> list[Row]:
    """`G` with line numbers and without, an absent search Enter to its message, and the peak
    RSS after `G` and that search: `host` (its command before the file, `numbers` its option for
    line numbers, `shown` its name in the table) against less on the 1 GB log."""
    path = str(log.path)
    rows = []

    def end(with_numbers: bool):
        ours = [*host, *([numbers] if with_numbers else []), path]
        peer = ["less", "-N" if with_numbers else "-n", path]
        # With numbers the last page is the one whose gutter shows the last line's number.
        options = ["--key=G", "--count=1", "--timeout=120000"]
        if with_numbers:
            options.append("--until=10000000")

        def one(command: int, _round: int) -> float:
            return harness(ctx, [ours, peer][command], options, "events_ms")["events_ms"][0]

        result = compare(one, 2, 3 if with_numbers else 5)
        which = "numbers" if with_numbers else "plain"
        return [Row(labels[which], log.name,
                    f"{shown}{' ' + numbers if with_numbers else ''} {ms(result.ours)}",
                    f"{shlex.join(peer[:2])} {ms(result.peers[0])}", ratio(result.ratios[0]),
                    notes[which])]
    rows += rows_for(labels["numbers"], log.name, lambda: end(True))
    rows += rows_for(labels["plain"], log.name, lambda: end(False))

    def absent():
        commands = [[*host, path], ["less", path]]
        options = [f"--before=/{ABSENT}", "--key=\\r", "--count=1", "--until=not found",
                   "--quit=\\rq", "--timeout=120000"]

        def one(command: int, _round: int) -> float:
            return harness(ctx, commands[command], options, "events_ms")["events_ms"][0]

        result = compare(one, 2, 2)
        return [Row(labels["absent row"], log.name, f"{shown} {ms(result.ours)}",
                    f"less {ms(result.peers[0])}", ratio(result.ratios[0]),
                    "2 rounds; ours on every CPU")]
    rows += rows_for(labels["absent"], log.name, absent)

    def peak():
        options = ["--setup=G", f"--before=/{ABSENT}", "--key=\\r", "--count=1",
                   "--until=not found", "--quit=\\rq", "--timeout=120000"]
        ours = harness(ctx, [*host, path], options, "peak_rss_kib")
        peer = harness(ctx, ["less", path], options, "peak_rss_kib")
        return [Row(labels["peak"], log.name, f"{shown} {mib(ours['peak_rss_kib'])}",
                    f"less {mib(peer['peak_rss_kib'])}",
                    ratio(ours["peak_rss_kib"] / peer["peak_rss_kib"]), "target 64 MB")]
    rows += rows_for(labels["peak"], log.name, peak)
    return rows


# 8b. A large file paged in place ------------------------------------------------------------

def paged_file(ctx: Context) -> list[Row]:
    """The 1 GB log given to the pager as a file (scrivel-page --file), which reads only what it
    shows, counts and searches, against less on the same file."""
    log = inputs.make_big_log(ctx.work / "inputs")
    path = str(log.path)
    rows = []

    # The program as the project's programs are linked, and the same linked whole and static.
    for program, note in (("scrivel-page", "10 rounds"),
                          ("scrivel-page-static", "10 rounds; the same linked static")):
        def paint(program=program, note=note):
            result = paint_rounds(ctx, [[ctx.ours(program), "--file", path], ["less", path]], 10)
            return [Row("first paint, a file paged in place", log.name,
                        f"{program} --file {ms(result.ours)}", f"less {ms(result.peers[0])}",
                        ratio(result.ratios[0]), note)]
        rows += rows_for("first paint, a file paged in place", log.name, paint)

    rows += file_key_rows(ctx, log, [ctx.ours("scrivel-page"), "--file"], "--numbers",
                          "scrivel-page --file", {
                              "numbers": "G, line numbers shown",
                              "plain": "G, no line numbers",
                              "absent": "search, absent pattern, a file paged in place",
                              "absent row": "search, absent pattern: Enter to its message",
                              "peak": "peak RSS after G and an absent search",
                          }, {
                              "numbers": "3 rounds; ours counts on every CPU",
                              "plain": "5 rounds; the last page found from the end",
                          })
    return rows


# 8c. The pager program on a large file -------------------------------------------------------

def program_file(ctx: Context) -> list[Row]:
    """The scrivel program on the 1 GB log, which it pages in place with its content rules as
    the display form (and as what the search matches), against less on the same file."""
    log = inputs.make_big_log(ctx.work / "inputs")
    path = str(log.path)
    scrivel = ctx.ours("scrivel")
    rows = []

    def paint():
        result = paint_rounds(ctx, [[scrivel, path], ["less", path]], 10)
        return [Row("first paint, the program on a file", log.name, f"scrivel {ms(result.ours)}",
                    f"less {ms(result.peers[0])}", ratio(result.ratios[0]), "10 rounds")]
    rows += rows_for("first paint, the program on a file", log.name, paint)

    rows += file_key_rows(ctx, log, [scrivel], "-N", "scrivel", {
        "numbers": "G, the program, line numbers shown",
        "plain": "G, the program, no numbers",
        "absent": "search, absent pattern, the program on a file",
        "absent row": "search, absent pattern, the program: Enter to its message",
        "peak": "peak RSS, the program, after G and an absent search",
    }, {"numbers": "3 rounds", "plain": "5 rounds"})
    return rows


# 8d. The pager program on a pipe, and as man's pager -----------------------------------------

def program_pipe(ctx: Context) -> list[Row]:
    """The scrivel program where a pipe is its input: the `git log -p` stand-in poured up to
    1 GiB, its first paint and Down while it pours, and `man bash` with the program as MANPAGER,
    each against less in the same runs."""
    log = inputs.make_log(REPO, ctx.work / "inputs")
    scrivel = ctx.ours("scrivel")
    pour = shlex.join([ctx.ours("scrivel-pour"), str(log.path), str(GIB)])
    piped = [["sh", "-c", f"{pour} | {shlex.join([scrivel])}"], ["sh", "-c", f"{pour} | less"]]
    rows = []

    def paint():
        result = paint_rounds(ctx, piped, 10)
        return [Row("first paint, the program on a pipe pouring 1 GB", log.name,
                    f"scrivel {ms(result.ours)}", f"less {ms(result.peers[0])}",
                    ratio(result.ratios[0]), "10 rounds")]
    rows += rows_for("first paint, the program on a pipe pouring 1 GB", log.name, paint)

    def keys():
        def one(command: int, _round: int) -> float:
            result = harness(ctx, piped[command], ["--key=\\e[B", "--count=30"], "events_ms")
            return statistics.median(result["events_ms"])

        result = compare(one, 2, 5)
        return [Row("key to paint: Down, the program, while 1 GB pours", log.name,
                    f"scrivel {ms(result.ours)}", f"less {ms(result.peers[0])}",
                    ratio(result.ratios[0]), "median of 30 keys, 5 rounds")]
    rows += rows_for("key to paint: Down, the program, while 1 GB pours", log.name, keys)

    def manual():
        if shutil.which("man") is None:
            raise Unavailable("man not installed")
        pagers = [scrivel, "less"]

        def one(command: int, _round: int) -> float:
            env = dict(ctx.env, MANPAGER=pagers[command], MANWIDTH="80")
            return harness(ctx, ["man", "bash"], [], "first_paint_ms", env,
                           "man")["first_paint_ms"]

        result = compare(one, 2, 10)
        return [Row("first paint, `man bash` with the program as MANPAGER", "man bash",
                    f"scrivel {ms(result.ours)}", f"less {ms(result.peers[0])}",
                    ratio(result.ratios[0]), "10 rounds; man formats the page each time")]
    rows += rows_for("first paint, `man bash` as MANPAGER", "man bash", manual)
    return rows


# 9. tinct on every CPU -----------------------------------------------------------------------

def cpus() -> int:
    return len(os.sched_getaffinity(0))


def peak_rss_kib(argv: list[str], env: dict | None = None) -> float:
    """The peak RSS of one run of `argv`, from GNU time: the maximum that wait4(2) gives for a
    child of this Python process would count the pages it had before its exec."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, env=env)
    try:
        return float(done.stderr.strip().splitlines()[-1])
    except (IndexError, ValueError):
        raise Unavailable(f"/usr/bin/time: {done.stderr.strip()[:80]}")


def with_jobs(argv: list[str], jobs: int, cores: str = "") -> list[str]:
    pinned = ["taskset", "-c", cores] if cores else []
    return pinned + argv[:1] + [f"--jobs={jobs}"] + argv[1:]


def parallel(ctx: Context) -> list[Row]:
    rows = []
    n = cpus()
    for source in ctx.sources[1:] + ctx.nested:
        rounds, runs = (10, 5) if source.size < 100_000 else (5, 2) if source.size < 4_000_000 else (3, 2)

        def build(source=source, rounds=rounds, runs=runs):
            default = tinct_argv(ctx, source.path)
            one = with_jobs(default, 1)
            wall = hyperfine_rounds([default, one], rounds, runs)
            rss = compare(lambda command, _round: peak_rss_kib([default, one][command]), 2, 3)
            return [Row("tinct on every CPU", source.name, f"tinct {ms(wall.ours)}",
                        f"tinct --jobs=1 {ms(wall.peers[0])}", ratio(wall.ratios[0]),
                        f"{n} CPUs; {rounds}x{runs} runs"),
                    Row("tinct peak RSS on every CPU", source.name, f"tinct {mib(rss.ours)}",
                        f"tinct --jobs=1 {mib(rss.peers[0])}", ratio(rss.ratios[0]),
                        "GNU time, 3 rounds")]
        rows += rows_for("tinct on every CPU", source.name, build)

    for source in ctx.nested:
        def build(source=source):
            result = hyperfine_rounds([tinct_argv(ctx, source.path), PEERS[0][1](str(source.path))],
                                      3, 2)
            return [Row("tinct throughput", source.name, f"tinct {ms(result.ours)}",
                        f"kate-syntax-highlighter {ms(result.peers[0])}", ratio(result.ratios[0]),
                        "3x2 runs")]
        rows += rows_for("tinct throughput", source.name, build)

    c_file = ctx.sources[-1]

    def scaling():
        counts = sorted({1, 2, 4, 8, n})
        argv = tinct_argv(ctx, c_file.path)
        result = hyperfine_rounds([with_jobs(argv, 1)] + [with_jobs(argv, k) for k in counts[1:]],
                                  3, 2)
        return [Row("tinct --jobs scaling", c_file.name, f"tinct --jobs={k} {ms(peer)}",
                    f"tinct --jobs=1 {ms(result.ours)}", ratio(1 / r), "3x2 runs")
                for k, peer, r in zip(counts[1:], result.peers, result.ratios)]
    rows += rows_for("tinct --jobs scaling", c_file.name, scaling)

    # Two cores, as a small machine has them: the default against one thread, both pinned.
    for source in (ctx.sources[2], c_file):
        def build(source=source):
            argv = tinct_argv(ctx, source.path)
            result = hyperfine_rounds([with_jobs(argv, 2, "0,1"), with_jobs(argv, 1, "0,1")], 3, 2)
            return [Row("tinct on 2 CPUs", source.name, f"tinct --jobs=2 {ms(result.ours)}",
                        f"tinct --jobs=1 {ms(result.peers[0])}", ratio(result.ratios[0]),
                        "taskset -c 0,1; 3x2 runs")]
        rows += rows_for("tinct on 2 CPUs", source.name, build)
    return rows


# 10. The cache of highlighted files ----------------------------------------------------------

def cache_env(ctx: Context, directory: Path) -> dict:
    env = dict(ctx.env, TINCT_CACHE_DIR=str(directory))
    env.pop("TINCT_CACHE", None)
    return env


def timed_run(argv: list[str], env: dict) -> float:
    started = time.monotonic()
    subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return (time.monotonic() - started) * 1000


def peak_rss_with(argv: list[str], env: dict) -> float:
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, env=env)
    try:
        return float(done.stderr.strip().splitlines()[-1])
    except (IndexError, ValueError):
        raise Unavailable(f"/usr/bin/time: {done.stderr.strip()[:80]}")


def cache_hit(ctx: Context) -> list[Row]:
    """tinct answering from its cache against highlighting afresh and against `highlight`, each
    started the same way from here; a hit maps no Qt and no syntax library."""
    source = ctx.sources[1]
    directory = ctx.work / "cache" / "hit"
    shutil.rmtree(directory, ignore_errors=True)
    directory.parent.mkdir(parents=True, exist_ok=True)
    warm = cache_env(ctx, directory)

    def build():
        commands = [tinct_argv(ctx, source.path, cache=True), tinct_argv(ctx, source.path),
                    ["highlight", "-O", "xterm256", str(source.path)]]
        timed_run(commands[0], warm)
        result = compare(lambda command, _round: timed_run(commands[command], warm), 3, 30)
        rss = compare(lambda command, _round: peak_rss_with(commands[command], warm), 2, 3)
        return [Row("tinct, cache hit", source.name, f"tinct {ms(result.ours)}",
                    f"tinct --no-cache {ms(result.peers[0])}", ratio(result.ratios[0]),
                    "30 rounds, started from Python (about 1 ms of fork and exec in each)"),
                Row("tinct, cache hit", source.name, f"tinct {ms(result.ours)}",
                    f"highlight {ms(result.peers[1])}", ratio(result.ratios[1]), "30 rounds"),
                Row("tinct peak RSS, cache hit", source.name, f"tinct {mib(rss.ours)}",
                    f"tinct --no-cache {mib(rss.peers[0])}", ratio(rss.ratios[0]), "3 rounds")]
    rows = rows_for("tinct, cache hit", source.name, build)

    def storm_build():
        command = [ctx.ours("tinct-scrivel"), str(source.path)]
        harness(ctx, command, [], "first_paint_ms", warm)
        result = harness(ctx, command, ["--storm=10,20", "--settle=1500"], "storm_ms", warm)
        # storm_ms counts from the first resize; the last is sent 9 x 20 ms later.
        after_last = result["storm_ms"] - 9 * 20
        return [Row("10 resizes in 0.2 s, warm cache", source.name,
                    f"calm {ms(after_last)} after the last resize", "", "",
                    f"{ms(result['storm_ms'])} after the first")]
    return rows + rows_for("10 resizes in 0.2 s, warm cache", source.name, storm_build)


def cache(ctx: Context) -> list[Row]:
    rows = cache_hit(ctx)
    sources = ctx.sources[1:] + ctx.nested[:1]
    off = dict(ctx.env, TINCT_CACHE="off")
    events = [("n", ["--key=n", "--count=4"]), ("w", ["--key=w", "--count=4"]),
              ("resize", ["--resize=100x24", "--count=4"]),
              ("an unused key", ["--key=x", "--count=4"])]
    for source in sources:
        directory = ctx.work / "cache" / source.path.stem
        shutil.rmtree(directory, ignore_errors=True)
        directory.parent.mkdir(parents=True, exist_ok=True)
        warm = cache_env(ctx, directory)

        def cold_build(source=source, directory=directory, warm=warm):
            # Command 0 finds the cache empty every time and fills it; command 1 has it off.
            commands = [tinct_argv(ctx, source.path, cache=True), tinct_argv(ctx, source.path)]

            def one(command: int, _round: int) -> float:
                if command == 0:
                    shutil.rmtree(directory, ignore_errors=True)
                return timed_run(commands[command], warm)

            result = compare(one, 2, 5)
            stored = sum(f.stat().st_size for f in directory.iterdir())
            return [Row("tinct, cold cache", source.name, f"tinct {ms(result.ours)}",
                        f"tinct --no-cache {ms(result.peers[0])}", ratio(result.ratios[0]),
                        "5 rounds; the run fills the cache"),
                    Row("cache size on disk", source.name,
                        f"{stored / 1024 / (source.size / MIB):.0f} KB per MB of input", "", "",
                        f"{stored:,} bytes for {source.size:,}")]
        rows += rows_for("tinct, cold cache", source.name, cold_build)

        def open_build(source=source, warm=warm):
            ctx.ours("tinct")
            command = [ctx.ours("tinct-scrivel"), str(source.path)]

            def one(which: int, _round: int) -> float:
                return harness(ctx, command, [], "first_paint_ms", [warm, off][which])["first_paint_ms"]

            result = compare(one, 2, 5)
            return [Row("second open, first paint 24x80", source.name,
                        f"tinct-scrivel {ms(result.ours)}", f"cache off {ms(result.peers[0])}",
                        ratio(result.ratios[0]), "warm cache; 5 rounds")]
        rows += rows_for("second open, first paint 24x80", source.name, open_build)

        for event, options in events:
            def build(source=source, warm=warm, options=options, event=event):
                command = [ctx.ours("tinct-scrivel"), str(source.path)]

                def one(which: int, _round: int) -> float:
                    result = harness(ctx, command, options + ["--event-quiet=50"], "events_ms",
                                     [warm, off][which])
                    return statistics.median(result["events_ms"])

                result = compare(one, 2, 3)
                return [Row(f"re-layout after {event}, warm cache", source.name,
                            f"tinct-scrivel {ms(result.ours)}", f"cache off {ms(result.peers[0])}",
                            ratio(result.ratios[0]), "median of 4 events, 3 rounds")]
            rows += rows_for(f"re-layout after {event}, warm cache", source.name, build)
    return rows


# 9b. Big files in bounded memory --------------------------------------------------------------

# The peak memory tinct is held to on any input: on every CPU count, and on one thread.
BOUND_KIB = 96 * 1024
BOUND_ONE_JOB_KIB = 48 * 1024


def big_files(ctx: Context) -> list[Row]:
    """Peak RSS of tinct on inputs of 60 MB, 300 MB and 1 GB: with the cache off on every
    --jobs count, cold (the run writes the entry) and warm (it reads it) on one job and on every
    CPU, against the bound of 96 MB (48 MB on one job)."""
    rows = []
    n = cpus()
    counts = sorted({1, 2, 4, 8, n})
    made = inputs.make_big(ctx.work / "inputs")
    directory = ctx.work / "cache-big"
    # Room for the entry of the 1 GB file, which the default limit would not keep.
    on = dict(cache_env(ctx, directory), TINCT_CACHE_MAX="2G")

    def empty_cache():
        # tinct makes the directory itself and tags it; one made here would be refused.
        shutil.rmtree(directory, ignore_errors=True)
        directory.parent.mkdir(parents=True, exist_ok=True)

    for source in made:
        def build(source=source):
            off = tinct_argv(ctx, source.path)
            cached = tinct_argv(ctx, source.path, cache=True)
            figures = [(f"cache off, --jobs={k}", k, peak_rss_kib(with_jobs(off, k), ctx.env))
                       for k in counts]
            for k in (1, n):
                empty_cache()
                figures.append((f"cold cache, --jobs={k}", k,
                                peak_rss_kib(with_jobs(cached, k), on)))
                figures.append((f"warm cache, --jobs={k}", k,
                                peak_rss_kib(with_jobs(cached, k), on)))
            return [Row("tinct peak RSS", source.name, f"tinct, {label} {mib(kib)}",
                        f"bound {mib(bound)}", ratio(kib / bound), f"GNU time, 1 run; {n} CPUs")
                    for label, k, kib in figures
                    for bound in [BOUND_ONE_JOB_KIB if k == 1 else BOUND_KIB]]
        rows += rows_for("tinct peak RSS", source.name, build)

    c_file = made[0]

    def kate_build():
        kate = PEERS[0][1](str(c_file.path))
        wall = hyperfine_rounds([tinct_argv(ctx, c_file.path), kate], 3, 1)
        rss = compare(lambda command, _round: peak_rss_kib([tinct_argv(ctx, c_file.path),
                                                            kate][command], ctx.env), 2, 2)
        return [Row("tinct throughput", c_file.name, f"tinct {ms(wall.ours)}",
                    f"kate-syntax-highlighter {ms(wall.peers[0])}", ratio(wall.ratios[0]),
                    f"3x1 runs; {n} CPUs"),
                Row("peak RSS", c_file.name, f"tinct {mib(rss.ours)}",
                    f"kate-syntax-highlighter {mib(rss.peers[0])}", ratio(rss.ratios[0]),
                    "GNU time, 2 rounds")]
    rows += rows_for("tinct throughput", c_file.name, kate_build)
    shutil.rmtree(directory, ignore_errors=True)
    return rows


# 9b'. Against another build -----------------------------------------------------------------

def against_baseline(ctx: Context) -> list[Row]:
    """This build's tinct against the one in `ctx.baseline` (bench/run.py --baseline BUILD), on
    every input from the 18 KB source to the 300 MB C file, with the cache off: wall time
    (alternating rounds) and peak RSS, on every CPU and on one job."""
    if ctx.baseline is None:
        return [Row("tinct against a baseline build", "", "*no --baseline given*", "", "")]
    rows = []
    n = cpus()
    big = inputs.make_big(ctx.work / "inputs")
    sources = ctx.sources[1:] + ctx.nested + [big[0], big[3], big[1]]
    base = str(ctx.baseline / "bin" / "tinct")
    for source in sources:
        for jobs in (n, 1):
            if jobs == 1 and source.size > 100 * MIB:
                continue
            rounds, runs = ((10, 5) if source.size < 100_000 else (5, 2) if source.size < 4_000_000
                            else (3, 2) if source.size < 100 * MIB else (3, 1))

            def build(source=source, jobs=jobs, rounds=rounds, runs=runs):
                ours = with_jobs(tinct_argv(ctx, source.path), jobs)
                theirs = [base] + ours[1:]
                wall = hyperfine_rounds([ours, theirs], rounds, runs)
                rss = compare(lambda command, _round: peak_rss_kib([ours, theirs][command], ctx.env),
                              2, 2)
                return [Row("tinct against the baseline", source.name,
                            f"--jobs={jobs} {ms(wall.ours)}", f"baseline {ms(wall.peers[0])}",
                            ratio(wall.ratios[0]), f"{rounds}x{runs} runs; {n} CPUs"),
                        Row("tinct peak RSS against the baseline", source.name,
                            f"--jobs={jobs} {mib(rss.ours)}", f"baseline {mib(rss.peers[0])}",
                            ratio(rss.ratios[0]), "GNU time, 2 rounds")]
            rows += rows_for("tinct against the baseline", source.name, build)
    return rows


# 9c. Pictures -------------------------------------------------------------------------------

def gnuplot(script: str, data: Path) -> None:
    if shutil.which("gnuplot") is None:
        raise Unavailable("gnuplot not installed (scripts/deps --bench)")
    done = subprocess.run(["gnuplot"], input=script, text=True, cwd=data, capture_output=True)
    if done.returncode != 0:
        raise Unavailable(f"gnuplot: {done.stderr.strip()[:80]}")


def jobs_plot(ctx: Context, data: Path, svg: Path) -> list[Row]:
    """tinct's wall time against --jobs on the inputs that stitch best and worst, with
    kate-syntax-highlighter's time on each as a line."""
    n = cpus()
    counts = sorted({1, 2, 4, 8, n})
    sources = [ctx.sources[-1]] + ctx.nested
    rows, columns, kate = [], [], []
    for source in sources:
        argv = tinct_argv(ctx, source.path)
        result = hyperfine_rounds([with_jobs(argv, k) for k in counts]
                                  + [PEERS[0][1](str(source.path))], 3, 1)
        times = [result.ours] + result.peers
        columns.append(times[:-1])
        kate.append(times[-1])
        rows += [Row("tinct --jobs", source.name, f"tinct --jobs={k} {ms(t)}",
                     f"kate-syntax-highlighter {ms(times[-1])}", ratio(t / times[-1]),
                     f"3x1 runs; {n} CPUs; plotted")
                 for k, t in zip(counts, times[:-1])]
    (data / "jobs.dat").write_text("".join(
        f"{k} " + " ".join(f"{column[i]:.1f}" for column in columns) + "\n"
        for i, k in enumerate(counts)))
    plots = [f"'jobs.dat' using 1:{i + 2} with linespoints lw 2 title 'tinct, {src.name}'"
             for i, src in enumerate(sources)]
    plots += [f"{t:.1f} with lines dashtype 2 title 'kate-syntax-highlighter, {src.name}'"
              for src, t in zip(sources, kate)]
    gnuplot(f"""set terminal svg size 800,480 dynamic background '#ffffff'
set output '{svg}'
set title "tinct's wall time against --jobs ({n} CPUs)"
set xlabel '--jobs'
set ylabel 'wall time (ms)'
set logscale x 2
set xtics ({", ".join(f"'{k}' {k}" for k in counts)})
set yrange [0:*]
set key outside right
plot {", ".join(plots)}
""", data)
    return rows


def paint_plot(ctx: Context, data: Path, svg: Path) -> list[Row]:
    """First paint against file size: the viewer with the cache off and warm, and the two less
    pipelines."""
    rows, lines = [], []
    directory = ctx.work / "cache-paint"
    shutil.rmtree(directory, ignore_errors=True)  # tinct makes and tags it on the first run
    directory.parent.mkdir(parents=True, exist_ok=True)
    warm = cache_env(ctx, directory)
    names = ["tinct-scrivel, cache off", "tinct-scrivel, warm cache",
             "kate-syntax-highlighter | less -R", "highlight | less -R"]
    for source in ctx.sources[1:]:
        viewer = [ctx.ours("tinct-scrivel"), str(source.path)]
        commands = [(viewer, ctx.env), (viewer, warm),
                    (pipeline(PEERS[0][1](str(source.path))), ctx.env),
                    (pipeline(PEERS[1][1](str(source.path))), ctx.env)]
        harness(ctx, viewer, [], "first_paint_ms", env=warm)  # fills the cache

        def one(command: int, _round: int) -> float:
            argv, env = commands[command]
            return harness(ctx, argv, [], "first_paint_ms", env=env)["first_paint_ms"]
        result = compare(one, len(commands), 5)
        times = [result.ours] + result.peers
        lines.append(f"{source.size} " + " ".join(f"{t:.2f}" for t in times) + "\n")
        rows += [Row("first paint 24x80", source.name, f"{names[0]} {ms(times[0])}",
                     f"{name} {ms(t)}", ratio(r), "5 rounds; plotted")
                 for name, t, r in zip(names[1:], times[1:], result.ratios)]
    shutil.rmtree(directory, ignore_errors=True)
    (data / "paint.dat").write_text("".join(lines))
    plots = [f"'paint.dat' using ($1/1024):{i + 2} with linespoints lw 2 title '{name}'"
             for i, name in enumerate(names)]
    gnuplot(f"""set terminal svg size 800,480 dynamic background '#ffffff'
set output '{svg}'
set title 'First paint against file size (24x80 pty)'
set xlabel 'file size (KB)'
set ylabel 'first paint (ms)'
set logscale xy
set key outside right
plot {", ".join(plots)}
""", data)
    return rows


def pictures(ctx: Context) -> list[Row]:
    """The two plots, as SVG in the build directory: build-bench/jobs.svg, build-bench/paint.svg."""
    data = ctx.work / "plots"
    data.mkdir(parents=True, exist_ok=True)
    build = ctx.bin.parent
    rows = rows_for("tinct --jobs", "plot", lambda: jobs_plot(ctx, data, build / "jobs.svg"))
    return rows + rows_for("first paint 24x80", "plot",
                           lambda: paint_plot(ctx, data, build / "paint.svg"))


# 11. In-process (Google Benchmark) -------------------------------------------------------------

def in_process(ctx: Context) -> list[Row]:
    def build():
        program = ctx.ours("scrivel-microbench")
        done = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0:
            raise Unavailable(f"scrivel-microbench exited {done.returncode}")
        results = {b["name"]: b for b in json.loads(done.stdout)["benchmarks"]}
        rows = []
        for name, b in results.items():
            # A redraw from a huge buffer is set against the same full screen from a small one.
            full = results.get(name.replace("lines:10000000", "lines:1000"))
            peer = full if full and full is not b and "lines:10000000" in name else None
            rate = b.get("bytes_per_second")
            rows.append(Row("in-process", name.removeprefix("BM_"), nanos(b["real_time"], b),
                            f"1,000 lines {nanos(peer['real_time'], peer)}" if peer else "",
                            ratio(b["real_time"] / peer["real_time"]) if peer else "",
                            f"{rate / 1e6:.0f} MB/s" if rate else ""))
        return rows
    return rows_for("in-process", "", build)


def nanos(value: float, benchmark: dict) -> str:
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[benchmark["time_unit"]]
    return f"{value * scale * 1000:.2f} us" if value * scale < 1 else ms(value * scale)


SECTIONS = {
    "throughput": throughput,
    "first-paint": first_paint,
    "keys": key_to_paint,
    "search": search,
    "relayout": relayout,
    "syscalls": system_calls,
    "memory": memory,
    "share": viewer_share,
    "storm": resize_storm,
    "endless": endless,
    "pipe": pouring,
    "file": paged_file,
    "program-file": program_file,
    "program-pipe": program_pipe,
    "jobs": parallel,
    "cache": cache,
    "big": big_files,
    "baseline": against_baseline,
    "plots": pictures,
    "micro": in_process,
}


def machine() -> str:
    model = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text()
                  .splitlines() if line.startswith("model name")), platform.processor())
    return f"{os.cpu_count()} cores, {model}, Linux {platform.release()}"


def table(rows: list[Row]) -> str:
    lines = ["| What | Input | Ours | Peer | Ratio ours/peer | Note |", "|---|---|---|---|---|---|"]
    for r in rows:
        cells = (r.what, r.input, r.ours, r.peer, r.ratio, r.note)
        lines.append("| " + " | ".join(c.replace("|", "\\|") for c in cells) + " |")
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, required=True, help="the CMake build directory")
    parser.add_argument("--work", type=Path, help="where inputs go (default BUILD/bench-work)")
    parser.add_argument("--table", type=Path, help="also write the table to this file")
    parser.add_argument("--only", help="comma-separated sections: " + ",".join(SECTIONS))
    parser.add_argument("--baseline", type=Path,
                        help="another build directory whose tinct the baseline section measures")
    args = parser.parse_args()

    build = args.build.resolve()
    work = (args.work or build / "bench-work").resolve()
    work.mkdir(parents=True, exist_ok=True)
    # The viewer's tinct runs highlight from scratch, as before the cache; its section turns it
    # on, in a directory under WORK, never the user's own.
    env = dict(os.environ, PATH=f"{build / 'bin'}:{os.environ['PATH']}", LESS="",
               LESSHISTFILE="-", LESSOPEN="", LESSCLOSE="", TINCT_CACHE="off")
    started = time.monotonic()
    print("making inputs...", file=sys.stderr)
    ctx = Context(build / "bin", work, inputs.make_sources(REPO, work / "inputs"),
                  inputs.make_coloured(work / "inputs"), inputs.make_blank(work / "inputs"),
                  inputs.make_parallel(work / "inputs"), env,
                  args.baseline.resolve() if args.baseline else None)

    rows = []
    # The baseline section runs only when asked for: it needs a second build.
    chosen = args.only.split(",") if args.only else [s for s in SECTIONS if s != "baseline"]
    for name in chosen:
        print(f"{name}... ({time.monotonic() - started:.0f} s so far)", file=sys.stderr)
        rows += SECTIONS[name](ctx)

    stamp = datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    load = " ".join(f"{value:.1f}" for value in os.getloadavg())
    report = (f"{stamp}; {machine()}; load average {load} at the end; "
              f"{time.monotonic() - started:.0f} s\n\n"
              f"Inputs: " + "; ".join(f"{i.name} = {i.origin} ({i.size:,} bytes)"
                                      for i in ctx.sources + ctx.coloured + [ctx.blank] + ctx.nested)
              + "\n\n" + table(rows))
    print(report)
    if args.table:
        args.table.write_text(report + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
