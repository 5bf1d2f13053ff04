#!/usr/bin/python3
"""Restarts of an example from its hot-start records, compared with the uninterrupted run.

    bench/restart_matrix.py BINARY EXAMPLE_DIR WORK_DIR [--interval HOURS] [--kills N]
                            [--seed N] [--at HOURS]

Runs the example once writing a record every INTERVAL hours (24 by default), then restarts
it from every record (or only from the record at HOURS) and compares, at every step after
the record, the dated outlet discharge (as printed, 8 decimals), the end-state file, the
totals file (when the run names one, unit 43: every record the restart writes must be the
uninterrupted run's line of the same time, and every record of that run after the restart
must be there) and every item of the visualisation file (when the run writes one) at every
time both runs recorded after the restart (4-byte reals: the difference as a fraction
of the item's largest value in the uninterrupted run; an exact restart gives 0)
with the uninterrupted run's. Each restart asks for its record by a time in the frame file's 7-column field: the
record's own time rounded down to the decimals the field holds (the program goes on from
the first record at or after that time), and its line says which record the restart
used, as the print file gives it. EXAMPLE_DIR may be any catchment folder with one
run-data file (rundata_<name>.txt) whose frame file (unit 10) has the heading HSREAD
HSWRIT HSTIME HSINTV and that names a print file (unit 23), an end-state file (unit 42)
and a dated discharge file (unit 44); the copies name hotstart.txt for unit 28. With
--kills N it also kills N runs with SIGKILL at random moments, checks that the dated
discharge file of each holds, line by line, the uninterrupted run's discharge of every
step the killed run completed (the status file counts them), finds the whole records the
killed run left (each record's check line: its FNV-1a hash), restarts from the last of
them and compares that restart with the restart from the same record of the run that
ended cleanly and with the uninterrupted run; a killed run that left no whole record must
be refused (fatal error 1090) when restarted, and is then started again from the start
and compared with the uninterrupted run. Prints one line per restart, the largest
differences and, by item, the largest absolute difference of every visualisation item
that is not restarted exactly.

Reads the visualisation file with h5py: when the python3 it was started with has none, it
runs itself again under Debian's /usr/bin/python3 (python3-h5py), or stops saying so.
"""
import argparse
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, where the python3-h5py package is
try:
    import h5py
    import numpy as np
except ImportError:
    if os.environ.get("RESTART_MATRIX_REEXEC") != "1" and os.path.exists(SYSTEM_PYTHON) and \
            os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
        os.environ["RESTART_MATRIX_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    sys.exit(f"{os.path.basename(__file__)}: {sys.executable} has no h5py and numpy; run it "
             f"with {SYSTEM_PYTHON} (Debian's python3-h5py and python3-numpy)")

from case_folder import InputError, file_in, folder, line_index, output_of, program, \
    read_text, rundata_units, run, set_rundata_unit

HOTSTART_FILE = "hotstart.txt"
OUTPUT_UNITS = {23: "print file", 42: "end-state file", 44: "dated discharge file"}


def prepare(example, work, hotstart_fields):
    """A copy of the example whose run-data file names hotstart.txt for unit 28 and whose
    frame file holds `hotstart_fields` under the heading HSREAD HSWRIT HSTIME HSINTV.
    Returns the run-data file's name."""
    if os.path.exists(work):
        shutil.rmtree(work)
    shutil.copytree(example, work, ignore=shutil.ignore_patterns("output_*"))
    for root, _, files in os.walk(work):  # a read-only case folder gives read-only copies
        for f in files:
            os.chmod(os.path.join(root, f), 0o644)
    rundata = file_in(work, r"rundata_.+\..+", "run-data file (rundata_<name>.txt)")
    units = rundata_units(os.path.join(work, rundata))
    if 10 not in units:
        raise InputError(f"{os.path.join(example, rundata)}: names no frame file (unit 10)")
    for unit, what in OUTPUT_UNITS.items():
        if unit not in units:
            raise InputError(f"{os.path.join(example, rundata)}: names no {what} (unit {unit})")
    frame = os.path.join(work, units[10])
    lines = read_text(frame, "frame file").split("\n")
    at = line_index(lines, lambda line: "HSREAD" in line,
                    "heading HSREAD HSWRIT HSTIME HSINTV", os.path.join(example, units[10]))
    lines[at + 1] = hotstart_fields
    with open(frame, "w") as f:
        f.write("\n".join(lines))
    set_rundata_unit(os.path.join(work, rundata), 28, HOTSTART_FILE)
    return rundata


