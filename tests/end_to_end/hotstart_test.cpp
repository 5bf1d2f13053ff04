// Hot-start records through the whole program: a run restarted from a record continues
// as the uninterrupted run did, and a file cut while it was written restarts from its
// last complete record or stops before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "contaminant/cm_saved_state.h"
#include "example_copy.h"
#include "sediment/sy_saved_state.h"
#include "services/formatted_writer.h"
#include "services/record_reader.h"
#include "services/records.h"

namespace quendal::testing {
namespace {

// A copy of an example whose run-data file names hotstart.txt as its hot-start file.
struct HotstartRun : ExampleCopy {
  explicit HotstartRun(const std::string& example, const std::string& folder = "")
      : ExampleCopy(example, folder) {
    replace("rundata_" + name + ".txt", "(unit 28)\n0", "(unit 28)\nhotstart.txt");
  }
  void set_end(const std::string& date) { replace(name + "_frame.txt", "1990 1 11 0 0", date); }
  // The record under the heading "HSREAD HSWRIT HSTIME HSINTV".
  void set_hotstart(const std::string& values) {
    std::string text = read_file(root + "/" + name + "_frame.txt");
    const std::size_t at = text.find('\n', text.find(" HSREAD HSWRIT HSTIME HSINTV")) + 1;
    text.replace(at, text.find('\n', at) - at, values);
    dir.write("example/" + name + "_frame.txt", text);
  }
  // Dated outlet discharge by hour.
  std::map<double, double> discharge() {
    std::map<double, double> q;
    for (const std::string& line : lines_of(output("output_" + name + "_dated_discharge.txt"))) {
      // The date stamp holds "/", which ends a free-format read: take the two numbers after it.
      StringSource record({line.substr(line.find(' '))});
      double hours = 0.0, value = 0.0;
      read_list(record, hours, value);
      q[hours] = value;
    }
    return q;
  }
  std::string end_state() { return output("output_" + name + "_end_state.txt"); }
};

// The example over three days, snow on, writing a record every 24 hours into
// hotstart.txt. Its soils conduct nothing, so the state is the surface, the canopy, the
// snow and the heads.
struct HotstartExample : HotstartRun {
  HotstartExample() : HotstartRun("example") {
    make_soils_impermeable();
    set_end("1990 1 4 0 0");
    set_hotstart("      F      T    0.0   24.0");
  }
};

// The banks example (snow, banks, sediment, water moving in the soils and through the
// channel beds) over its first 15 hours, in its first storm, with a record every 5
// hours: at 1 (the first step), 5, 10 and 15 hours.
struct StormRun : HotstartRun {
  StormRun() : HotstartRun("banks") {
    set_end("1990 1 1 15 0");
    set_hotstart("      F      T    0.0    5.0");
  }
};

// The contaminant example (sediment from the run's start, contaminants from hour 24: a
// spill, its daughter and a rain tracer, through soils, banks and channel beds) over its
// first 63 hours, with a record every 27 hours: at 1 (the first step), 27 and 54 hours,
// the last in the second storm (rain from hour 50 to 59), when water, sediment and
// contaminants run over the ground and through the channels.
struct ContaminantRun : HotstartRun {
  ContaminantRun() : HotstartRun("contaminant") {
    set_end("1990 1 3 15 0");
    set_hotstart("      F      T    0.0   27.0");
  }
};

// What sediment and contaminants hold when a run ends: every value their steps carry to
// the next (as a record would hold it), the last step's sediment discharge over every
// face, the concentrations of every cell in both regions, and each element's
// accumulated water-balance error.
std::map<std::string, std::vector<double>> component_state(const Model& m) {
  std::map<std::string, std::vector<double>> state;
  for (const SavedState& saved : {SY_SAVE_STATE(m.frame, m.sediment), CM_SAVE_STATE(m)}) {
    for (const SavedItem& item : saved.items) state[item.label] = item.values;
  }
  const auto all = [&](const char* name, const double* data, long size) {
    state[name] = std::vector<double>(data, data + size);
  };
  const Array3<double>& s = m.sediment.SY_FACE_SEDIMENT_DISCHARGE;
  all("SY_FACE_SEDIMENT_DISCHARGE", s.data(), s.extent(1) * s.extent(2) * s.extent(3));
  for (const Array3<double>* c : {&m.contaminant.CM_REL_CONC_DYNAMIC, &m.contaminant.CM_REL_CONC_DEAD_SPACE}) {
    all(c == &m.contaminant.CM_REL_CONC_DYNAMIC ? "all dynamic" : "all dead space", c->data(),
        c->extent(1) * c->extent(2) * c->extent(3));
  }
  all("ELEMENT_BALANCE_ERROR", m.output.ELEMENT_BALANCE_ERROR.data(), m.output.ELEMENT_BALANCE_ERROR.size());
  return state;
}

// Every value of `actual` is the value of `expected`: an exact restart computes the same
// doubles.
void expect_same_state(const std::map<std::string, std::vector<double>>& actual,
                       const std::map<std::string, std::vector<double>>& expected,
                       const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (const auto& [name, values] : expected) {
    ASSERT_TRUE(actual.count(name)) << what << ": " << name;
    const std::vector<double>& got = actual.at(name);
    ASSERT_EQ(got.size(), values.size()) << what << ": " << name;
    const auto first = std::mismatch(values.begin(), values.end(), got.begin());
    EXPECT_TRUE(first.first == values.end())
        << what << ": " << name << " value " << (first.first - values.begin()) << " is "
        << *first.second << " where the uninterrupted run has " << *first.first;
  }
}

// Hours of the records in the file.
std::vector<double> record_times(const std::string& text) {
  std::vector<double> times;
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("time=")) times.push_back(std::stod(line.substr(5)));
  }
  return times;
}

// The restart refused before its first step with fatal 1090 whose message holds
// `expected`, and its hot-start file `text` left as it was.
void expect_refused(HotstartRun& restarted, const std::string& text, const std::string& expected) {
  restarted.dir.write("example/hotstart.txt", text);
  const CommandResult r = restarted.run();
  EXPECT_EQ(r.status, 1) << r.output;
  const std::string print = restarted.print();
  EXPECT_NE(print.find("FATAL ERROR 1090"), std::string::npos) << print;
  EXPECT_NE(print.find(expected), std::string::npos) << print;
  EXPECT_EQ(print.find("HOTSTART OF SIMULATION"), std::string::npos);
  EXPECT_EQ(restarted.output("hotstart.txt"), text);
}

// The dated discharge and the end state of the restarted run equal the uninterrupted
// run's from the restart on: the files print 8 decimals, and the same state gives the
// same digits.
void expect_same_run_from(HotstartRun& restarted, HotstartRun& whole, double from,
                          double step = 1.0) {
  const std::map<double, double> a = whole.discharge(), b = restarted.discharge();
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.begin()->first, from + step, 1e-6);  // hours printed to 8 decimals
  EXPECT_EQ(b.rbegin()->first, a.rbegin()->first);
  for (const auto& [hours, q] : b) {
    ASSERT_TRUE(a.count(hours)) << hours;
    EXPECT_EQ(q, a.at(hours)) << hours << " h";
  }
  EXPECT_EQ(restarted.end_state(), whole.end_state());
}

