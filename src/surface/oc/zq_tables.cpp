#include "surface/oc/zq_tables.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "services/error_reporting.h"
#include "services/formatted_writer.h"
#include "services/physical_bounds.h"
#include "services/record_reader.h"
#include "services/records.h"
#include "services/stops.h"

namespace quendal {
namespace {

constexpr int HEADING_WIDTH = 9;
// Single precision 0.1 h: lookups before it write the column titles of unit 778.
constexpr double FIRST_LOOKUPS_HOURS = static_cast<double>(0.1f);

// A table file that does not fit the mesh or its own layout: the message of
// ZQ_TABLE_ERROR and the lines after it (where the value refused was read, as written).
struct TableRefused {
  std::string message;
  std::vector<std::string> details;
};

// The headings of a heading line and the column of the line each begins in: each runs
// up to and including the blank after it, so two blanks in a row make an empty heading.
struct Heading {
  std::string text;
  int column = 0;
};
std::vector<Heading> split_headings(std::string text) {
  text.resize(ZQ_HEADER_LENGTH, ' ');
  std::vector<Heading> headings;
  std::size_t pos = 0;
  while (text.find_first_not_of(' ', pos) != std::string::npos) {
    const std::size_t blank = text.find(' ', pos);
    const std::size_t end = blank == std::string::npos ? text.size() : blank + 1;
    headings.push_back({text.substr(pos, end - pos), static_cast<int>(pos) + 1});
    pos = end;
  }
  return headings;
}

// The level threshold of a discharge column: the number after the ">" of its heading
// (read from the whole heading, not only the nine characters kept for the echo).
double threshold_of(const Heading& heading, const std::string& file, long record) {
  const std::size_t mark = heading.text.find('>');
  const std::string number =
      mark == std::string::npos ? heading.text : heading.text.substr(mark + 1);
  if (number.find_first_not_of(' ') == std::string::npos) {
    throw InputError(file, record, heading.column,
                     heading.column + static_cast<int>(heading.text.size()) - 1, heading.text,
                     "a discharge column heading must give its level threshold after \">\"");
  }
  StringSource source({number}, file);
  double value = 0.0;
  read_list(source, value);
  return value;
}

// The place of one heading of a heading line read from `file`, record `record`.
FieldPlace heading_place(const Heading& h, const std::string& file, long record) {
  const std::string text = trim_right(h.text);
  return {file, record, h.column, h.column + static_cast<int>(text.size()) - 1, text};
}

// True when `line` holds, on its own, the level and discharges of a row of `columns`
// values: the first rows beyond a table's row count look so.
bool holds_a_row(const std::string& line, const RecordSource& where, int columns) {
  RecordAt record(line, where);
  record.set_field_log(nullptr);
  try {
    ListRead r(record);
    for (int k = 1; k <= columns; ++k) {
      double value = 0.0;
      r >> value;
    }
    return true;
  } catch (const InputError&) {
    return false;
  }
}

void warn_flow_at_bed(const FrameState& frame, const ZqTable& z, int t, const std::string& file,
                      RunIo& io);

// Reads the tables of the file in turn. Besides each table's own layout it holds the
// file to its counts: a table has the rows its row count gives (no more follow its
// last) and the file the tables its table count gives (nothing but blank lines after
// the last).
class TableReader {
 public:
  TableReader(const FrameState& frame, RecordSource& in) : frame_(frame), in_(in) {}

  // What is being read, for the report of a read that fails.
  const std::string& item() const { return item_; }

  std::vector<ZqTable> read_all(RunIo& io);

 private:
  const FrameState& frame_;
  RecordSource& in_;
  std::string item_ = "the number of tables";
  std::string pending_;  // a record read past a table's rows: the next table's first label
  bool has_pending_ = false;

  [[noreturn]] void refuse(int t, const std::string& what, const FieldPlace& place) {
    refuse(t, what, value_read_from(place));
  }
  [[noreturn]] void refuse(int t, const std::string& what, const std::string& detail) {
    throw TableRefused{format_line("('ZQ table',I4,': ',A)", t, what), {detail}};
  }

  void skip_record() {
    if (has_pending_) {
      has_pending_ = false;
      return;
    }
    std::string line;
    if (!in_.read_record(line)) throw EndOfFileError(in_.source_name(), in_.record_number() + 1);
  }

