# SPDX-License-Identifier: MIT
"""The benchmark inputs, made at run time from files found on the machine (never committed)."""

import json
import random
import subprocess
import sysconfig
from dataclasses import dataclass
from pathlib import Path

KIB = 1024
MIB = 1024 * 1024


@dataclass(frozen=True)
class Input:
    name: str  # short label for the table
    path: Path
    origin: str  # where the text came from, for the README

    @property
    def size(self) -> int:
        return self.path.stat().st_size


def _concatenate(sources: list[Path], target: Path, size: int) -> None:
    """Writes whole lines of `sources`, in order, up to `size` bytes."""
    out = bytearray()
    for source in sources:
        out += source.read_bytes()
        if not out.endswith(b"\n"):
            out += b"\n"
        if len(out) >= size:
            break
    if len(out) < size:
        raise RuntimeError(f"only {len(out)} bytes of sources for {target.name}, need {size}")
    cut = out.rfind(b"\n", 0, size) + 1
    target.write_bytes(bytes(out[:cut]))


def _compiler_headers() -> list[Path]:
    include = subprocess.run(["g++", "-print-file-name=include"], capture_output=True, text=True,
                             check=True).stdout.strip()
    return sorted(Path(include).glob("*.h"))


def _system_headers() -> list[Path]:
    return sorted(Path("/usr/include").rglob("*.h"))


def _python_stdlib() -> list[Path]:
    return sorted(Path(sysconfig.get_paths()["stdlib"]).glob("*.py"))


def _project_source(repo: Path, size: int) -> Path:
    """The project's own C++ source whose size is nearest to `size`."""
    sources = [p for d in ("src", "tools", "examples", "tests") for p in (repo / d).rglob("*.cpp")]
    return min(sources, key=lambda p: abs(p.stat().st_size - size))


def _coloured_text(target: Path, lines: int) -> None:
    """Lines of "L0000123 " and six words, each in its own 256-colour SGR and reset."""
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"]
    rng = random.Random(lines)
    with target.open("w") as out:
        for n in range(lines):
            coloured = " ".join(f"\x1b[38;5;{rng.randrange(16, 232)}m{rng.choice(words)}\x1b[0m"
                                for _ in range(6))
            out.write(f"L{n:07d} {coloured}\n")