def required(work, unit):
    found = output_of(work, unit)
    if found is None:
        raise SystemExit(f"{work}: the run made no {OUTPUT_UNITS.get(unit, 'file')} (unit {unit})")
    return found


def discharge(work):
    """Dated discharge by the hours column, as printed."""
    q = {}
    for line in open(required(work, 44)):
        fields = line.split()
        if len(fields) == 3:
            q[fields[1]] = float(fields[2])
    return q


def end_state(work):
    return open(required(work, 42)).read()


def printed(work):
    return open(required(work, 23)).read()


def vis_items(work):
    """Every recorded item of the visualisation file: {item/dataset: (times, values)};
    none when the run writes no visualisation file."""
    items = {}
    path = output_of(work, 50)
    if path is None:
        return items
    with h5py.File(path, "r") as f:
        for name, group in f["items"].items():
            times = group["time"][:]
            for key in group:
                if key == "value" or key.endswith("_value"):
                    items[f"{name}/{key}"] = (times, group[key][:])
    return items


def compare_vis(restarted, whole, after, absolute):
    """The largest difference, over every item and every time both runs recorded later
    than `after`, as a fraction of the item's largest value in the uninterrupted run, the
    item where it lies, and the same at the restart time itself (whose record has no step
    behind it). `absolute` collects, by item, the largest difference in the item's units
    after the restart."""
    worst, where, at_restart = 0.0, "", 0.0
    for key, (times, values) in vis_items(restarted).items():
        whole_times, whole_values = whole[key]
        row = {round(float(h), 6): i for i, h in enumerate(whole_times)}
        largest = np.nanmax(np.abs(whole_values)) if np.isfinite(whole_values).any() else 0.0
        for j, h in enumerate(times):
            i = row.get(round(float(h), 6))
            if i is None or h < after - 1e-6:
                continue
            a, b = whole_values[i], values[j]
            if not np.array_equal(np.isnan(a), np.isnan(b)):
                d = difference = float("inf")
            else:
                d = np.nan_to_num(np.abs(a.astype(np.float64) - b.astype(np.float64)))
                d = float(d.max()) if d.size else 0.0
                difference = d / largest if largest > 0 else (0.0 if d == 0 else float("inf"))
            if h <= after + 1e-6:
                at_restart = max(at_restart, difference)
                continue
            if d > 0:
                absolute[key] = max(absolute.get(key, 0.0), d)
            if difference > worst:
                worst, where = difference, f"{key} at {float(h):.3f} h"
    return worst, where, at_restart


def totals(work):
    """The records of the totals file (unit 43) by their time, as printed; None when the
    run-data file names no totals file."""
    path = output_of(work, 43)
    if path is None:
        return None
    records = {}
    for line in open(path).read().split("\n")[2:]:  # after the title and the headings
        if line.strip():
            records[line.split(",")[0].strip()] = line
    return records


def compare_totals(restarted, whole, after):
    """The restarted run's totals file against the uninterrupted run's: its records that
    are not the uninterrupted run's line of the same time (other values, or a time the
    uninterrupted run has no record at), and the uninterrupted run's records after the
    restart time that it lacks. None when the run writes no totals file."""
    if whole is None:
        return None
    mine = totals(restarted) or {}
    differ = sum(1 for t, line in mine.items() if whole.get(t) != line)
    missing = sum(1 for t in whole if float(t) > after + 5e-4 and t not in mine)
    return len(mine), differ, missing


def totals_text(result):
    if result is None:
        return "no totals file"
    records, differ, missing = result
    if not differ and not missing:
        return f"totals file the same ({records} records)"
    return f"TOTALS FILE DIFFERENT ({differ} of {records} records not the uninterrupted run's, " \
           f"{missing} of its records missing)"


def dated_lines(work):
    return open(required(work, 44)).read().split("\n")


