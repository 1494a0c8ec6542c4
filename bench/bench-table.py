#!/usr/bin/env python3
"""Prints the medians of a benchmark run (the JSON files scripts/bench.sh writes, one per program)
as the tables the README's performance section quotes, then one line per case."""

import json
import pathlib
import re
import sys


def load(folder):
    """{program: {run name: median entry}}; a run without repetitions gives its one entry."""
    results = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        try:
            entries = json.loads(path.read_text()).get("benchmarks", [])
        except json.JSONDecodeError as error:
            print(f"{path.name}: not read ({error})", file=sys.stderr)
            continue
        cases = {}
        for entry in entries:
            # The options a case was registered with are not part of its name here.
            name = re.sub(r"/(min_time:[0-9.]+|iterations:[0-9]+|manual_time)", "", entry.get("run_name", entry["name"]))
            if entry.get("error_occurred"):
                cases[name] = {"error": entry.get("error_message", "error")}
            elif entry.get("run_type") == "aggregate":
                if entry.get("aggregate_name") == "median":
                    cases[name] = entry
            else:
                cases.setdefault(name, entry)
        results[path.stem] = cases
    return results


UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds(entry, field="real_time"):
    return entry[field] * UNIT_SECONDS[entry.get("time_unit", "ns")]


def find(results, program, name):
    return results.get(program, {}).get(name)


def duration(value):
    if value is None:
        return "–"
    for limit, scale, unit in ((1e-6, 1e9, "ns"), (1e-3, 1e6, "µs"), (1.0, 1e3, "ms")):
        if value < limit:
            return f"{value * scale:.3g} {unit}"
    return f"{value:.3g} s"


def milliseconds(value):
    if value is None:
        return "–"
    return f"{value:.0f}" if value >= 100 else f"{value:.1f}"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "| " + " | ".join("---" for _ in header) + " |"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    print("\n".join(lines) + "\n")


def value_of(entry, counter=None, field="real_time"):
    if entry is None or "error" in entry:
        return None
    return entry[counter] if counter else seconds(entry, field)


def block_tables(results):
    formats = ("rate:44100/block:512", "rate:48000/block:64")
    rows = [
        ("generator effect, idle", "block", "generatorEffectIdle"),
        ("generator effect, a played part in", "block", "generatorEffectWithMidi"),
        ("receiver effect, idle", "block", "receiverEffectIdle"),
        ("generator, idle", "generator", "generatorIdle"),
        ("generator, recording a played part (first 30 s)", "generator", "generatorRecording"),
        ("generator, a generation into one slot", "generator", "generatorIntoOneSlot"),
        ("generator, five live slots", "generator", "generatorFiveLiveSlots"),
        ("receiver, empty ring", "receiver", "receiverBlock/events:0"),
        ("receiver, 16 events", "receiver", "receiverBlock/events:16"),
        ("receiver, 64 events", "receiver", "receiverBlock/events:64"),
        ("receiver, 256 events", "receiver", "receiverBlock/events:256"),
        ("receiver, full ring (453 events)", "receiver", "receiverBlock/events:453"),
    ]
    lines = []
    for label, program, name in rows:
        cells = [duration(value_of(find(results, program, f"{name}/{fmt}"), "perBlock")) for fmt in formats]
        if any(cell != "–" for cell in cells):
            lines.append([label] + cells)
    if lines:
        print("Block callbacks, time per block (`melvanta_bench_block`, `_generator`, `_receiver`):\n")
        table(["block", "512 samples, 44.1 kHz", "64 samples, 48 kHz"], lines)

    registry = [("WriteMidi of 64 events", "writeMidiOf64Events")] + [
        (f"ReadMidi of {n} events", f"readMidi/{n}") for n in (16, 64, 256, 453)
    ]
    lines = [[label, duration(value_of(find(results, "registry", name)))] for label, name in registry]
    if any(row[1] != "–" for row in lines):
        print("The slot ring (`melvanta_bench_registry`), time per call:\n")
        table(["call", "time"], lines)


def transcription_table(results):
    rows = []
    for label, name in (("transcription of 60 s, end to end", "transcription60sEndToEnd"), ("note CNN, per frame", "noteCnnPerFrame")):
        portable = value_of(find(results, "transcription", f"{name}/kernels:0"))
        chosen = value_of(find(results, "transcription", f"{name}/kernels:1"))
        share = f"{100 * chosen / portable:.0f} %" if portable and chosen else "–"
        rows.append([label, duration(portable), duration(chosen), share])
    if any(row[1] != "–" for row in rows):
        print("Transcription (`melvanta_bench_transcription`):\n")
        table(["stage", "kernels:0", "kernels:1", "share"], rows)


def scaling_table(results):
    if "scaling" not in results:
        return
    lengths = ("8bars", "32bars", "128bars", "piece")

    def cost(case, length):
        entry = find(results, "scaling", f"{case}/{length}")
        if case == "chorddetection":
            value = value_of(entry, field="cpu_time")
            return value * 1e3 if value is not None else None
        return value_of(entry, "msPerVariation")

    rows = [
        ("shrinkexpand", ["shrinkexpand"]),
        ("bassfromchord (Walking)", ["bassfromchord"]),
        ("melodyvariationmarkov", ["melodyvariationmarkov"]),
        ("melodyvariationy", ["melodyvariationy"]),
        ("chordmelodyshuffle", ["chordmelodyshuffle"]),
        ("acidbass", ["acidbass"]),
        ("chordgen", ["chordgen"]),
        ("motifextractor", ["motifextractor"]),
        ("chord2melody (Natural phrasing)", ["chord2melody"]),
        ("arranger (Melody / Chords / Song)", ["arranger", "arranger-chords", "arranger-song"]),
        ("riffgenerator", ["riffgenerator"]),
        ("chord detection, per run", ["chorddetection"]),
    ]
    print("Cost per variation against input length, ms (`melvanta_bench_scaling`):\n")
    table(["algorithm", "8 bars", "32 bars", "128 bars", "piece"],
          [[label] + [" / ".join(milliseconds(cost(case, length)) for case in cases) for length in lengths] for label, cases in rows])


def every_case(results):
    print("Every case (medians):\n")
    rows = []
    for program, cases in results.items():
        for name, entry in cases.items():
            if "error" in entry:
                rows.append([f"{program}: {name}", "error: " + entry["error"], "", ""])
                continue
            counters = ", ".join(
                f"{key} {duration(value) if key.startswith('per') else f'{value:.4g}'}"
                for key, value in entry.items()
                if key not in ("real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads",
                               "family_index", "per_family_instance_index")
                and isinstance(value, (int, float)) and not isinstance(value, bool))
            rows.append([f"{program}: {name}", duration(seconds(entry)), duration(seconds(entry, "cpu_time")), counters])
    table(["case", "time", "CPU", "counters"], rows)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench-table.py RESULTS_FOLDER")
    results = load(sys.argv[1])
    block_tables(results)
    transcription_table(results)
    scaling_table(results)
    every_case(results)


if __name__ == "__main__":
    main()