def make_sources(repo: Path, directory: Path) -> list[Input]:
    """The highlighter inputs, smallest first."""
    directory.mkdir(parents=True, exist_ok=True)
    empty = directory / "empty.c"
    empty.write_bytes(b"")
    own = _project_source(repo, 20 * KIB)
    project = directory / f"project{own.suffix}"
    project.write_bytes(own.read_bytes())
    header = directory / "header-0.5M.h"
    _concatenate(_compiler_headers(), header, MIB // 2)
    python = directory / "stdlib-1M.py"
    _concatenate(_python_stdlib(), python, MIB)
    c_file = directory / "c-5M.c"
    _concatenate(_system_headers() + _compiler_headers(), c_file, 5 * MIB)
    return [
        Input("empty", empty, "an empty C file"),
        Input(f"{project.stat().st_size / KIB:.0f} KB src", project, f"{own.relative_to(repo)}"),
        Input("0.5 MB .h", header, "the compiler's own headers, concatenated"),
        Input("1 MB .py", python, "Python standard library modules, concatenated"),
        Input("5 MB .c", c_file, "/usr/include and the compiler's headers, concatenated"),
    ]


def make_blank(directory: Path) -> Input:
    """A file of nothing but line feeds: the most lines per byte the viewer can be given."""
    directory.mkdir(parents=True, exist_ok=True)
    lines = 10_000_000
    path = directory / "blank-10M.txt"
    if not path.exists() or path.stat().st_size != lines:
        path.write_bytes(b"\n" * lines)
    return Input("10M empty lines", path, f"{lines:,} line feeds")


def _nested_json(target: Path, size: int) -> None:
    """One object of objects and arrays nested up to twelve deep, printed one value a line, so
    that the nesting only closes at the end."""
    rng = random.Random(size)
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"]

    def value(depth: int):
        kind = rng.random()
        if depth < 12 and kind < 0.35:
            return {f"{rng.choice(words)}{i}": value(depth + 1) for i in range(rng.randrange(2, 5))}
        if depth < 12 and kind < 0.5:
            return [value(depth + 1) for _ in range(rng.randrange(1, 4))]
        if kind < 0.75:
            return f"{rng.choice(words)} \\ \"{rng.randrange(10**6)}\" {rng.choice(words)}"
        return rng.choice([rng.randrange(-10**6, 10**6), rng.random() * 1000, True, False, None])

    parts, total = [], 0
    while total < size:
        part = json.dumps({f"record{len(parts)}": value(1)}, indent=2)[1:-1].strip("\n")
        parts.append(part)
        total += len(part) + 2
    target.write_text("{\n" + ",\n".join(parts) + "\n}\n")


def _javascript(target: Path, size: int) -> None:
    """Code in the shape of a library: one function around everything, nested functions,
    object literals, strings, templates, regular expressions and comments."""
    rng = random.Random(size)
    names = ["node", "event", "value", "options", "handler", "result", "queue", "item", "key"]
    out = ["/* A generated library. */", "(function (global, factory) {", "  'use strict';"]
    n = 0
    while sum(len(line) + 1 for line in out) < size:
        a, b = rng.sample(names, 2)
        out += [f"  // {a} and {b}, number {n}",
                f"  function {a}{n}({a}, {b}) {{",
                f"    const table = {{ name: \"{a}-{n}\", size: {rng.randrange(100)}, "
                f"pattern: /^{b}[0-9]+$/i }};",
                f"    if ({a} && table.pattern.test({b})) {{",
                f"      return `${{table.name}}: ${{{a}.length + {n}}}`;",
                "    }",
                f"    return [{a}, {b}].map(function (x) {{ return x * {n} / 2; }});",
                "  }"]
        n += 1
    out += ["  return factory(global);", "})(this, function (window) { return window; });"]
    target.write_text("\n".join(out) + "\n")


def make_parallel(directory: Path) -> list[Input]:
    """Inputs where a file cut into chunks is hard to stitch: the nesting runs across chunks."""
    directory.mkdir(parents=True, exist_ok=True)
    made = []
    for name, maker, size, label, origin in (
            ("nested-5M.json", _nested_json, 5 * MIB, "5 MB nested .json",
             "generated JSON, objects and arrays nested up to 12 deep in one object"),
            ("library-1M.js", _javascript, MIB, "1 MB .js",
             "generated JavaScript, one function around everything")):
        path = directory / name
        if not path.exists():
            maker(path, size)
        made.append(Input(label, path, origin))
    return made


def make_big(directory: Path) -> list[Input]:
    """Inputs far larger than any cache of the machine, for tinct's peak memory: C headers
    (repeated, as /usr/include holds less than 300 MB) and the nested JSON scaled up."""
    directory.mkdir(parents=True, exist_ok=True)
    made = []
    headers = _system_headers() + _compiler_headers()
    for name, size, label, origin in (
            ("c-60M.c", 60 * MIB, "60 MB .c", "/usr/include and the compiler's headers, repeated"),
            ("c-300M.c", 300 * MIB, "300 MB .c", "/usr/include and the compiler's headers, repeated"),
            ("c-1G.c", 1024 * MIB, "1 GB .c", "/usr/include and the compiler's headers, repeated"),
            ("nested-60M.json", 60 * MIB, "60 MB nested .json",
             "generated JSON as the 5 MB one, nested up to 12 deep in one object")):
        path = directory / name
        if not path.exists():
            if name.endswith(".json"):
                _nested_json(path, size)
            else:
                _repeat(headers, path, size)
        made.append(Input(label, path, origin))
    return made


def _repeat(sources: list[Path], target: Path, size: int) -> None:
    """What _concatenate writes for `sources` over and over again, written as it comes rather
    than gathered in memory first."""
    written = 0
    ends_in_feed = False
    with target.open("wb") as out:
        while written < size:
            for source in sources:
                data = source.read_bytes()
                ends_in_feed = data.endswith(b"\n") if data else ends_in_feed
                if not ends_in_feed:
                    data += b"\n"
                    ends_in_feed = True
                if written + len(data) > size:
                    data = data[:data.rfind(b"\n", 0, size - written) + 1]
                    out.write(data)
                    written = size
                    break
                out.write(data)
                written += len(data)


def make_coloured(directory: Path) -> list[Input]:
    directory.mkdir(parents=True, exist_ok=True)
    made = []
    for lines, label in ((10_000, "10k lines"), (1_000_000, "1M lines")):
        path = directory / f"coloured-{lines}.txt"
        if not path.exists():
            _coloured_text(path, lines)
        made.append(Input(label, path, f"{lines:,} generated SGR-coloured lines"))
    return made


def make_many(directory: Path) -> Input:
    """Ten million short lines, each with the word "ab": a match on every row of the screen."""
    directory.mkdir(parents=True, exist_ok=True)
    lines = 10_000_000
    path = directory / "many-lines.txt"
    if not path.exists():
        with path.open("w") as out:
            for start in range(0, lines, 100_000):
                out.write("".join(f"{n:08d} ab\n" for n in range(start, start + 100_000)))
    return Input("10M lines", path, f"{lines:,} short lines, each with a match")


def big_log_line(n: int) -> str:
    """Line `n` of the large log: a time, a host, a process and a message that changes, padded to
    100 bytes with its line feed, as the micro-benchmarks' log has them."""
    return (f"2027-01-05T{n // 3600000 % 24:02}:{n // 60000 % 60:02}:{n // 1000 % 60:02}."
            f"{n % 1000000:06}Z host-{n % 16:02} api[{1000 + n % 9000:5}]: request {n:010} "
            f"handled in {n % 977} ms status=200").ljust(99) + "\n"


def make_big_log(directory: Path) -> Input:
    """A 1 GB log of 10,000,000 lines of 100 bytes, for a file paged in place; made once and
    kept for later runs."""
    directory.mkdir(parents=True, exist_ok=True)
    lines = 10_000_000
    path = directory / f"log-{lines}-lines.log"
    if not path.exists() or path.stat().st_size != lines * 100:
        partial = path.with_suffix(".part")
        with partial.open("w") as out:
            for start in range(0, lines, 100_000):
                out.write("".join(big_log_line(n) for n in range(start, start + 100_000)))
        partial.rename(path)
    return Input("1 GB log", path, f"{lines:,} lines of 100 bytes")


def make_log(repo: Path, directory: Path) -> Input:
    """What `git log -p` writes, for the pipe that pours: this repository's own history, or the
    system headers where there is no history to ask."""
    directory.mkdir(parents=True, exist_ok=True)
    path = directory / "git-log-p.txt"
    if not path.exists():
        done = subprocess.run(["git", "-C", str(repo), "log", "-p", "--no-color"],
                              capture_output=True)
        if done.returncode == 0 and len(done.stdout) > MIB:
            path.write_bytes(done.stdout)
            return Input("git log -p", path, "this repository's `git log -p`")
        _concatenate(_system_headers(), path, 4 * MIB)
        return Input("git log -p", path, "4 MB of /usr/include, in place of a history")
    return Input("git log -p", path, "this repository's `git log -p`")