// The hot-start file `file` as versions wrote it before records carried a check: no
// mark after the first line's values, no check line at the end of each record.
std::string unchecked(const std::string& file) {
  std::string earlier;
  for (std::string line : lines_of(file)) {
    if (line.starts_with("CHECK=")) continue;
    if (line.starts_with("time=")) line = line.substr(0, line.rfind(" CHECK=FNV1A64"));
    earlier += line + "\n";
  }
  return earlier;
}

// The hot-start file `file` in the layout of an earlier version: every record without
// its check and without its items from the one labelled `first` up to the heads, which
// the records then carry directly after what precedes that item.
std::string without_items(const std::string& file, const std::string& first) {
  std::string earlier;
  bool left_out = false;
  for (const std::string& line : lines_of(unchecked(file))) {
    if (line.starts_with(first)) left_out = true;
    if (line.starts_with("vspsi=")) left_out = false;
    if (!left_out) earlier += line + "\n";
  }
  return earlier;
}

TEST(Hotstart, RestartFromTheFortyEightHourRecordContinuesTheRun) {
  HotstartExample whole;
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  // The first record after the first step (the mark starts at 0), then every 24 h.
  EXPECT_EQ(record_times(file), (std::vector<double>{1.0, 24.0, 48.0, 72.0}));

  HotstartExample restarted;
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      T   30.0   24.0");  // the first record at or after 30 h
  ASSERT_EQ(restarted.run().status, 0) << restarted.print();
  EXPECT_NE(restarted.print().find(" ^^^ HOTSTART OF SIMULATION AT TIME      48.00 ^^^"),
            std::string::npos);
  expect_same_run_from(restarted, whole, 48.0);
  // Records up to the restart kept, the later ones this run's: 49 h (the mark is the
  // restart time) and 72 h.
  EXPECT_EQ(record_times(restarted.output("hotstart.txt")),
            (std::vector<double>{1.0, 24.0, 48.0, 49.0, 72.0}));
  EXPECT_NE(restarted.print().find("are replaced by this run's"), std::string::npos);

  // The same record in the layout of earlier versions, whose heads follow the meltwater
  // slugs directly, is still read. With soils that conduct nothing and no banks, what
  // such a record lacks (the element order, the booked moisture contents and
  // conductivities, the links' net rain) moves no water, so the restart is exact too.
  const std::string earlier = without_items(file, "ISORT=");
  ASSERT_LT(earlier.size(), file.size());
  HotstartExample from_earlier;
  from_earlier.dir.write("example/hotstart.txt", earlier);
  from_earlier.set_hotstart("      T      F   48.0   24.0");
  ASSERT_EQ(from_earlier.run().status, 0) << from_earlier.print();
  expect_same_run_from(from_earlier, whole, 48.0);

  // So is a record without the counters and the outputs' state, from `RUN_COUNTERS=` to
  // `DISCHARGE_AVERAGING=` (the layout before they were kept): the water goes on exactly,
  // and the totals, which then start again from 0, are the restart's own.
  std::string without_outputs;
  bool left_out = false;
  for (const std::string& line : lines_of(unchecked(file))) {
    if (line.starts_with("RUN_COUNTERS=")) left_out = true;
    if (line.starts_with("SY_STATE=") || line.starts_with("CM_STATE=") || line.starts_with("vspsi=")) {
      left_out = false;
    }
    if (!left_out) without_outputs += line + "\n";
  }
  ASSERT_EQ(without_outputs.find("WELL_ABSTRACTION="), std::string::npos);
  HotstartExample from_without_outputs;
  from_without_outputs.dir.write("example/hotstart.txt", without_outputs);
  from_without_outputs.set_hotstart("      T      F   48.0   24.0");
  ASSERT_EQ(from_without_outputs.run().status, 0) << from_without_outputs.print();
  expect_same_run_from(from_without_outputs, whole, 48.0);
}

std::map<std::string, std::vector<double>> record_items(const std::string& file, double time);

// The records of a totals file (after its title and headings), by the time in their
// first field, as printed.
std::map<std::string, std::string> totals_records(const std::string& text) {
  std::map<std::string, std::string> records;
  const std::vector<std::string> lines = lines_of(text);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(' ') == std::string::npos) continue;
    std::string time = lines[i].substr(0, lines[i].find(','));
    time.erase(0, time.find_first_not_of(' '));
    records[time] = lines[i];
  }
  return records;
}

// The totals file and the interval means of the outlet discharge of the restarted run
// are the uninterrupted run's from the restart on: the same records at the same times,
// to the printed digit, none missing.
void expect_same_outputs_from(HotstartRun& restarted, HotstartRun& whole, double from) {
  const std::string totals = "output_" + whole.name + "_totals.csv";
  const std::map<std::string, std::string> a = totals_records(whole.output(totals)),
                                           b = totals_records(restarted.output(totals));
  std::size_t after = 0;
  for (const auto& [time, line] : a) after += std::stod(time) > from + 1e-3;
  EXPECT_EQ(b.size(), after) << restarted.output(totals);
  for (const auto& [time, line] : b) {
    ASSERT_TRUE(a.count(time)) << "a totals record at " << time << " h";
    EXPECT_EQ(line, a.at(time)) << time << " h";
  }
  // Every interval mean the restart writes closes an interval of the uninterrupted run:
  // the last records of its file, the accumulation of the interval the restart fell in
  // carried over.
  const std::string interval = "output_" + whole.name + "_discharge.txt";
  // Past the heading and the line of the extra points.
  const auto means_of = [&](HotstartRun& run) {
    const std::vector<std::string> lines = lines_of(run.output(interval));
    return std::vector<std::string>(lines.begin() + std::min<long>(2, static_cast<long>(lines.size())),
                                    lines.end());
  };
  const std::vector<std::string> whole_means = means_of(whole), means = means_of(restarted);
  ASSERT_FALSE(means.empty());
  ASSERT_LE(means.size(), whole_means.size());
  EXPECT_TRUE(std::equal(means.begin(), means.end(),
                         whole_means.end() - static_cast<long>(means.size())))
      << restarted.output(interval) << "\n" << whole.output(interval);
}

// A well whose water goes to another element (element 37 pumps from its soil, element 42
// receives the water on its ground): the ET step of a step gives the receiving element
// the abstraction of the step before, so the record carries that abstraction. The
// restart from 96 h, while the well pumps, continues the run to the last printed digit
// (without it, the receiving square's first step lacked the well's water: 0.5 mm of
// surface water and 3.7e-4 of the peak discharge apart).
TEST(Hotstart, RestartWithAWellDeliveringToAnotherElementIsExact) {
  const auto well_to_42 = [](HotstartRun& run) {
    run.replace("example_vss.txt", "\n37 1 0\n", "\n37 1 42\n");
    run.set_end("1990 1 7 0 0");
  };
  HotstartRun whole("example");
  well_to_42(whole);
  whole.set_hotstart("      F      T    0.0   24.0");
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_EQ(record_times(file).size(), 7u);
  // The well pumps at the record: element 37 holds an abstraction, and no other element.
  const std::map<std::string, std::vector<double>> items = record_items(file, 96.0);
  const std::vector<double>& abstraction = items.at("WELL_ABSTRACTION=");
  for (std::size_t e = 0; e < abstraction.size(); ++e) {
    if (e + 1 == 37) {
      EXPECT_GT(abstraction[e], 0.0);
    } else {
      EXPECT_EQ(abstraction[e], 0.0) << "element " << e + 1;
    }
  }

  HotstartRun restarted("example");
  well_to_42(restarted);
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      F   96.0   24.0");
  ASSERT_EQ(restarted.run().status, 0) << restarted.print();
  expect_same_run_from(restarted, whole, 96.0);
  expect_same_outputs_from(restarted, whole, 96.0);
}