def steps_completed(work):
    """The step count of the status file (written after all of a step's outputs); 0 when
    there is none yet, or none complete."""
    status = output_of(work, 22)
    found = re.search(r"Number of steps =\s*(\d+) steps", open(status).read()) if status else None
    return int(found.group(1)) if found else 0


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def whole_records(text):
    """The times of the records of a hot-start file that are whole, and the number of
    characters after the last of them: a whole record runs from a line "time= ..." to a
    check line "CHECK= count hash" that ends with a line end and whose hash is the FNV-1a
    hash of the record's lines before it (each with one line feed, carriage returns left
    out). A record cut short by a kill fails that check."""
    lines = text.split("\n")
    times, start, offset, end = [], None, 0, 0
    for i, line in enumerate(lines):
        offset += len(line) + 1
        line = line.rstrip("\r")
        if line.startswith("time="):
            start = i
        elif line.startswith("CHECK=") and start is not None:
            body = "".join(x.rstrip("\r") + "\n" for x in lines[start:i]).encode()
            fields = line.split()
            if i + 1 < len(lines) and len(fields) == 3 and fields[2] == "%016x" % fnv1a64(body):
                times.append(float(lines[start].split()[1]))
                end = offset
            start = None
    return times, len(text) - end


def restart_field(t, before):
    """The HSTIME that restarts from the record at `t` hours, in the frame file's
    7-column field: the program goes on from the first record at or after HSTIME (less
    1e-6 h), so the record's time is rounded down (never up, which past 1000 h would
    skip to the next record) to as many decimals as the field holds; the field is read
    as written when it has a point. None when that time is not after the record before
    (`before`), which the field cannot tell apart."""
    for decimals in range(5, -1, -1):
        scale = 10 ** decimals
        value = math.floor(t * scale) / scale
        text = "%.*f" % (decimals, value) + ("." if decimals == 0 else "")
        if len(text) <= 7:
            if before is not None and not value - 1e-6 > before:
                return None
            return text.rjust(7)
    raise SystemExit(f"{t} h does not fit a 7-column field")


def fixed_field(value, width=7):
    """`value` in a fixed field of `width` columns, always with a decimal point: a real
    written without one takes the field's implied decimals (2 for the hot-start times, so
    that "12" would be 0.12 h). As many decimals as fit."""
    for decimals in range(6, -1, -1):
        text = "%.*f" % (decimals, value) + ("." if decimals == 0 else "")
        if len(text) <= width:
            return text.rjust(width)
    raise SystemExit(f"{value} does not fit a {width}-column field")


def fields(read, write, restart, interval):
    """The hot-start controls: `restart` is the HSTIME field as written, or a time in
    hours."""
    if not isinstance(restart, str):
        restart = fixed_field(restart)
    return "%7s%7s%s%s" % ("T" if read else "F", "T" if write else "F", restart,
                           fixed_field(interval))


def restarted_at(work):
    """The time of the record the restart went on from, as its print file gives it (2
    decimals), or None when it gives none (the restart was refused)."""
    found = re.search(r"HOTSTART OF SIMULATION AT TIME\s+(\S+)", printed(work))
    return float(found.group(1)) if found else None


def record_of(times, hours):
    """The number (from 1) of the record whose time, printed to 2 decimals, is `hours`."""
    if hours is None:
        return None
    nearest = min(range(len(times)), key=lambda i: abs(times[i] - hours))
    return nearest + 1 if abs(times[nearest] - hours) <= 0.0051 else None


def compare(restarted, whole_q, whole_end, peak):
    q = discharge(restarted)
    worst = max((abs(v - whole_q[h]) for h, v in q.items() if h in whole_q), default=0.0)
    unmatched = sum(1 for h in q if h not in whole_q)
    return len(q), unmatched, worst / peak, end_state(restarted) == whole_end


