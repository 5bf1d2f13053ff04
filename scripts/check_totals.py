#!/usr/bin/env python3
"""Close the water budget of a totals file (unit 43) between every pair of its records.

    check_totals.py output_X_totals.csv [--end HOURS [--step HOURS]] [--tolerance MM]

Between any two records the change of the five storages must equal the change of
precipitation - canopy, soil and plant evaporation - discharge + aquifer flow + lateral
flow - well export. Columns are found by their titles. With --end, the last record must be
the run's end: a run stops after the first step that reaches its end date, so its last
record lies at that hour or up to one step past it (--step: the frame file's basic time
step, the run's longest; 2 h, the longest any run takes, when not given); a last record
past the end is said and passes. Prints the largest misfit and the pair it came from;
exits 1 when a pair misses by more than the tolerance (default 0.015 mm: 26 values
printed to 0.001 mm), or when the last record is before --end or more than a step past
it. Exits 2, with one line saying why, when the file
cannot be checked: it cannot be read, it is empty or not a totals file, it holds no
record (a run that stopped before its first), or a record cannot be read.
"""
import argparse
import math
import sys

INFLOWS = [("Cum Prec.", 1), ("Cum. Can. Evap.", -1), ("Cum. Soil Evap.", -1),
           ("Cum. Trans", -1), ("Cum. Discharge", -1), ("Cum. Aqu. Flow", 1),
           ("Cum. Lat. Flow", 1), ("Cum. Well Exp.", -1)]
STORES = ["Canopy Storage", "Snow Storage", "Subsurface Stor.", "Land Surf Stor.",
          "Channel Stor."]


HEADING = "Spatially Averaged Totals (mm) over the simulation"
CANNOT_CHECK = 2
LONGEST_STEP_HOURS = 2.0  # a basic time step above 2 h is cut to 2 h
PRINTED_HOURS = 5e-4      # hours are printed to 0.001 h


def read_records(path):
    """The column titles, and the hours, net inflow and storage of each record; or a
    one-line reason why the file cannot be checked."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as e:
        return None, f"cannot be read: {e.strerror or e}"
    except UnicodeDecodeError:
        return None, "not a totals file (not text)"
    if not lines:
        return None, "empty: not a totals file"
    if lines[0].strip() != HEADING or len(lines) < 2:
        return None, f"not a totals file (its first line is not \"{HEADING}\" " \
                     "followed by a line of column titles)"
    titles = [t.strip() for t in lines[1].split(",")]
    missing = [t for t, _ in INFLOWS if t not in titles] + [t for t in STORES if t not in titles]
    if missing or titles[0] != "Time(Hours)":
        return None, f"not a totals file: no column {missing or ['Time(Hours)']}"
    hours, net, stored = [], [], []
    for number, line in enumerate(lines[2:], start=3):
        if not line.strip():
            continue  # a blank line (one left at the end by an editor) holds no record
        values = [v for v in line.split(",") if v.strip()]
        try:
            if len(values) != len(titles):
                raise ValueError(f"{len(values)} values for {len(titles)} columns")
            v = [float(x) for x in values]
            # A NaN compares false with every tolerance and would pass as a balance that
            # closes.
            if not all(math.isfinite(x) for x in v):
                raise ValueError("a value that is not a number")
        except ValueError as e:
            return None, f"line {number} cannot be read ({e}): {line!r}"
        hours.append(v[0])
        net.append(sum(s * v[titles.index(t)] for t, s in INFLOWS))
        stored.append(sum(v[titles.index(t)] for t in STORES))
    if not hours:
        return None, "no records, only the headings (the run stopped before its first " \
                     "totals record)"
    return (hours, net, stored), None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("totals")
    parser.add_argument("--end", type=float)
    parser.add_argument("--step", type=float, default=LONGEST_STEP_HOURS)
    parser.add_argument("--tolerance", type=float, default=0.015)
    args = parser.parse_args()
    records, reason = read_records(args.totals)
    if records is None:
        print(f"{args.totals}: {reason}")
        return CANNOT_CHECK
    hours, net, stored = records
    worst, pair = 0.0, None
    for i in range(len(net)):
        for j in range(i + 1, len(net)):
            miss = (stored[j] - stored[i]) - (net[j] - net[i])
            if abs(miss) > abs(worst):
                worst, pair = miss, (hours[i], hours[j])
    status = 0
    print(f"{args.totals}: {len(net)} records, {hours[0]} to {hours[-1]} h; "
          f"largest misfit {worst:+.4f} mm" + (f" between {pair[0]} and {pair[1]} h" if pair else ""))
    if abs(worst) > args.tolerance:
        print(f"  exceeds {args.tolerance} mm")
        status = 1
    if args.end is not None and args.step <= 0:
        print(f"{args.totals}: --step must be above 0 h, not {args.step}")
        return CANNOT_CHECK
    if args.end is not None:
        past = hours[-1] - args.end
        if past < -PRINTED_HOURS:
            print(f"  last record at {hours[-1]} h, before the run's end at {args.end} h")
            status = 1
        elif past >= args.step + PRINTED_HOURS:
            print(f"  last record at {hours[-1]} h, the run ends at {args.end} h: its last"
                  f" step may pass the end by up to one step ({args.step} h), not more")
            status = 1
        elif past > PRINTED_HOURS:
            # The last step is not cut to end on the end date.
            print(f"  last record at {hours[-1]} h: {past:.3f} h past the end at {args.end} h,"
                  f" within one step ({args.step} h), as a run's last step may end")
    return status


if __name__ == "__main__":
    sys.exit(main())