// The totals file's record mark (a record at the first step after every 24 h) and the
// running interval of the outlet's mean discharge go on from the record: a restart from
// the 60 h record of records every 30 h (the totals mark then at 72 h, the 24-hourly
// mean at 48 h) writes its totals at the uninterrupted run's times, not one a step
// until a mark restarted from 0 catches up, and each record and mean as that run wrote
// it.
TEST(Hotstart, RestartWritesTheTotalsAtTheRunsTimes) {
  HotstartRun whole("example");
  whole.set_end("1990 1 6 0 0");
  whole.set_hotstart("      F      T    0.0   30.0");
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  const std::vector<double> times = record_times(file);
  ASSERT_GE(times.size(), 3u);
  const double from = times[2];
  ASSERT_GE(from, 60.0);
  ASSERT_LT(from, 72.0);

  HotstartRun restarted("example");
  restarted.set_end("1990 1 6 0 0");
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      F   60.0   30.0");
  ASSERT_EQ(restarted.run().status, 0) << restarted.print();
  expect_same_run_from(restarted, whole, from);
  expect_same_outputs_from(restarted, whole, from);
  // Three records after the restart, at the first steps after 72, 96 and 120 h (the
  // last step passes the end), where a mark started again from 0 writes one a step.
  EXPECT_EQ(totals_records(restarted.output("output_example_totals.csv")).size(), 3u);
}

// In the storm (rain from hour 6 to 14, 2.45 mm/h at its height at 10 h), with water
// moving through the soils and the channel beds, the restart from the 10 h record
// continues the run to the last printed digit: the record holds
// everything a step carries over to the next. The restart from the record at the end
// of the run takes no step and leaves the same end state.
TEST(Hotstart, RestartInAStormContinuesTheRunExactly) {
  StormRun whole;
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_EQ(record_times(file), (std::vector<double>{1.0, 5.0, 10.0, 15.0}));

  StormRun restarted;
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      F   10.0    5.0");
  ASSERT_EQ(restarted.run().status, 0) << restarted.print();
  expect_same_run_from(restarted, whole, 10.0);

  // A record without the item the subsurface extrapolates its first heads from (the
  // layout before it was kept) is still read; the restart's first step then starts its
  // columns from the saved heads, so that each column's heads end within the column
  // iteration's 1e-4 m of the saved run's rather than on them. The outlet discharge
  // then follows the saved run to within a thousandth of the storm's peak, the
  // agreement that tolerance holds the examples' discharge to.
  const std::string earlier = without_items(file, "PSI_START=");
  ASSERT_LT(earlier.size(), file.size());
  ASSERT_NE(earlier.find("ISORT="), std::string::npos);
  StormRun from_earlier;
  from_earlier.dir.write("example/hotstart.txt", earlier);
  from_earlier.set_hotstart("      T      F   10.0    5.0");
  ASSERT_EQ(from_earlier.run().status, 0) << from_earlier.print();
  const std::map<double, double> a = whole.discharge(), b = from_earlier.discharge();
  double peak = 0.0;
  for (const auto& [hours, q] : a) peak = std::max(peak, std::fabs(q));
  ASSERT_GT(peak, 0.0);
  ASSERT_EQ(b.size(), 5u);
  for (const auto& [hours, q] : b) {
    ASSERT_TRUE(a.count(hours)) << hours;
    EXPECT_NEAR(q, a.at(hours), 1e-3 * peak) << hours << " h";
  }

  StormRun ended;
  ended.dir.write("example/hotstart.txt", file);
  ended.set_hotstart("      T      F   15.0    5.0");
  ASSERT_EQ(ended.run().status, 0) << ended.print();
  EXPECT_TRUE(ended.discharge().empty());
  EXPECT_EQ(ended.end_state(), whole.end_state());
}

// The upland example's weir follows a level-discharge table whose operating column is
// chosen once a day (at 03:00) and kept in between: on the second day the pool stood
// high enough to draw the board. A restart between two choices goes on with the column
// chosen last, so the half-hourly discharge of the restart from the 48.5 h record is the
// uninterrupted run's to the last digit (with the first column it flickers off by up to
// 8e-3 of the peak).
TEST(Hotstart, RestartKeepsTheWeirTablesOperatingColumn) {
  HotstartRun whole("upland");
  whole.set_hotstart("      F      T    0.0   24.0");
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  // The half-hour steps' clock carries round-off: the records' times within 1e-9 h.
  const std::vector<double> times = record_times(file);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0], 0.5, 1e-9);
  EXPECT_NEAR(times[1], 24.0, 1e-9);
  EXPECT_NEAR(times[2], 48.5, 1e-9);
  EXPECT_NE(file.find("ZQ_COLUMN= 3\n"), std::string::npos) << "the board drawn by 48.5 h";

  HotstartRun restarted("upland");
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      F   48.5   24.0");
  ASSERT_EQ(restarted.run().status, 0) << restarted.print();
  expect_same_run_from(restarted, whole, times[2], 0.5);
}

// Every record the restart reads is checked: those before the one restored and that
// one (the last, at 15 h, here): times that do not increase, a level no surface water
// reaches and a head that is not a number each stop the run before its first step with
// 1090 naming the record and the item, and the file is left as it was. A record after
// the one restored is not read: the same impossible level there does not stop a
// restart from the 5 h record. (Records without a check, as earlier versions wrote
// them: a changed value in a checked record fails its check first.)
TEST(Hotstart, ImpossibleRecordsAreRefusedNamingRecordAndItem) {
  StormRun whole;
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = unchecked(whole.output("hotstart.txt"));
  // `text` with the first value after the first `label` of record `n` (from 1) replaced.
  const auto with_value = [](std::string text, int n, const std::string& label,
                             const std::string& value) {
    std::size_t at = 0;
    for (int k = 1; k < n; ++k) at = text.find("time=", at + 1);
    at = text.find(label, at) + label.size() + 1;
    text.replace(at, text.find_first_of(" \n", at) - at, value);
    return text;
  };
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {with_value(with_value(file, 2, "time=", "10"), 3, "time=", "5"),
       "record 3 (time 5.00000 h), item \"time=\": the time is not after the previous "
       "record's, 10.0000 h"},
      {with_value(file, 3, "HRF=", "1e39"),
       "record 3 (time 10.0000 h), item \"HRF=\": surface water depth (m) 1.000000E+39 is "
       "above 1000.00"},
      {with_value(file, 4, "vspsi=", "NaN"), "record 4 (time 15.0000 h), item \"vspsi=\""},
      {with_value(file, 2, "PSI_START=", "-3600"),
       "record 2 (time 5.00000 h), item \"PSI_START=\": step length (s) -3600.00 is below 0."},
      // Element 1, a channel link, holds no well.
      {with_value(file, 2, "WELL_ABSTRACTION=", "1e-3"),
       "record 2 (time 5.00000 h), item \"WELL_ABSTRACTION=\": well abstraction (m/s) of an "
       "element without a well 1.000000E-03 is above 0"},
      {with_value(file, 3, "BALANCE_CALENDAR=", "0"),
       "record 3 (time 10.0000 h), item \"BALANCE_CALENDAR=\": balance calendar year"},
      {with_value(file, 4, "DISCHARGE_AVERAGING=", "-1"),
       "record 4 (time 15.0000 h), item \"DISCHARGE_AVERAGING=\": previous position (intervals) "
       "-1.00000 is below 0"},
      // The example's one well pumps at most 100 m3/s; no run's totals reach 1e7 m of water
      // over the catchment (1.2 km2 here).
      {with_value(file, 2, "WELL_WATER_TO_COLUMNS=", "1e30"),
       "record 2 (time 5.00000 h), item \"WELL_WATER_TO_COLUMNS=\": well water (m3/s) "
       "1.000000E+30 is above"},
      {with_value(file, 3, "WATER_BALANCE_TOTALS=", "-1e30"),
       "record 3 (time 10.0000 h), item \"WATER_BALANCE_TOTALS=\": volume (m3) -1.000000E+30 "
       "is below"},
      {with_value(file, 3, "BALANCE_START_STORAGE=", "1e300"),
       "record 3 (time 10.0000 h), item \"BALANCE_START_STORAGE=\": storage (m3)"},
  };
  for (const Case& c : cases) {
    StormRun restarted;
    restarted.set_hotstart("      T      T   15.0    5.0");
    expect_refused(restarted, c.text, "hotstart.txt, " + c.expected);
  }
  StormRun earlier;
  earlier.dir.write("example/hotstart.txt", with_value(file, 3, "HRF=", "1e39"));
  earlier.set_hotstart("      T      F    5.0    5.0");
  ASSERT_EQ(earlier.run().status, 0) << earlier.print();
  expect_same_run_from(earlier, whole, 5.0);
}