def restart(example, work, binary, field, interval, records):
    """A copy restarted with HSTIME `field` from the hot-start file text `records`."""
    rundata = prepare(example, work, fields(True, False, field, interval))
    with open(os.path.join(work, HOTSTART_FILE), "w") as f:
        f.write(records)
    return subprocess.run([binary, "-f", rundata], cwd=work, capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     epilog=__doc__.split("\n\n", 2)[2],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", help="the quendal program to run (build/release/quendal)")
    parser.add_argument("example", help="the folder of the catchment (examples/upland, ...): "
                        "copied for every run, never changed")
    parser.add_argument("work", help="a scratch folder: every run's copy goes under "
                        "WORK/<the example's folder name>/, replacing what an earlier use left there")
    parser.add_argument("--interval", type=float, default=24.0, metavar="HOURS",
                        help="hours between the hot-start records (default 24)")
    parser.add_argument("--kills", type=int, default=0, metavar="N",
                        help="also kill N runs with SIGKILL at random moments and restart each "
                        "from the last whole record it left, or from the start when it left "
                        "none (default 0)")
    parser.add_argument("--seed", type=int, default=1,
                        help="seed of the random moments of the kills (default 1)")
    parser.add_argument("--at", type=float, default=None, metavar="HOURS",
                        help="restart only from the record at this time (default: from every "
                        "record)")
    a = parser.parse_args()
    binary = program(a.binary)
    folder(a.example)
    name = os.path.basename(os.path.normpath(a.example))

    whole = os.path.join(a.work, name, "whole")
    rundata = prepare(a.example, whole, fields(False, True, 0.0, a.interval))
    started = time.time()
    ran = subprocess.run([binary, "-f", rundata], cwd=whole, capture_output=True)
    duration = time.time() - started
    if ran.returncode != 0:
        raise InputError(f"{a.example}: the uninterrupted run ended with status "
                         f"{ran.returncode}: {ran.stdout.decode(errors='replace').strip()[-300:]}")
    records = open(os.path.join(whole, HOTSTART_FILE)).read()
    times, _ = whole_records(records)
    whole_q, whole_end = discharge(whole), end_state(whole)
    whole_vis, whole_dated = vis_items(whole), dated_lines(whole)
    whole_totals = totals(whole)
    peak = max((abs(v) for v in whole_q.values()), default=0.0) or 1.0
    warnings = printed(whole).count("WARNING")
    print(f"{name}: peak {peak:.6g} m3/s, {len(whole_q)} steps, {len(times)} records, "
          f"{len(whole_vis)} recorded items, record size {len(records) // max(len(times), 1)} "
          f"bytes, {warnings} warnings on the print file")

    worst, worst_vis, absolute, wrong_record = 0.0, 0.0, {}, 0
    faults = 0  # lines in capitals: a restart that did not give the uninterrupted run
    for i, t in enumerate(times):
        if a.at is not None and abs(t - a.at) > 1e-3:
            continue
        field = restart_field(t, times[i - 1] if i else None)
        if field is None:
            print(f"  record {i + 1} ({t:.3f} h): no 7-column time tells it from the record before")
            continue
        restarted = os.path.join(a.work, name, f"restart{i:03d}")
        run_ = restart(a.example, restarted, binary, field, a.interval, records)
        used = record_of(times, restarted_at(restarted))
        if used is None:
            print(f"  record {i + 1} ({t:.3f} h), HSTIME {field.strip()}: exit {run_.returncode}, "
                  f"NO RECORD RESTORED")
            wrong_record += 1
            continue
        after = times[used - 1]
        steps, unmatched, difference, same_end = compare(restarted, whole_q, whole_end, peak)
        totals_result = compare_totals(restarted, whole_totals, after)
        faults += not same_end
        faults += totals_result is not None and (totals_result[1] > 0 or totals_result[2] > 0)
        vis, where, at_restart = compare_vis(restarted, whole_vis, after, absolute)
        warnings = printed(restarted).count("WARNING 1097")
        worst, worst_vis = max(worst, difference), max(worst_vis, vis)
        wrong_record += used != i + 1
        restored = (f"restarted from record {used}" if used == i + 1 else
                    f"RESTARTED FROM RECORD {used} ({after:.3f} h)")
        print(f"  record {i + 1} ({t:.3f} h), HSTIME {field.strip()}: {restored}, exit "
              f"{run_.returncode}, {steps} steps ({unmatched} unmatched), largest difference "
              f"{difference:.2e} of the peak, end state {'the same' if same_end else 'DIFFERENT'}, "
              f"visualisation items {vis:.2e} of their largest{' (' + where + ')' if where else ''}, "
              f"{at_restart:.2e} at the restart time, {totals_text(totals_result)}; "
              f"{warnings} warnings 1097")
    print(f"  largest difference over all restarts: {worst:.2e} of the peak, visualisation "
          f"{worst_vis:.2e}; {wrong_record} restarts not from the record asked for")
    if absolute:
        print("  largest absolute difference after the restarts, by item (its units): " +
              ", ".join(f"{key} {d:.2e}" for key, d in sorted(absolute.items())))

    random.seed(a.seed)
    for k in range(a.kills):
        killed = os.path.join(a.work, name, f"killed{k:02d}")
        rundata = prepare(a.example, killed, fields(False, True, 0.0, a.interval))
        process = subprocess.Popen([binary, "-f", rundata], cwd=killed,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The program waits half a second after its last step: kill within the steps.
        delay = random.uniform(0.01, max(0.05, duration - 0.55))
        time.sleep(delay)
        if process.poll() is not None:
            print(f"  kill after {delay:.3f} s: the run had ended")
            continue
        process.send_signal(signal.SIGKILL)
        process.wait()
        # Every step up to the one the status file counts wrote its dated discharge (the
        # status file comes after the step's outputs), each line as the uninterrupted run
        # wrote it. A kill before the run had opened its files left none of them.
        if output_of(killed, 44) is None:
            print(f"  kill after {delay:.3f} s: before the run had created its outputs")
        else:
            lines, completed = dated_lines(killed), steps_completed(killed)
            written = len(lines) - 1
            whole_lines = lines[-1] == "" and lines[:-1] == whole_dated[:written]
            faults += not whole_lines or written < completed
            print(f"  kill after {delay:.3f} s: {completed} steps completed, {written} dated "
                  f"discharge lines, "
                  f"{'each the uninterrupted run' + chr(39) + 's' if whole_lines else 'NOT THE SAME'}"
                  f"{'' if written >= completed else ', LINES MISSING'}")
        hotstart = os.path.join(killed, HOTSTART_FILE)
        left = open(hotstart).read() if os.path.exists(hotstart) else None
        if left is not None:
            kept, cut = whole_records(left)
            restarted = killed + "_restarted"
            if kept:
                t = kept[-1]
                field = restart_field(t, kept[-2] if len(kept) > 1 else None)
                restart(a.example, restarted, binary, field, a.interval, left)
                used = record_of(times, restarted_at(restarted))
                clean = killed + "_clean"
                restart(a.example, clean, binary, field, a.interval, records)
                same_clean = (discharge(restarted) == discharge(clean) and
                              end_state(restarted) == end_state(clean))
                _, unmatched, difference, same_end = compare(restarted, whole_q, whole_end, peak)
                vis, _, _ = compare_vis(restarted, whole_vis, t, {})
                asked = record_of(times, t)
                faults += used != asked or not same_clean or not same_end
                restored = (f"restarted from it" if used == asked else
                            f"RESTARTED FROM RECORD {used}" if used else "NO RECORD RESTORED")
                print(f"  kill after {delay:.3f} s: {len(kept)} whole records and {cut} bytes "
                      f"of a record cut short left; the last whole one, record {asked} "
                      f"({t:.3f} h), HSTIME "
                      f"{field.strip()}: {restored}, "
                      f"{'matches' if same_clean else 'DIFFERS FROM'} the restart from the "
                      f"clean file; against the uninterrupted run {difference:.2e} of the peak, "
                      f"end state {'the same' if same_end else 'DIFFERENT'}, visualisation "
                      f"{vis:.2e}")
                continue
            restart(a.example, restarted, binary, fixed_field(0.0), a.interval, left)
            refused = "FATAL ERROR 1090" in printed(restarted)
            faults += not refused
            print(f"  kill after {delay:.3f} s: {len(left)} bytes left, no whole record: the "
                  f"restart is {'refused with 1090' if refused else 'NOT REFUSED'}")
        else:
            print(f"  kill after {delay:.3f} s: no hot-start file left")
        # No record to restart from: the run starts again from the start, as the user would
        # start it, and must give the uninterrupted run.
        again = killed + "_from_start"
        rundata = prepare(a.example, again, fields(False, False, 0.0, a.interval))
        run_ = subprocess.run([binary, "-f", rundata], cwd=again, capture_output=True)
        same = discharge(again) == whole_q and end_state(again) == whole_end
        faults += not same
        print(f"  kill after {delay:.3f} s: restart from the start: exit {run_.returncode}, "
              f"{'the uninterrupted run' + chr(39) + 's discharge and end state' if same else 'DIFFERS FROM the uninterrupted run'}")
    faults += wrong_record
    if faults:
        print(f"{name}: {faults} of the checks above failed (the lines in capitals)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(run(main))
