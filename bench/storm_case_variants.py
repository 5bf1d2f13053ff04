#!/usr/bin/python3
"""A storm case run as shipped and in variants, each checked for draining after the storm.

    bench/storm_case_variants.py BINARY CASE_DIR WORK_DIR [--variants NAME,...]
                                 [--records FIRST,LAST]

CASE_DIR holds a run-data file rundata_*.txt whose frame file (*_frame.txt) has the basic
step under the heading DTBAS, whose met file (*_met.txt, two lines per hourly record) holds
the storm, and whose OC file (*_oc.txt) has one weir entry (the line after the outlet
link's own). The variants:

    shipped      as the case is
    step0.5      basic step 0.5 h
    step0.25     basic step 0.25 h
    rain15       the rain of met records FIRST..LAST (default 183,186) times 15/20
    rain25       the same times 25/20
    weir2        weir coefficient 2.0

Each runs in a copy under WORK_DIR (helpmessages linked from the binary's folder when it
has one). Per run: the exit status; the land-surface storage at the end (the totals'
"Land Surf Stor.", mm) and the cumulative discharge; the water budget's residual; the
warnings 1095 and 1030; the outlet peak (m3/s) and its time; and the freeze check after
the peak: the steps, up to the last daily total that still held more than 1 mm on the
land, whose outlet discharge was zero, and the smallest ratio of a step's outlet discharge
to the step before (a step to zero shows as 0). DRAINS when the land ends with at most
1 mm, the outlet never stood at zero while the land held more than 1 mm, and the residual
printed is 0.0000.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

from case_folder import InputError, file_in, folder, line_index, output_of, program, read_text, run

FACTORS = {"rain15": 15.0 / 20.0, "rain25": 25.0 / 20.0}


def find(work, pattern, what):
    return os.path.join(work, file_in(work, pattern, what))


def prepare(case, work, variant, records, binary):
    if os.path.exists(work):
        shutil.rmtree(work)
    shutil.copytree(case, work, ignore=shutil.ignore_patterns("output_*", "helpmessages"))
    for root, _, files in os.walk(work):
        for f in files:
            os.chmod(os.path.join(root, f), 0o644)
    helpmessages = os.path.join(os.path.dirname(binary), "helpmessages")
    if os.path.isdir(helpmessages):
        os.symlink(helpmessages, os.path.join(work, "helpmessages"))
    if variant.startswith("step"):
        path = find(work, r".*_frame\.txt", "frame file (*_frame.txt)")
        lines = read_text(path, "frame file").split("\n")
        at = line_index(lines, lambda line: "DTBAS" in line, "heading DTBAS", path)
        columns = lines[at].split()
        k = columns.index("DTBAS")
        fields = [lines[at + 1][7 * i:7 * i + 7] for i in range(len(columns))]
        fields[k] = "%7.2f" % float(variant[4:])
        lines[at + 1] = "".join(fields) + lines[at + 1][7 * len(columns):]
        open(path, "w").write("\n".join(lines))
    elif variant in FACTORS:
        path = find(work, r".*_met\.txt", "met file (*_met.txt)")
        lines = read_text(path, "met file").split("\n")
        if 2 * records[1] - 1 >= len(lines):
            raise InputError(f"{path}: no met record {records[1]}")
        for record in range(records[0], records[1] + 1):
            at = 2 * record - 1  # one title line, then two lines per record
            line = lines[at]
            rain = float(line[12:24]) * FACTORS[variant]
            lines[at] = line[:12] + "%12.4f" % rain + line[24:]
        open(path, "w").write("\n".join(lines))
    elif variant == "weir2":
        path = find(work, r".*_oc\.txt", "OC file (*_oc.txt)")
        lines = read_text(path, "OC file").split("\n")
        links = line_index(lines, lambda line: line.startswith("Links"), "line \"Links\"", path)
        for i in range(links + 1, len(lines)):
            values = lines[i].split()
            if len(values) == 5 and values[1] == "6.8":
                lines[i] = lines[i].replace("6.8", "2.0", 1)
                break
        else:
            raise InputError(f"{path}: no weir coefficient 6.8")
        open(path, "w").write("\n".join(lines))
    elif variant != "shipped":
        raise InputError(f"unknown variant {variant}")
    return os.path.basename(find(work, r"rundata_.+\..+", "run-data file (rundata_<name>.txt)"))


def lines_of(work, unit):
    """The lines of the output the run-data file names for `unit` (none when the run
    made no such file)."""
    path = output_of(work, unit)
    return open(path).readlines() if path else []


def totals(work):
    """Rows of the totals file: time and land-surface storage, cumulative discharge."""
    rows = []
    for line in lines_of(work, 43):
        values = line.split(",")
        try:
            rows.append((float(values[0]), float(values[10]), float(values[6])))
        except (ValueError, IndexError):
            continue
    return rows


def dated(work):
    q = []
    for line in lines_of(work, 44):
        fields = line.split()
        if len(fields) == 3:
            q.append((float(fields[1]), float(fields[2])))
    return q


def check(work, returncode, seconds):
    printed = "".join(lines_of(work, 23))
    residual = re.search(r"Residual =\s*(\S+)", printed)
    residual = residual.group(1) if residual else "none"
    rows = totals(work)
    land_end, discharge_end = (rows[-1][1], rows[-1][2]) if rows else (float("nan"),) * 2
    q = dated(work)
    peak_at, peak = max(q, key=lambda p: p[1]) if q else (0.0, 0.0)
    wet_until = max((t for t, land, _ in rows if land > 1.0 and t > peak_at), default=peak_at)
    after = [(t, v) for t, v in q if peak_at <= t <= wet_until]
    zeros = sum(1 for _, v in after if v <= 0.0)
    ratio = min((b[1] / a[1] for a, b in zip(after, after[1:]) if a[1] > 0.0), default=1.0)
    drains = land_end <= 1.0 and zeros == 0 and residual in ("0.0000", "-0.0000") and returncode == 0
    return (f"exit {returncode}, {seconds:5.1f} s, land {land_end:8.3f} mm, discharge "
            f"{discharge_end:7.2f} mm, residual {residual}, 1095 x{printed.count('WARNING 1095')}, "
            f"1030 x{printed.count('WARNING 1030')}, peak {peak:8.2f} m3/s at {peak_at:7.2f} h, "
            f"wet to {wet_until:6.1f} h: {zeros} zero steps, smallest step ratio {ratio:.3f}; "
            f"{'DRAINS' if drains else 'DOES NOT DRAIN'}")


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n")[0],
        epilog=__doc__.split("\n", 5)[5],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", help="the quendal program to run (build/release/quendal)")
    parser.add_argument("case", help="the folder of the storm case (../shared/cases/"
                        "valley-banks-storm, ...): copied for every run, never changed")
    parser.add_argument("work", help="a scratch folder: each variant runs in "
                        "WORK/<the case's folder name>/<variant>/, replacing what was there")
    parser.add_argument("--variants", default="shipped,step0.5,step0.25,rain15,rain25,weir2",
                        help="the variants to run, comma-separated (default: all six)")
    parser.add_argument("--records", default="183,186",
                        help="the first and last met record of the storm, FIRST,LAST, that "
                        "rain15 and rain25 scale (default 183,186)")
    a = parser.parse_args()
    binary = program(a.binary)
    folder(a.case, "case folder")
    try:
        records = [int(r) for r in a.records.split(",")]
        if len(records) != 2 or not 1 <= records[0] <= records[1]:
            raise ValueError
    except ValueError:
        parser.error(f"--records {a.records}: FIRST,LAST expected, 1 <= FIRST <= LAST")
    variants = a.variants.split(",")
    unknown = [v for v in variants if v not in ("shipped", "weir2") and v not in FACTORS and
               not re.fullmatch(r"step\d*\.?\d+", v)]
    if unknown:
        parser.error(f"--variants: unknown {', '.join(unknown)} (shipped, stepN, rain15, rain25, "
                     "weir2)")
    name = os.path.basename(os.path.normpath(a.case))
    for variant in variants:
        work = os.path.join(a.work, name, variant)
        rundata = prepare(a.case, work, variant, records, binary)
        started = time.time()
        run = subprocess.run([binary, "-f", rundata], cwd=work, capture_output=True)
        print(f"{name} {variant:9s}: {check(work, run.returncode, time.time() - started)}", flush=True)


if __name__ == "__main__":
    sys.exit(run(main))