// `file` with value `index` (from 0) of item `label` of record `n` (from 1) replaced by
// `value`, and that record's check line made anew, as a user or a script mending a file
// would: the count of its values and the FNV-1a sum (64 bits) of its text, every line
// with a line feed after it.
std::string with_value_rechecked(const std::string& file, int n, const std::string& label,
                                 std::size_t index, const std::string& value) {
  std::vector<std::string> lines = lines_of(file);
  std::size_t first = 0;
  for (int k = 0; k < n; ++k) {
    while (!lines.at(first).starts_with("time=")) ++first;
    if (k + 1 < n) ++first;
  }
  std::size_t check = first;
  while (!lines.at(check).starts_with("CHECK=")) ++check;
  std::string item;
  std::size_t seen = 0;
  bool replaced = false;
  for (std::size_t i = first; i < check; ++i) {
    std::istringstream words(lines[i]);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    for (std::string& word : w) {
      if (word.ends_with("=")) {
        item = word;
        seen = 0;
      } else if (word != "CHECK=FNV1A64" && item == label && seen++ == index && !replaced) {
        word = value;
        replaced = true;
      }
    }
    std::string line = lines[i].starts_with(" ") ? " " : "";
    for (std::size_t j = 0; j < w.size(); ++j) line += (j ? " " : "") + w[j];
    lines[i] = line;
  }
  EXPECT_TRUE(replaced) << label << " " << index;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  long values = 0;
  for (std::size_t i = first; i < check; ++i) {
    for (const char c : lines[i] + "\n") hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    std::istringstream words(lines[i]);
    for (std::string word; words >> word;) values += !word.ends_with("=") && word != "CHECK=FNV1A64";
  }
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(hash));
  lines[check] = "CHECK= " + std::to_string(values) + " " + sum;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A record mended by hand keeps a check that holds, and is held to what the run's own
// reader and steps allow: a negative loose sediment depth or depth of a size group in the
// bed, a fraction of a size group outside 0 to 1, a moisture content above what the
// cell's soil holds at the record's head (the exponential soil of the example's aquifer
// holds 0.30 at saturation), a relative concentration below zero beyond the rounding the
// run's own check allows (-1e-9 times the contaminant's largest in the record) or above
// 1e24, a negative bank-exchange concentration, bed area or erosion rate, held sediment
// or canopy water above its physical bound: each stops the restart with 1090 naming the
// record, the item, the element (and cell) and the value. (Before, the contaminant,
// erosion, held sediment and canopy values restored, and the run went on to a
// concentration of -0.5 or 1.4e30 in its outputs, or stopped later with 1096 or 1034
// naming no record.) A fraction and a concentration a rounding below 0 restore, and the
// run goes on. (Every sediment rule, value by value: tests/sediment/
// sy_saved_state_test.cpp; every contaminant rule: tests/contaminant/
// cm_state_check_test.cpp.) The contaminant example over 2 hours with the contaminants
// due from 1 h: its record of the first step holds their state.
// The contaminant example over 2 hours with the contaminants due from 1 h: its record of
// the first step holds their state.
void two_hours(ContaminantRun& run) {
  run.replace("contaminant_frame.txt", "1990 1 3 15 0", "1990 1 1 2 0");
  run.set_component_starts("1990 1 1 0 0", "1990 1 1 1 0");
}

