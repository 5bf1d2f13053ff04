"""What the bench scripts share about their arguments: the program, a catchment folder and
the files in it, each checked before a run starts, so that a wrong argument ends in one
line naming it (status 2) rather than a traceback.
"""
import os
import re
import sys


class InputError(Exception):
    """An argument or a file of the catchment folder that the script cannot use; the
    text is the one line that says why."""


def program(path):
    """The absolute path of the quendal program to run."""
    full = os.path.abspath(path)
    if not os.path.isfile(full) or not os.access(full, os.X_OK):
        raise InputError(f"{path}: no program there (build it first: build/release/quendal)")
    return full


def folder(path, what="catchment folder"):
    if not os.path.isdir(path):
        raise InputError(f"{path}: not a folder ({what} expected)")
    return path


def file_in(directory, pattern, what):
    """The name of the one file of `directory` whose whole name matches the regular
    expression `pattern`; none, or more than one (which would the user mean?), is an
    InputError."""
    names = sorted(f for f in os.listdir(directory) if re.fullmatch(pattern, f))
    if not names:
        raise InputError(f"{directory}: no {what}")
    if len(names) > 1:
        raise InputError(f"{directory}: more than one {what} ({', '.join(names)}): "
                         "keep one in the folder")
    return names[0]


def line_index(lines, predicate, what, path):
    """The index of the first line for which `predicate` holds."""
    for i, line in enumerate(lines):
        if predicate(line):
            return i
    raise InputError(f"{path}: no {what}")


def read_text(path, what):
    try:
        with open(path) as f:
            return f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise InputError(f"{path}: cannot be read as the {what} ({getattr(e, 'strerror', None) or e})")


def rundata_units(path):
    """{unit: file name as written} of the units 10 to 51 that a run-data file names
    (a title line, then a description line and a name line per unit; a blank name or
    "0" names none)."""
    lines = read_text(path, "run-data file").split("\n")
    units = {}
    for unit in range(10, 52):
        at = 2 + 2 * (unit - 10)
        if at >= len(lines):
            break
        name = lines[at].rstrip().rstrip("\r").replace("\\", "/")
        if name.strip() and name != "0":
            units[unit] = name
    return units


def output_of(work, unit):
    """The file that the run-data file of the run in `work` names for `unit`, or None
    when it names none or the run has not made it (a run stopped before it opened its
    files)."""
    rundata = file_in(work, r"rundata_.+\..+", "run-data file (rundata_<name>.txt)")
    name = rundata_units(os.path.join(work, rundata)).get(unit)
    path = os.path.join(work, name) if name else None
    return path if path and os.path.exists(path) else None


def set_rundata_unit(path, unit, name):
    """Names `name` for `unit` in a run-data file, adding unused entries up to it when
    the file ends before."""
    lines = read_text(path, "run-data file").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    at = 2 + 2 * (unit - 10)
    while len(lines) <= at:
        lines.append(f"Unit {10 + (len(lines) - 1) // 2}" if len(lines) % 2 == 1 else "0")
    lines[at] = name
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def run(main):
    """Runs `main`, turning an InputError into its one line on standard error and exit
    status 2."""
    try:
        return main()
    except InputError as e:
        print(f"{os.path.basename(sys.argv[0])}: {e}", file=sys.stderr)
        return 2