  // One free-format integer of the table's heading records, and where it was read.
  int read_integer(FieldPlace& place) {
    int value = 0;
    FieldLog log;
    {
      FieldLogScope scope(in_, log);
      read_list(in_, value);
    }
    place = log.empty() ? FieldPlace{in_.source_name(), in_.record_number(), 0, 0, ""}
                        : log.front();
    return value;
  }

  void read_table(ZqTable& z, int t);
  void read_rows(ZqTable& z, int t, const FieldPlace& rows_place, long heading_record);
  void check_row(const ZqTable& z, int t, int r, const std::string& named,
                 const std::vector<double>& row, const double* before, const FieldLog& places);
  // The faces the tables read so far serve, each as its link and face: one table acts on
  // a face, so a second for the same face (named from either side) is refused.
  struct ServedFace {
    int link, face, table;
  };
  std::vector<ServedFace> served_;

  void refuse_rows_beyond_count(const ZqTable& z, int t, const FieldPlace& rows_place);
  void refuse_anything_after(int count, const FieldPlace& count_place);
};

std::vector<ZqTable> TableReader::read_all(RunIo& io) {
  std::vector<ZqTable> tables;
  skip_record();
  FieldPlace count_place;
  const int count = read_integer(count_place);
  if (count < 0) {
    throw TableRefused{
        format_line("('ZQ table file: the number of tables',I7,' is negative')", count),
        {value_read_from(count_place)}};
  }
  for (int t = 1; t <= count; ++t) {
    item_ = format_line("('table',I4,', its first label line')", t);
    try {
      skip_record();
    } catch (const EndOfFileError&) {
      throw TableRefused{"ZQ table file: it ends after " +
                             (t == 1 ? std::string("the number of tables")
                                     : format_line("('table',I4)", t - 1)) +
                             ", but the number of tables is " + std::to_string(count),
                         {"the number of tables was read from " + describe_place(count_place)}};
    }
    tables.emplace_back();
    read_table(tables.back(), t);
    warn_flow_at_bed(frame_, tables.back(), t, in_.source_name(), io);
  }
  refuse_anything_after(count, count_place);
  return tables;
}

void TableReader::read_table(ZqTable& z, int t) {
  const std::string table = format_line("('table',I4)", t);
  FieldPlace ref_place, link_place, face_place, hour_place, rows_place;
  // Records 2 to 10 of the table: a value, then a label line before the next.
  const struct {
    const char* name;
    int* value;
    FieldPlace* place;
  } values[] = {{"its reference number", &z.ZQTableRef, &ref_place},
                {"its link", &z.ZQTableLink, &link_place},
                {"its face", &z.ZQTableFace, &face_place},
                {"its operating hour", &z.ZQTableOpHour, &hour_place},
                {"its number of rows", &z.nZQrows, &rows_place}};
  for (const auto& v : values) {
    if (v.value != &z.ZQTableRef) {
      item_ = table + ", the label before " + v.name;
      skip_record();
    }
    item_ = table + ", " + v.name;
    *v.value = read_integer(*v.place);
  }
  item_ = table + ", the label before its heading line";
  skip_record();
  item_ = table + ", its heading line";
  std::string heading_line;
  if (!in_.read_record(heading_line)) {
    throw EndOfFileError(in_.source_name(), in_.record_number() + 1);
  }
  const long heading_record = in_.record_number();

  if (z.ZQTableLink < 1 || z.ZQTableLink > frame_.NLF) {
    refuse(t, format_line("('link',I7,' is not a channel link (1 to',I6,')')", z.ZQTableLink,
                          frame_.NLF),
           link_place);
  }
  if (z.ZQTableFace < 1 || z.ZQTableFace > 4) {
    refuse(t, format_line("('face',I7,' of link',I6,' is not 1 to 4')", z.ZQTableFace,
                          z.ZQTableLink),
           face_place);
  }
  const int other = frame_.ICMREF(z.ZQTableLink, z.ZQTableFace, 2);
  if (other < 1 || other > frame_.NLF) {
    refuse(t, format_line("('face',I2,' of link',I6,' is not shared with another channel link')",
                          z.ZQTableFace, z.ZQTableLink),
           face_place);
  }
  // The flow law takes one table for a face, the last it finds: an earlier table for the
  // same face, whether named by this link or by the link across it, would never act.
  const int back = frame_.ICMREF(z.ZQTableLink, z.ZQTableFace, 3);
  for (const ServedFace& served : served_) {
    if ((served.link == z.ZQTableLink && served.face == z.ZQTableFace) ||
        (served.link == other && served.face == back)) {
      refuse(t,
             format_line("('face',I2,' of link',I6,' already has table',I4,"
                         "'; a face takes one table')",
                         z.ZQTableFace, z.ZQTableLink, served.table),
             face_place);
    }
  }
  served_.push_back({z.ZQTableLink, z.ZQTableFace, t});
  // The operating column is chosen when the clock plus this hour passes a whole day.
  if (z.ZQTableOpHour < 0 || z.ZQTableOpHour > 23) {
    refuse(t, format_line("('operating hour',I7,' is not an hour of the day, 0 to 23')",
                          z.ZQTableOpHour),
           hour_place);
  }
  if (z.nZQrows < 1) {
    refuse(t, format_line("('the table has',I7,' rows; it needs one')", z.nZQrows), rows_place);
  }

  // Headings beyond the line's 120 columns would be cut off, their discharges dropped.
  if (heading_line.size() > static_cast<std::size_t>(ZQ_HEADER_LENGTH) &&
      heading_line.find_first_not_of(' ', ZQ_HEADER_LENGTH) != std::string::npos) {
    refuse(t,
           "the heading line runs on past column " + std::to_string(ZQ_HEADER_LENGTH) +
               ", where the headings end: shorten its headings",
           FieldPlace{in_.source_name(), heading_record, ZQ_HEADER_LENGTH + 1,
                      static_cast<int>(trim_right(heading_line).size()),
                      trim_right(heading_line.substr(ZQ_HEADER_LENGTH))});
  }
  std::vector<Heading> headings = split_headings(heading_line);
  z.nZQcols = static_cast<int>(headings.size());
  if (z.nZQcols < 2) {
    refuse(t, "the heading line names no discharge column",
           FieldPlace{in_.source_name(), heading_record, 1,
                      static_cast<int>(trim_right(heading_line).size()), trim_right(heading_line)});
  }
  // The operating column is the last whose threshold the upstream level exceeds, found
  // from the last column down: the thresholds must rise from column to column.
  z.ZQthreshold.assign(static_cast<std::size_t>(z.nZQcols), 0.0);
  for (int k = 2; k <= z.nZQcols; ++k) {
    const Heading& h = headings[static_cast<std::size_t>(k - 1)];
    const double threshold = threshold_of(h, in_.source_name(), heading_record);
    const FieldPlace place = heading_place(h, in_.source_name(), heading_record);
    const std::string column = "column " + std::to_string(k) + " (" + trim_right(h.text) + ")";
    if (!within_bounds(Quantity::ELEVATION, threshold)) {
      refuse(t, outside_bounds_text(Quantity::ELEVATION, "level threshold of " + column,
                                    threshold),
             place);
    }
    if (k > 2 && !(threshold > z.ZQthreshold[static_cast<std::size_t>(k - 2)])) {
      refuse(t,
             "the level threshold of " + column + ", " + value_text(threshold) +
                 " m, is not above that of column " + std::to_string(k - 1) + ", " +
                 value_text(z.ZQthreshold[static_cast<std::size_t>(k - 2)]) +
                 " m; the thresholds must rise from column to column",
             place);
    }
    z.ZQthreshold[static_cast<std::size_t>(k - 1)] = threshold;
  }
  std::vector<std::string> texts;
  for (const Heading& h : headings) texts.push_back(h.text);
  texts[0].assign(1, 'Z');
  for (std::string& h : texts) h.resize(HEADING_WIDTH, ' ');
  z.ZQ_COLUMN_HEADINGS = texts;
  z.zcol = 2;

  read_rows(z, t, rows_place, heading_record);
  refuse_rows_beyond_count(z, t, rows_place);
}

// The rows, each the level and one discharge per column on a line of its own. A row
// short of a value takes the next row's level, so one that runs on past its line and
// leaves values there is refused, as is one that holds more values than the columns.
// Rows are kept as they are read: a row count may claim more than the file holds.
void TableReader::read_rows(ZqTable& z, int t, const FieldPlace& rows_place,
                            long heading_record) {
  const std::string table = format_line("('table',I4)", t);
  const std::string of_count = " of the " + std::to_string(z.nZQrows) +
                               " its number of rows gives (" + describe_place(rows_place) + ")";
  const std::size_t columns = static_cast<std::size_t>(z.nZQcols);
  std::vector<double> values;
  std::vector<double> row(columns);
  for (int r = 1; r <= z.nZQrows; ++r) {
    item_ = table + ", row " + std::to_string(r) + of_count;
    FieldLog places;
    ListSpan span;
    {
      FieldLogScope scope(in_, places);
      ListRead reader(in_);
      try {
        for (double& x : row) reader >> x;
      } catch (InputError& e) {
        const long began = reader.first_record() > 0 ? reader.first_record() : e.record;
        if (began < e.record) {
          e.details.push_back("row " + std::to_string(r) + " began in record " +
                              std::to_string(began) +
                              ": a value missing there is the likely cause");
        }
        throw;
      }
      span = {reader.first_record(), in_.record_number(), trim(reader.unread())};
      reader.finish();
    }
    const std::string named = "row " + std::to_string(r) + " (file " + in_.source_name() +
                              ", record " + std::to_string(span.first_record) + "): ";
    const std::string row_read = "the row was read from " + describe_place(joined_place(
                                     places, in_.source_name(), span.first_record));
    if (span.ran_into_next_item()) {
      refuse(t,
             named + "it runs on to record " + std::to_string(span.last_record) +
                 " and leaves values there unread (\"" + span.left +
                 "\"): a value missing in record " + std::to_string(span.first_record) +
                 " is the likely cause; each row stands on a line of its own",
             row_read);
    }
    if (span.last_record == span.first_record && begins_with_number(span.left)) {
      refuse(t,
             named + "it holds more values than the " + std::to_string(z.nZQcols) +
                 " columns of the heading line (record " + std::to_string(heading_record) +
                 "), a level and " + std::to_string(z.nZQcols - 1) + " discharges: \"" +
                 span.left + "\" is left over",
             row_read);
    }
    const double* before = r > 1 ? &values[values.size() - columns] : nullptr;
    check_row(z, t, r, named, row, before, places);
    values.insert(values.end(), row.begin(), row.end());
  }
  z.ZQ_TABLE_VALUES.resize(z.nZQrows, z.nZQcols, 0.0);
  for (int r = 1; r <= z.nZQrows; ++r) {
    for (int k = 1; k <= z.nZQcols; ++k) {
      z.ZQ_TABLE_VALUES(r, k) = values[static_cast<std::size_t>(r - 1) * columns + (k - 1)];
    }
  }
}

// A row just read (`before`: the row before it, none for row 1). The lookup takes the
// first row whose level reaches the upstream level, and the rating slope divides by the
// rise from one row to the next: a level that does not rise above the row before it
// would hide the rows after it or divide by zero. A discharge is one a structure can
// pass: never negative, which would draw water up through it.
void TableReader::check_row(const ZqTable& z, int t, int r, const std::string& named,
                            const std::vector<double>& row, const double* before,
                            const FieldLog& places) {
  auto place = [&](int k) -> const FieldPlace& {
    return places[std::min(places.size(), static_cast<std::size_t>(k)) - 1];
  };
  const double level = row[0];
  if (!std::isfinite(level)) {
    refuse(t, named + "level " + value_text(level) + " is not a number", place(1));
  }
  if (!within_bounds(Quantity::ELEVATION, level)) {
    refuse(t, named + outside_bounds_text(Quantity::ELEVATION, "level", level), place(1));
  }
  if (before != nullptr && !(level > before[0])) {
    refuse(t,
           named + "level " + value_text(level) + " m is not above the level of row " +
               std::to_string(r - 1) + ", " + value_text(before[0]) +
               " m; the levels must increase from row to row",
           place(1));
  }
  for (int k = 2; k <= z.nZQcols; ++k) {
    const double q = row[static_cast<std::size_t>(k - 1)];
    if (within_bounds(Quantity::STRUCTURE_DISCHARGE, q)) continue;
    const std::string column = "column " + std::to_string(k) + " (" +
                               trim_right(z.ZQ_COLUMN_HEADINGS[static_cast<std::size_t>(k - 1)]) +
                               ")";
    refuse(t,
           named + (q < 0.0 ? "discharge " + value_text(q) + " m3/s of " + column +
                                  " is not a discharge of 0 or more"
                            : outside_bounds_text(Quantity::STRUCTURE_DISCHARGE,
                                                  "discharge of " + column, q)),
           place(k));
  }
}

// The records after a table's last row, up to the first that is not a row of its own
// (kept: the next table's first label line): rows beyond the row count.
void TableReader::refuse_rows_beyond_count(const ZqTable& z, int t, const FieldPlace& rows_place) {
  std::string line;
  long first_extra = 0, last_extra = 0;
  while (in_.read_record(line)) {
    if (!holds_a_row(line, in_, z.nZQcols)) {
      pending_ = line;
      has_pending_ = true;
      break;
    }
    if (first_extra == 0) first_extra = in_.record_number();
    last_extra = in_.record_number();
  }
  if (first_extra == 0) return;
  const long extra = last_extra - first_extra + 1;
  refuse(t,
         "its number of rows is " + std::to_string(z.nZQrows) + ", but " +
             std::to_string(extra) + " more row" + (extra == 1 ? "" : "s") + " follow" +
             (extra == 1 ? "s" : "") + " in records " + std::to_string(first_extra) + " to " +
             std::to_string(last_extra) + ": the table has " +
             std::to_string(z.nZQrows + extra) + " rows",
         rows_place);
}

// After the last table the file holds blank lines at most: anything else is a table the
// number of tables leaves out.
void TableReader::refuse_anything_after(int count, const FieldPlace& count_place) {
  std::string line = pending_;
  bool more = has_pending_;
  has_pending_ = false;
  if (!more) more = in_.read_record(line);
  for (; more; more = in_.read_record(line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string after = count == 0 ? std::string("the number of tables")
                                         : format_line("('table',I4)", count);
    throw TableRefused{"ZQ table file: it holds more after " + after + " (record " +
                           std::to_string(in_.record_number()) + ": \"" + trim(line) +
                           "\"), but the number of tables is " + std::to_string(count),
                       {"the number of tables was read from " + describe_place(count_place)}};
  }
}

// The largest discharge table z gives at an upstream level at or below `bed` (0 when
// none is positive), and the row and column that hold it. The lookup gives row 1 at
// every level up to row 1's and otherwise the first row whose level reaches the
// upstream level, so the levels up to the bed reach rows 1 to the first row at or
// above it (every row when the bed lies above the table).
struct FlowAtBed {
  double discharge = 0.0;
  int row = 0, column = 0;
};
FlowAtBed flow_at_or_below(const ZqTable& z, double bed) {
  const Array2<double>& v = z.ZQ_TABLE_VALUES;
  FlowAtBed most;
  for (int r = 1; r <= z.nZQrows; ++r) {
    for (int k = 2; k <= z.nZQcols; ++k) {
      if (v(r, k) > most.discharge) most = {v(r, k), r, k};
    }
    if (v(r, 1) >= bed) break;
  }
  return most;
}

// A table that gives a discharge where its link stands dry at its bed asks the link for
// water it does not hold: the link is drawn down to its bed and kept there, passing on
// only what flows in. The usual cause is a rating written on another datum than the
// ground levels. Warned once per table; the run goes on with the table as written.
void warn_flow_at_bed(const FrameState& frame, const ZqTable& z, int t, const std::string& file,
                      RunIo& io) {
  const double bed = frame.ZGRUND(z.ZQTableLink);
  const FlowAtBed q = flow_at_or_below(z, bed);
  if (!(q.discharge > 0.0)) return;
  const Array2<double>& v = z.ZQ_TABLE_VALUES;
  REPORT_ERROR(io, SEVERITY_WARNING, ZQ_FLOW_AT_BED_WARNING, PRINT_UNIT, z.ZQTableLink, 0,
               format_line("('ZQ table',I4)", t) + " (file " + file + "): link " +
                   std::to_string(z.ZQTableLink) + " has its bed at " + value_text(bed) +
                   " m, and the table, whose lowest level is " + value_text(v(1, 1)) +
                   " m, gives " + value_text(q.discharge) + " m3/s at or below it (row " +
                   std::to_string(q.row) + ", level " + value_text(v(q.row, 1)) +
                   " m, column " + std::to_string(q.column) + ")");
  REPORT_ERROR(io, SEVERITY_CONTINUATION, 0, PRINT_UNIT, 0, 0,
               "a dry link passes only the water it holds: check that the table's levels "
               "are on the datum of the ground levels");
}

void echo_table(RecordSink& out, const ZqTable& z) {
  write_free(out, "ZQTableRef   =", z.ZQTableRef);
  write_free(out, "ZQTableLink  =", z.ZQTableLink);
  write_free(out, "ZQTableFace  =", z.ZQTableFace);
  write_free(out, "ZQTableOpHour=", z.ZQTableOpHour);
  write_free(out, "nZQcols      =", z.nZQcols);
  write_free(out, "nZQrows      =", z.nZQrows);
  FormatArgs headings;
  headings.add(z.ZQ_COLUMN_HEADINGS);
  write_formatted(out, "(1X,'ZQ headers: ',5(A,1X))", headings);
  std::vector<double> row(static_cast<std::size_t>(z.nZQcols));
  for (int r = 1; r <= z.nZQrows; ++r) {
    for (int k = 1; k <= z.nZQcols; ++k) row[k - 1] = z.ZQ_TABLE_VALUES(r, k);
    FormatArgs values;
    values.add(row);
    write_formatted(out, "(5F12.3)", values);
  }
}

}  // namespace

void ZQ_READ_TABLES(const FrameState& frame, SurfaceState& s, RunIo& io) {
  RecordSource& in = io.units.input(ZQ_TABLE_UNIT);
  TableReader reader(frame, in);
  try {
    std::vector<ZqTable> tables = reader.read_all(io);
    s.ZQ_TABLES.resize(static_cast<int>(tables.size()));
    for (std::size_t t = 0; t < tables.size(); ++t) {
      s.ZQ_TABLES(static_cast<int>(t) + 1) = std::move(tables[t]);
    }
    s.ZQ_TABLE_COUNT = static_cast<int>(tables.size());
  } catch (const TableRefused& refused) {
    REPORT_ERROR(io, SEVERITY_FATAL, ZQ_TABLE_ERROR, PRINT_UNIT, 0, 0, refused.message,
                 refused.details);
  } catch (const InputError& error) {
    // Every code-12 face needs its table: a file that cannot be read stops the run.
    write_free(io.console, "error reading ZQ table");
    REPORT_ERROR(io, SEVERITY_FATAL, ZQ_TABLE_ERROR, PRINT_UNIT, 0, 0,
                 "ZQ table file, " + reader.item() + ": " + error.what(), error.details);
  }
  s.ZQ_ACTIVE_TABLE = 0;
  s.ZQ_ABOVE_TABLE_WARNINGS = 0;
  RecordSink& echo = io.units.sink(ZQ_ECHO_UNIT);
  for (int k = 1; k <= s.ZQ_TABLE_COUNT; ++k) echo_table(echo, s.ZQ_TABLES(k));
  io.units.close(ZQ_TABLE_UNIT);
}

void ZQ_READ_TABLES(Model& model) {
  RunIo& io = model.io;
  const std::string& dir = io.names.RUN_DIR;
  io.units.open(ZQ_ECHO_UNIT, dir + ZQ_ECHO_FILE, UnitDirection::Output);
  io.units.open(ZQ_LOOKUP_UNIT, dir + ZQ_LOOKUP_FILE, UnitDirection::Output);
  io.units.open(ZQ_FLOW_UNIT, dir + ZQ_FLOW_FILE, UnitDirection::Output);
  ZQ_READ_TABLES(model.frame, model.surface, io);
  model.surface.ZQ_DIAGNOSTICS_IO = &io;
}

double ZQ_RATING_SLOPE(const SurfaceState& s, int t, double Zu) {
  const ZqTable& z = s.ZQ_TABLES(t);
  const Array2<double>& v = z.ZQ_TABLE_VALUES;
  if (z.nZQrows < 2 || !(Zu > v(1, 1))) return 0.0;
  int row = 2;
  while (row <= z.nZQrows && v(row, 1) < Zu) ++row;
  if (row > z.nZQrows) return 0.0;
  const double dz = v(row, 1) - v(row - 1, 1);
  return dz > 0.0 ? (v(row, z.zcol) - v(row - 1, z.zcol)) / dz : 0.0;
}

int ZQ_TABLE_OF_FACE(const SurfaceState& s, int e, int f, int g, int h) {
  int found = 0;
  for (int t = 1; t <= s.ZQ_TABLE_COUNT; ++t) {
    const ZqTable& z = s.ZQ_TABLES(t);
    if ((z.ZQTableLink == e && z.ZQTableFace == f) || (z.ZQTableLink == g && z.ZQTableFace == h)) {
      found = t;
    }
  }
  return found;
}

double ZQ_LOOKUP_DISCHARGE(const FrameState& frame, SurfaceState& s, int t, double Zu) {
  ZqTable& z = s.ZQ_TABLES(t);
  RunIo* io = s.ZQ_DIAGNOSTICS_IO;

  // The operating column, chosen once a day at the operating hour: the last column
  // whose threshold the upstream level exceeds.
  const double hour = z.ZQTableOpHour;
  const long day_before = static_cast<long>(frame.UZNOW - frame.UZNEXT + hour) / 24;
  const long day_after = static_cast<long>(frame.UZNOW + hour) / 24;
  if (day_before < day_after) {
    if (io != nullptr) write_free(io->units.sink(ZQ_LOOKUP_UNIT), "new day");
    int k = z.nZQcols;
    bool keep = false;
    while (Zu <= z.ZQthreshold[k - 1]) {
      if (Zu <= z.first_threshold()) {
        if (io != nullptr) {
          write_free(io->console, "warning: Zu is below minimum ZQthreshold defined in ZQtable");
        }
        keep = true;
        break;
      }
      --k;
    }
    if (!keep) z.zcol = k;
  }

  // The first row whose level reaches the upstream level; no interpolation.
  const Array2<double>& v = z.ZQ_TABLE_VALUES;
  int row = 1;
  if (Zu > v(1, 1)) {
    row = 2;
    while (row <= z.nZQrows && v(row, 1) < Zu) ++row;
  }
  const bool above = row > z.nZQrows;
  if (above) row = z.nZQrows;
  const double Qd = v(row, z.zcol);

  if (io == nullptr) return Qd;
  if (above) {
    ++s.ZQ_ABOVE_TABLE_WARNINGS;
    if (s.ZQ_ABOVE_TABLE_WARNINGS < ZQ_ABOVE_TABLE_MESSAGE_LIMIT) {
      REPORT_ERROR(*io, SEVERITY_WARNING, ZQ_ABOVE_TABLE_WARNING, PRINT_UNIT, z.ZQTableLink, 0,
                   format_line("('ZQ table',I4,': upstream level',F12.3,' m is above the last "
                               "row, level',F12.3,' m; its discharge is used')",
                               t, Zu, v(row, 1)));
    } else if (s.ZQ_ABOVE_TABLE_WARNINGS == ZQ_ABOVE_TABLE_MESSAGE_LIMIT) {
      REPORT_ERROR(*io, SEVERITY_WARNING, ZQ_ABOVE_TABLE_WARNING, PRINT_UNIT, z.ZQTableLink, 0,
                   "**** Last printout of the error message - upstream level above a ZQ "
                   "table *****");
    }
  }
  write_free(io->console, t, Zu, Qd);
  RecordSink& log = io->units.sink(ZQ_LOOKUP_UNIT);
  if (frame.UZNOW < FIRST_LOOKUPS_HOURS) {
    log.write_record("        UZNOW,      Zu,         Qd");
    log.write_record("        i,      zcol");
  }
  write_formatted(log, "(3(F12.2,','))", frame.UZNOW, Zu, Qd);
  FormatArgs columns;
  columns.add(row).add(",");
  for (int k = 1; k <= s.ZQ_TABLE_COUNT; ++k) columns.add(s.ZQ_TABLES(k).zcol);
  columns.add(",");
  log.write_record(free_format_record(columns));
  return Qd;
}

}  // namespace quendal