TEST(Hotstart, RestoredStateNoStepLeavesIsRefusedThoughItsCheckHolds) {
  ContaminantRun whole;
  two_hours(whole);
  InProcessRun w(whole);
  ASSERT_EQ(w.status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_EQ(record_times(file), (std::vector<double>{1.0}));
  ASSERT_NE(file.find("CM_STATE="), std::string::npos);
  const SubsurfaceState& v = w.model.subsurface;
  int cell_e = 0, cell_k = 0;
  for (int e = 1; e <= w.model.frame.NEL && cell_e == 0; ++e) {
    for (int k = v.LAYER_BOTTOM_CELL(e, 1); k <= v.LL && cell_e == 0; ++k) {
      if (v.THSAT(v.CELL_SOIL_TYPE(k, e)) == 0.30) cell_e = e, cell_k = k;
    }
  }
  ASSERT_NE(cell_e, 0);
  const std::size_t cell = static_cast<std::size_t>((cell_e - 1) * v.LL + cell_k - 1);
  // The first value of the contaminant items: the first column element and its lowest
  // cell, or link 1 (its bank of side 1).
  const int column = w.model.frame.NLF + 1;
  const std::string in_cell =
      format_line("('iel =',I5,', cell =',I5)", column, v.LAYER_BOTTOM_CELL(column, 1));
  const std::string in_column = format_line("('iel =',I5)", column) + "\n";
  const std::string below = " is below -1e-09 times the largest of the contaminant in the record, ";
  struct Case {
    const char* label;
    std::size_t index;
    const char* value;
    std::string heading, what;
  } cases[] = {
      {"DLS=", 40, "-0.2", "iel =   41", "loose sediment depth DLS = -0.2 m is negative"},
      {"SY_DEEP_LAYER_SEDIMENT=", 0, "-1", "iel =    1",
       "sediment depth in the deep bed layer of size group 1 = -1 m is negative"},
      {"FBETA=", 3, "-0.5", "iel =    2", "fraction FBETA of size group 1 = -0.5 lies outside 0 to 1"},
      {"CELL_THETA=", cell, "0.99", format_line("('iel =',I5,', cell =',I5)", cell_e, cell_k),
       "moisture content 0.990000 is above 0.30"},
      {"CM_REL_CONC_DYNAMIC=", 0, "-1e-3", in_cell,
       "relative concentration of contaminant 1 in the dynamic region = -0.001" + below},
      // A bank exchange's ratio can be negative (a net of cells that take and cells that
      // give); only a value that is no number is refused.
      {"CM_BANK_EXCHANGE_CONC=", 0, "nan", "",
       "Cannot read a real number in file hotstart.txt, record 5588, columns 24-26: \"nan\""},
      {"SY_HELD_SEDIMENT=", 0, "1e30", "iel =    1\n",
       "held sediment volume of size group 1 = 1e+30 m3 is above 1e+09 m3"},
      {"SY_GROUND_EROSION_RATE=", 0, "-1", in_column, "ground erosion rate = -1 m/s is negative"},
      {"cstore=", 0, "1e30", in_column, "canopy storage (mm) 1.000000E+30 is above 1.000000E+06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.value);
    ContaminantRun restarted;
    two_hours(restarted);
    restarted.set_hotstart("      T      F    1.0   27.0");
    expect_refused(restarted, with_value_rechecked(file, 1, c.label, c.index, c.value),
                   "hotstart.txt, record 1 (time 1.00000 h), item \"" + std::string(c.label) +
                       "\": " + c.what);
    EXPECT_NE(restarted.print().find("FATAL ERROR 1090 at time =        0.00 hours" +
                                     (c.heading.empty() ? "" : ", " + c.heading)),
              std::string::npos)
        << restarted.print();
  }
  ContaminantRun restarted;
  two_hours(restarted);
  restarted.dir.write("example/hotstart.txt",
                      with_value_rechecked(with_value_rechecked(file, 1, "FBETA=", 3, "-1e-17"), 1,
                                           "CM_REL_CONC_DYNAMIC=", 0, "-1e-17"));
  restarted.set_hotstart("      T      F    1.0   27.0");
  const CommandResult r = restarted.run();
  EXPECT_EQ(r.status, 0) << restarted.print();
  EXPECT_NE(r.output.find(" ^^^ HOTSTART OF SIMULATION AT TIME       1.00 ^^^"), std::string::npos)
      << r.output;
}

// Every kind of item a record holds is held to what it can hold, the water's as the
// components': a value of each, mended by hand into the 1 h record of the contaminant
// example with its check made anew, stops the restart with 1090 naming the item and the
// value. (Before, the flows, the vegetation, the channels' rain and evaporation, the
// suspended concentration, the bed layers, the net deposition and the contaminants'
// stores restored and the run went on to other results, or stopped at its first step
// naming no record.) A count of meltwater slugs far beyond what the record holds is
// refused where the slugs run into the next item, without sizing them first.
TEST(Hotstart, EveryKindOfItemIsHeldToWhatItCanHold) {
  ContaminantRun whole;
  two_hours(whole);
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_NE(file.find("CM_STATE="), std::string::npos);
  struct Case {
    const char* label;
    std::size_t index;
    const char* value;
    std::string item, what;  // item "": the label
  } cases[] = {
      {"QSA=", 0, "1e30", "", "face flow (m3/s) 1.000000E+30 is above 1.000000E+08"},
      {"QOC=", 5, "-2e8", "", "face flow (m3/s) -2.000000E+08 is below -1.000000E+08"},
      {"SD=", 0, "-1", "", "snow depth (mm) -1.00000 is below 0."},
      {"TS=", 0, "5", "", "snow temperature (deg C) 5.00000 is above 0."},
      {"NSMC=", 0, "1000000000", "SMELT=", "Cannot read a real number"},
      {"VEGETATION=", 0, "1e30", "",
       "canopy storage capacity (CSTCAP) (mm) of vegetation type 1 1.000000E+30 is above"},
      {"PNETTO=", 0, "1e30", "", "net rain (m/s) 1.000000E+30 is above"},
      {"ET_GROUND_EVAP=", 0, "1e30", "", "evaporation (m/s) 1.000000E+30 is above"},
      {"BALANCE_PREVIOUS_STORAGE=", 0, "-1e30", "", "storage (m) -1.000000E+30 is below -1000.00"},
      {"FDEL=", 3, "2", "", "suspended concentration FDEL of size group 1 = 2 m3/m3 is above 1 m3/m3"},
      {"SY_PREVIOUS_WATER_DEPTH=", 0, "1e30", "", "water depth = 1e+30 m is above 1000 m"},
      {"SY_ACTIVE_LAYER_SEDIMENT=", 0, "1e30", "",
       "sediment depth in the active bed layer of size group 1 = 1e+30 m is above 13000 m"},
      {"SY_NET_DEPOSITION_AREA=", 0, "-1e30", "",
       "net deposition area = -1e+30 m2 is below -1.3e+09 m2"},
      {"SY_JUNCTION_SHARE=", 0, "1.5", "",
       "junction share of junction entry 1, its link 1 = 1.5 lies outside 0 to 1"},
      {"CM_SURFACE_CAPACITY=", 0, "-1", "", "capacity of the surface water = -1 is negative"},
      {"CM_STORED_FACE_FLUX=", 0, "1e30", "", "face flow of the last step = 1e+30 m3/s is above 1e+08 m3/s"},
      {"CM_STORED_TOP_INPUT=", 0, "1e30", "",
       "flow into the column's top of the last step = 1e+30 m3/s is above 1e+08 m3/s"},
      {"CM_WELL_ABSTRACTION_OLD=", 0, "1", "",
       "well abstraction of the last step = 1 m/s is above 0.1 m/s (100 m3/s over the element's 1000 m2)"},
      {"CM_LINK_SURFACE_SORBED=", 0, "-1", "",
       "sorption coefficient of contaminant 1 in the stream-bed surface layer = -1 is negative"},
      {"CM_LINK_DEEP_SORBED=", 0, "1e30", "",
       "sorption coefficient of contaminant 1 in the stream-bed deep layer = 1e+30 is above 1e+11, "
       "ten times the strongest sorption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.value);
    ContaminantRun restarted;
    two_hours(restarted);
    restarted.set_hotstart("      T      F    1.0   27.0");
    const std::string item = c.item.empty() ? c.label : c.item;
    expect_refused(restarted, with_value_rechecked(file, 1, c.label, c.index, c.value),
                   "hotstart.txt, record 1 (time 1.00000 h), item \"" + item + "\": " + c.what);
  }
}

// The meltwater slugs of a pack are held too: the upland example's record of 4 h, when
// its packs hold slugs on their way through, with a slug of negative water or one due
// later than any pack could hold it back, is refused naming the item and the value.
TEST(Hotstart, MeltwaterSlugsAreHeldToWhatAPackHolds) {
  const auto five_hours = [](HotstartRun& run) {
    run.replace("upland_frame.txt", "1991 3 4 0 0", "1991 3 1 5 0");
  };
  HotstartRun whole("upland");
  five_hours(whole);
  whole.set_hotstart("      F      T    0.0    1.0");
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_EQ(record_times(file)[4], 4.0);  // the first at the first step, 0.5 h
  const struct {
    const char* label;
    const char* value;
    std::string what;
  } cases[] = {
      {"SMELT=", "-1", "meltwater (mm) -1.00000 is below 0."},
      {"TMELT=", "1e30", "meltwater release time (h) 1.000000E+30 is above"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HotstartRun restarted("upland");
    five_hours(restarted);
    restarted.set_hotstart("      T      F    4.0    1.0");
    expect_refused(restarted, with_value_rechecked(file, 5, c.label, 0, c.value),
                   "record 5 (time 4.00000 h), item \"" + std::string(c.label) + "\": " + c.what);
  }
}

// Every record a run writes restores: the contaminant example (snow, banks, sediment
// from the start, contaminants from 24 h, two storms) writing a record at 1 h and every 3 hours,
// restarted from its 60 h record, reads and holds every record before it to what its
// items can hold, and goes on as the uninterrupted run did.
TEST(Hotstart, EveryRecordOfAnExampleRestores) {
  ContaminantRun whole;
  whole.set_hotstart("      F      T    0.0    3.0");
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_EQ(record_times(file).size(), 22u);  // 1 h, then every 3 h to 63 h
  ContaminantRun restarted;
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      F   60.0    3.0");
  ASSERT_EQ(restarted.run().status, 0) << restarted.print();
  expect_same_run_from(restarted, whole, 60.0);
}

// A file cut in the middle of its last record: the 48 h record restores, with the
// warning, and the run matches the uninterrupted one from there.
TEST(Hotstart, FileCutInItsLastRecordRestartsFromTheRecordBefore) {
  HotstartExample whole;
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  std::string file = whole.output("hotstart.txt");
  const std::size_t last = file.rfind("time=");
  const std::size_t cut = last + (file.size() - last) / 2;

  HotstartExample restarted;
  restarted.dir.write("example/hotstart.txt", file.substr(0, cut));
  restarted.set_hotstart("      T      F  100.0   24.0");
  const CommandResult r = restarted.run();
  ASSERT_EQ(r.status, 0) << restarted.print();
  EXPECT_NE(restarted.print().find(" WARNING: END OF HOTSTART FILE REACHED"), std::string::npos);
  EXPECT_NE(r.output.find(" WARNING: END OF HOTSTART FILE REACHED"), std::string::npos) << r.output;
  EXPECT_NE(restarted.print().find("HOTSTART OF SIMULATION AT TIME      48.00"), std::string::npos);
  expect_same_run_from(restarted, whole, 48.0);
}

// Cut inside its first record (here inside a number of the last line), or a label that
// does not belong: fatal 1090 naming the file and the item, and the file left as it was.
TEST(Hotstart, FileWithoutACompleteRecordOrWithAWrongLabelIsFatal) {
  HotstartExample whole;
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  const std::size_t second = file.find("time=", 1);
  struct Case {
    std::string text;
  };
  for (const Case& c : {Case{file.substr(0, second / 2)}, Case{file.substr(0, second - 3)},
                        Case{""}}) {
    HotstartExample restarted;
    restarted.set_hotstart("      T      T    0.0   24.0");
    expect_refused(restarted, c.text, "hotstart.txt, record 1, item \"");
  }
  HotstartExample renamed;
  std::string wrong = unchecked(file);
  wrong.replace(wrong.find("HRF="), 4, "HRX=");
  renamed.set_hotstart("      T      F    0.0   24.0");
  expect_refused(renamed, wrong, "record 1 (time 1.00000 h), item \"HRF=\": found \"HRX=\"");
}

// A record is read only whole and unchanged: it carries a check of its text. In the
// contaminant example's file (records at 1, 27 and 54 h), a record whose text was
// changed (a digit of a concentration, the count of contaminants) or that lost its
// check line is refused with 1090 naming the file, the record and the failed check,
// when the restart reads it: it comes before the record restored or is that record;
// the count of contaminants is named too, against the data file, as it is in a record
// written without a check. A record after the one restored is not read: damaged, it
// does not stop a restart from an earlier record, which goes on as the uninterrupted
// run did. The file's last record is different: a run that stopped while writing it
// may leave it cut anywhere, with a new line after the cut or not, so when the restart
// reads it and it fails its check it is passed over with the warning, on the console
// too, and the run goes on exactly from the record before.
TEST(Hotstart, RecordsAreReadOnlyWholeAndUnchanged) {
  ContaminantRun whole;
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_EQ(record_times(file), (std::vector<double>{1.0, 27.0, 54.0}));
  const std::size_t second = file.find("time= 27 "), third = file.find("time= 54 ");
  ASSERT_NE(file.find("CM_STATE= 3 3", second), std::string::npos);
  // `text` with the first digit from 1 to 8 after `label` in the record at `record`
  // raised by one.
  const auto digit_raised = [](std::string text, std::size_t record, const std::string& label) {
    const std::size_t at = text.find_first_of("12345678", text.find(label, record));
    text[at] = static_cast<char>(text[at] + 1);
    return text;
  };
  const auto replaced = [](std::string text, std::size_t from, const std::string& what,
                           const std::string& by) {
    return text.replace(text.find(what, from), what.size(), by);
  };
  const std::size_t second_check = file.find("\nCHECK=", second) + 1;
  const std::string second_unchecked = file.substr(0, second_check) +
                                       file.substr(file.find('\n', second_check) + 1);
  struct Refusal {
    std::string text, hstime, expected, also;
  };
  const std::string record_2 = "hotstart.txt, record 2 (time 27.0000 h), item ";
  const Refusal refusals[] = {
      {digit_raised(file, second, "CM_REL_CONC_DYNAMIC="), "   54.0",
       record_2 + "\"CHECK=\": the record's text sums to ", ""},
      {second_unchecked, "   27.0",
       record_2 + "\"CHECK=\": the record's first line says it carries a check and it has "
                  "none (the next record follows",
       ""},
      {replaced(file, second, "CM_STATE= 3 3", "CM_STATE= 2 3"), "   54.0",
       record_2 + "\"CHECK=\": the record's text sums to ",
       "; reading it met, at item \"CM_STATE=\": the contaminant state has 2 contaminants "
       "where this run's contaminant data file gives 3"},
      {replaced(unchecked(file), unchecked(file).find("time= 27 "), "CM_STATE= 3 3", "CM_STATE= 2 3"),
       "   54.0",
       record_2 + "\"CM_STATE=\": the contaminant state has 2 contaminants where this run's "
                  "contaminant data file gives 3",
       ""},
  };
  for (const Refusal& c : refusals) {
    ContaminantRun restarted;
    restarted.set_hotstart("      T      F" + c.hstime + "   27.0");
    expect_refused(restarted, c.text, c.expected);
    EXPECT_NE(restarted.print().find(c.also), std::string::npos) << restarted.print();
  }
  // The same damage in a record after the one restored, and the file's last record cut
  // in the middle: the restart from the 1 h record reads neither, says nothing of them,
  // and runs (here to 3 h) as the uninterrupted run did.
  for (const std::string& text : {digit_raised(file, second, "CM_REL_CONC_DYNAMIC="), second_unchecked,
                                  file.substr(0, third + (file.size() - third) / 2)}) {
    ContaminantRun restarted;
    restarted.replace("contaminant_frame.txt", "1990 1 3 15 0", "1990 1 1 3 0");
    restarted.dir.write("example/hotstart.txt", text);
    restarted.set_hotstart("      T      F    1.0   27.0");
    const CommandResult r = restarted.run();
    ASSERT_EQ(r.status, 0) << restarted.print();
    // No warning but the one that this 3 h run's contaminants, due at 24 h, never start.
    EXPECT_EQ(testing::count_of(r.output, "WARNING"), testing::count_of(r.output, "WARNING 1011"))
        << r.output;
    const std::map<double, double> a = whole.discharge(), b = restarted.discharge();
    ASSERT_EQ(b.size(), 2u);
    for (const auto& [hours, q] : b) EXPECT_EQ(q, a.at(hours)) << hours << " h";
  }

  // The last record cut inside its last value (the last head before its check line) and
  // ended with a new line: the restart from 54 h goes on from 27 h, as the uninterrupted
  // run did.
  const std::size_t last_check = file.rfind("\nCHECK="), last_value = file.rfind(' ', last_check) + 1;
  ASSERT_GE(last_check - last_value, 2u);
  const std::string cut_in_value = file.substr(0, (last_value + last_check) / 2) + "\n";
  ContaminantRun restarted;
  restarted.dir.write("example/hotstart.txt", cut_in_value);
  restarted.set_hotstart("      T      F   54.0   27.0");
  const CommandResult r = restarted.run();
  ASSERT_EQ(r.status, 0) << restarted.print();
  const std::string passed_over = " The last record of hotstart.txt, record 3";
  const std::string as_cut = ", is passed over as cut short while it was written: ";
  for (const std::string& out : {r.output, restarted.print()}) {
    EXPECT_NE(out.find(" WARNING: END OF HOTSTART FILE REACHED\n" + passed_over +
                       " (time 54.0000 h)" + as_cut +
                       "the record's first line says it carries a check and it has none"),
              std::string::npos)
        << out;
  }
  EXPECT_NE(r.output.find(" ^^^ HOTSTART OF SIMULATION AT TIME      27.00 ^^^"), std::string::npos);
  expect_same_run_from(restarted, whole, 27.0);

  // Cut inside its check, changed (it may have been written over), cut in the middle
  // with no new line after it, cut inside the mark of its first line: passed over the
  // same. These runs end where they restart.
  struct PassOver {
    std::string text, hstime, end, restored, reason;
  };
  const std::string at_54 = " (time 54.0000 h)" + as_cut;
  const PassOver pass_overs[] = {
      {file.substr(0, file.size() - 4) + "\n", "   54.0", "1990 1 2 3 0", "27.00",
       at_54 + "its check line \""},
      {digit_raised(file, third, "CM_REL_CONC_DEAD_SPACE="), "   54.0", "1990 1 2 3 0", "27.00",
       at_54 + "the record's text sums to "},
      {file.substr(0, third + (file.size() - third) / 2), "   54.0", "1990 1 2 3 0", "27.00",
       at_54 + "the record's first line says it carries a check and it has none"},
      {file.substr(0, file.find(" CHECK=FNV1A64", third) + 4) + "\n", "   54.0",
       "1990 1 2 3 0", "27.00", as_cut + "the file ends after its first line"},
  };
  for (const PassOver& c : pass_overs) {
    ContaminantRun cut;
    cut.replace("contaminant_frame.txt", "1990 1 3 15 0", c.end);
    cut.dir.write("example/hotstart.txt", c.text);
    cut.set_hotstart("      T      F" + c.hstime + "   27.0");
    const CommandResult rc = cut.run();
    ASSERT_EQ(rc.status, 0) << cut.print();
    EXPECT_NE(rc.output.find(" ^^^ HOTSTART OF SIMULATION AT TIME      " + c.restored + " ^^^"),
              std::string::npos)
        << rc.output;
    EXPECT_NE(rc.output.find(passed_over + c.reason), std::string::npos) << rc.output;
  }
}

// The sediment and the contaminants continue as the water does. The restart from the
// 54 h record (both running, in the storm) and the one from the 1 h record (sediment set
// up, the contaminants due only at 24 h, when the restarted run initialises them from
// the water and sediment it has reached) end the run with every value the two
// components carry, the sediment discharge of the last step, every concentration and
// every element's balance error equal to the uninterrupted run's, as well as its
// discharge and end state.
TEST(Hotstart, SedimentAndContaminantsContinueExactly) {
  ContaminantRun whole;
  InProcessRun w(whole);
  ASSERT_EQ(w.status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  ASSERT_EQ(record_times(file), (std::vector<double>{1.0, 27.0, 54.0}));
  const auto expected = component_state(w.model);
  ASSERT_FALSE(expected.at("CM_REL_CONC_DYNAMIC=").empty());
  ASSERT_FALSE(expected.at("SY_HELD_SEDIMENT=").empty());

  for (const double from : {54.0, 27.0, 1.0}) {
    ContaminantRun restarted;
    restarted.dir.write("example/hotstart.txt", file);
    restarted.set_hotstart(format_line("('      T      F',F7.1,'   27.0')", from));
    InProcessRun r(restarted);
    ASSERT_EQ(r.status, 0) << restarted.print();
    EXPECT_EQ(restarted.print().find("WARNING 1097"), std::string::npos);
    expect_same_run_from(restarted, whole, from);
    expect_same_state(component_state(r.model), expected, "restart from " + std::to_string(from) + " h");
  }
}

// A record without the state of components that were due by its time: a file written
// by the program before records carried that state (tests/end_to_end/fixtures/
// water_only_hotstart: a copy of the contaminant example with 1 m cells, run to 72 h,
// and the record it wrote at 48 h), and the example's own 54 h record without its
// contaminant items. The water continues exactly; warning 1097 names what starts afresh
// at the restart time. Without the contaminant items the sediment still continues
// exactly.
TEST(Hotstart, RecordWithoutComponentStateStartsThemAfreshWithAWarning) {
  const std::string fixture = "tests/end_to_end/fixtures/water_only_hotstart";
  HotstartRun earlier_whole("contaminant", fixture);
  ASSERT_EQ(earlier_whole.run().status, 0) << earlier_whole.print();
  HotstartRun earlier("contaminant", fixture);
  earlier.set_hotstart("      T      F   48.0   24.0");
  ASSERT_EQ(earlier.run().status, 0) << earlier.print();
  expect_same_run_from(earlier, earlier_whole, 48.0);
  EXPECT_NE(earlier.print().find("WARNING 1097"), std::string::npos);
  EXPECT_NE(earlier.print().find(
                "record at time 48.00 h holds no state of sediment and contaminants, which were "
                "due by then: they start afresh at the restart time"),
            std::string::npos)
      << earlier.print();

  ContaminantRun whole;
  InProcessRun w(whole);
  ASSERT_EQ(w.status, 0) << whole.print();
  ContaminantRun restarted;
  restarted.dir.write("example/hotstart.txt", without_items(whole.output("hotstart.txt"), "CM_STATE="));
  restarted.set_hotstart("      T      F   54.0   27.0");
  InProcessRun r(restarted);
  ASSERT_EQ(r.status, 0) << restarted.print();
  expect_same_run_from(restarted, whole, 54.0);
  EXPECT_EQ(count_of(restarted.print(), "WARNING 1097"), 1);
  EXPECT_NE(restarted.print().find("holds no state of contaminants, which were due by then"),
            std::string::npos);
  const auto expected = component_state(w.model);
  auto actual = component_state(r.model);
  std::map<std::string, std::vector<double>> sediment_expected, sediment_actual;
  for (const SavedItem& item : SY_SAVE_STATE(w.model.frame, w.model.sediment).items) {
    sediment_expected[item.label] = expected.at(item.label);
    sediment_actual[item.label] = actual.at(item.label);
  }
  expect_same_state(sediment_actual, sediment_expected, "sediment without the contaminant items");

  // A record of a run without the sediment component, restarted with it: the sediment
  // starts afresh, and so do the contaminants, whose saved state rode on no sediment.
  ContaminantRun without_sediment;
  without_sediment.set_switch("SED", false);
  ASSERT_EQ(without_sediment.run().status, 0) << without_sediment.print();
  ContaminantRun with_sediment;
  with_sediment.dir.write("example/hotstart.txt", without_sediment.output("hotstart.txt"));
  with_sediment.set_hotstart("      T      F   54.0   27.0");
  ASSERT_EQ(with_sediment.run().status, 0) << with_sediment.print();
  EXPECT_NE(with_sediment.print().find("holds no state of sediment and contaminants"),
            std::string::npos)
      << with_sediment.print();
}

// A record whose sediment or contaminant state does not fit the run: a record without a
// check whose count of size groups was changed (its items then do not fit it), or a
// record saved with more contaminants than this run's data file gives. Fatal 1090
// naming the record and the count that disagrees with the data file, before the first
// step.
TEST(Hotstart, ComponentStateThatDoesNotFitIsRefused) {
  ContaminantRun whole;
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  std::string groups = unchecked(file);
  const std::size_t at = groups.find("SY_STATE= ", groups.find("time= 54"));
  groups.replace(groups.find(' ', at + 10) + 1, 1, "2");  // NSED 3 -> 2
  ContaminantRun two_groups;
  two_groups.set_hotstart("      T      F   54.0   27.0");
  expect_refused(two_groups, groups,
                 "record 3 (time 54.0000 h), item \"SY_STATE=\": the sediment state has 2 size "
                 "groups where this run's sediment data file gives 3");

  ContaminantRun two_contaminants;
  two_contaminants.replace("contaminant_cmd.txt", "(1 spill, 2 its daughter, 3 rain tracer)\n3",
                           "(1 spill, 2 its daughter, 3 rain tracer)\n2");
  two_contaminants.set_hotstart("      T      F   54.0   27.0");
  expect_refused(two_contaminants, file,
                 "record 3 (time 54.0000 h), item \"CM_STATE=\": the contaminant state has 3 "
                 "contaminants where this run's contaminant data file gives 2");
}

// The values of every item of the record at time `time` (as its first line writes it)
// of the hot-start file `file`, by label; the check line and the mark are left out.
std::map<std::string, std::vector<double>> record_items(const std::string& file, double time) {
  std::map<std::string, std::vector<double>> items;
  bool in_record = false;
  std::string label;
  for (const std::string& line : lines_of(file)) {
    if (line.starts_with("time=")) {
      in_record = std::stod(line.substr(5)) == time;
    }
    if (!in_record || line.starts_with("CHECK=")) continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word.ends_with("=")) {
        label = word;
        items[label];
      } else if (word != "CHECK=FNV1A64") {
        items[label].push_back(std::stod(word));
      }
    }
  }
  return items;
}

// The example with its storm (met records 182 to 185, hours 181 to 185) ten times as
// heavy, to 190 h, with a record after the first step, at 92 h and at the first step at
// or after 184 h: the storm scours link beds to nothing. A bed scoured empty holds no
// sediment and no residue, and keeps a make-up of fractions within 0 to 1 that sum to 1;
// the run's own record of it restores, and the restart continues the run exactly.
// (Before, the beds kept residues of both signs, down to -3e-18 m, and made-up of
// -7.3e15 and 7.3e15, which the restore check refused.)
TEST(Hotstart, BedScouredEmptyRestartsFromTheRecordAfter) {
  const auto storm = [](HotstartRun& run) {
    run.rewrite("example_met.txt", [](std::string& line, std::size_t n) {
      // One title line, then two lines per hourly record: record r begins on line 2r - 1.
      if (n < 2 * 182 - 1 || n > 2 * 185 - 1 || n % 2 == 0) return;
      line.replace(12, 12, format_line("(F12.4)", 10.0 * std::stod(line.substr(12, 12))));
    });
    run.set_end("1990 1 8 22 0");
  };
  HotstartRun whole("example");
  storm(whole);
  whole.set_hotstart("      F      T    0.0   92.0");
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  const std::vector<double> times = record_times(file);
  ASSERT_EQ(times.size(), 3u);
  ASSERT_GE(times[2], 184.0);
  for (const double t : times) {
    SCOPED_TRACE(t);
    auto items = record_items(file, t);
    const std::size_t nlf = items["SY_ACTIVE_LAYER_DEPTH="].size();
    const std::size_t nsed = items["SY_ACTIVE_LAYER_SEDIMENT="].size() / nlf;
    ASSERT_EQ(nsed, 3u);
    const std::vector<double>& dls = items["DLS="];
    const std::vector<double>& fbeta = items["FBETA="];
    for (std::size_t e = 0; e < dls.size(); ++e) {
      EXPECT_GE(dls[e], 0.0) << "element " << e + 1;
      double sum = 0.0;
      for (std::size_t g = 0; g < nsed; ++g) {
        const double f = fbeta[e * nsed + g];
        EXPECT_TRUE(f >= 0.0 && f <= 1.0) << "element " << e + 1 << ": " << f;
        sum += f;
      }
      EXPECT_NEAR(sum, 1.0, 1e-15) << "element " << e + 1;  // three fractions' rounding
    }
    for (const char* layer : {"SY_ACTIVE_LAYER_SEDIMENT=", "SY_DEEP_LAYER_SEDIMENT="}) {
      for (const double x : items[layer]) EXPECT_GE(x, 0.0) << layer;
    }
    if (t == times[2]) {
      EXPECT_NE(std::count(dls.begin(), dls.begin() + static_cast<long>(nlf), 0.0), 0)
          << "a link bed scoured empty";
    }
  }

  HotstartRun restarted("example");
  storm(restarted);
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      F  184.0   92.0");
  ASSERT_EQ(restarted.run().status, 0) << restarted.print();
  // The first step after the record, as the dated discharge prints it (8 decimals).
  const std::map<double, double> q = whole.discharge();
  expect_same_run_from(restarted, whole, times[2], q.upper_bound(times[2] + 1e-6)->first - times[2]);
}

// The upland example's clock carries round-off: its record for 36.5 h is written at
// 36.499999999999986 h. HSTIME 36.50 restarts from that record (a record less than
// 1e-6 h below the time asked for is the record for it), not from the next one 12 hours
// later; the run goes on from the record's time as written, the console says where, and
// the half-hourly discharge is the uninterrupted run's to the last digit.
TEST(Hotstart, RecordJustBelowTheTimeAskedForIsTheOneRestored) {
  HotstartRun whole("upland");
  whole.set_hotstart("      F      T    0.0   12.0");
  ASSERT_EQ(whole.run().status, 0) << whole.print();
  const std::string file = whole.output("hotstart.txt");
  const std::vector<double> times = record_times(file);
  const auto near = std::find_if(times.begin(), times.end(),
                                 [](double h) { return std::fabs(h - 36.5) < 1e-6; });
  ASSERT_NE(near, times.end());
  EXPECT_LT(*near, 36.5) << "the case of a record time just below the one asked for";

  HotstartRun restarted("upland");
  restarted.dir.write("example/hotstart.txt", file);
  restarted.set_hotstart("      T      F  36.50   12.0");
  const CommandResult r = restarted.run();
  ASSERT_EQ(r.status, 0) << restarted.print();
  EXPECT_NE(r.output.find(" ^^^ HOTSTART OF SIMULATION AT TIME      36.50 ^^^"), std::string::npos)
      << r.output;
  expect_same_run_from(restarted, whole, *near, 0.5);
}

}  // namespace
}  // namespace quendal::testing
