"""scripts/check_totals.py on the files a user gives it: a totals file whose budget
closes or misses, and the files it cannot check, each named in one line with status 2.

Usage: check_totals_check.py <repository root>
"""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check_totals.py")

HEADING = "          Spatially Averaged Totals (mm) over the simulation"
TITLES = ["Time(Hours)", "Cum Prec.", "Cum. Can. Evap.", "Cum. Soil Evap.", "Cum. Trans",
          "Cum. Aqu. Flow", "Cum. Discharge", "Canopy Storage", "Snow Storage",
          "Subsurface Stor.", "Land Surf Stor.", "Channel Stor.", "Cum. Lat. Flow",
          "Cum. Well Exp."]


def record(hours, rain, discharge, subsurface):
    """A record in which the rain not yet discharged is held in the subsurface, on top
    of 100 mm there at the start: its budget closes exactly."""
    values = [hours, rain, 0, 0, 0, 0, discharge, 0, 0, subsurface, 0, 0, 0, 0]
    return ",".join("%16.3f" % v for v in values)


class CheckTotals(unittest.TestCase):
    def run_on(self, text, *args):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "output_x_totals.csv")
            if text is not None:
                with open(path, "w") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, SCRIPT, path, *args], capture_output=True,
                                  text=True)
        return done.returncode, done.stdout + done.stderr

    def test_a_budget_that_closes_and_one_that_misses(self):
        head = HEADING + "\n" + ",".join("%16s" % t for t in TITLES) + "\n"
        closes = head + record(24, 10, 2, 108) + "\n" + record(48, 30, 12, 118) + "\n"
        status, said = self.run_on(closes, "--end", "48")
        self.assertEqual(status, 0, said)
        self.assertIn("2 records", said)
        # A blank line an editor leaves at the end holds no record.
        status, said = self.run_on(closes + "\n", "--end", "48")
        self.assertEqual(status, 0, said)
        # 0.02 mm lost between the two records: beyond the 0.015 mm the printing allows.
        misses = head + record(24, 10, 2, 108) + "\n" + record(48, 30, 12, 117.98) + "\n"
        status, said = self.run_on(misses)
        self.assertEqual(status, 1, said)
        self.assertIn("exceeds", said)

    def test_the_last_record_against_the_end(self):
        # A run stops after the first step that reaches its end, so its last record may
        # lie up to one step past it; before the end, or a step or more past, it fails.
        head = HEADING + "\n" + ",".join("%16s" % t for t in TITLES) + "\n"
        cases = [
            ("at the end", 48.0, [], 0, None),
            ("printed to 0.001 h", 48.0004, [], 0, None),
            ("half a step past, default step", 48.5, [], 0, "0.500 h past the end"),
            ("one step given, printed", 49.0, ["--step", "1"], 0, "within one step"),
            ("more than the step given", 49.002, ["--step", "1"], 1, "not more"),
            ("past the longest step", 50.5, [], 1, "not more"),
            ("before the end", 47.5, [], 1, "before the run's end"),
        ]
        for what, last, extra, expected, said_part in cases:
            with self.subTest(what):
                text = head + record(24, 10, 2, 108) + "\n" + record(last, 30, 12, 118) + "\n"
                status, said = self.run_on(text, "--end", "48", *extra)
                self.assertEqual(status, expected, said)
                if said_part:
                    self.assertIn(said_part, said)
                else:
                    self.assertEqual(said.count("\n"), 1, said)
        status, said = self.run_on(head + record(48, 30, 12, 118) + "\n", "--end", "48",
                                   "--step", "0")
        self.assertEqual(status, 2, said)
        self.assertIn("--step must be above 0 h", said)

    def test_files_it_cannot_check_are_named_in_one_line(self):
        head = HEADING + "\n" + ",".join("%16s" % t for t in TITLES) + "\n"
        cases = [
            ("headings only", head, "no records"),
            ("empty", "", "empty"),
            ("missing", None, "cannot be read"),
            ("a discharge file", "discharge at the outlet - regular timestep   24.00 hours\n",
             "not a totals file"),
            ("a record cut short", head + record(24, 10, 2, 108)[:40] + "\n",
             "line 3 cannot be read"),
            # NaN fails every comparison, so it passed as a budget that closes.
            ("a value that is not a number",
             head + record(24, 10, 2, 108) + "\n" + record(48, 30, 12, 118).replace(
                 "          12.000", "             nan") + "\n",
             "line 4 cannot be read (a value that is not a number)"),
        ]
        for what, text, reason in cases:
            with self.subTest(what):
                status, said = self.run_on(text)
                self.assertEqual(status, 2, said)
                self.assertEqual(said.count("\n"), 1, said)
                self.assertIn(reason, said)
                self.assertNotIn("Traceback", said)


if __name__ == "__main__":
    unittest.main()
