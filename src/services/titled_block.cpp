/*
 * Reads the titled sections of an input file. Each section begins with a heading line that should
 * hold a key; a missing key is only a warning. Its data follows in one of several modes: a text, a
 * list of integers or reals, an integer or real grid read one row at a time from the top row down,
 * VSS items, or soils. TitledBlockState carries the current heading, the last section read and the
 * last line item from one call to the next, so that any failed read can be reported as a numbered
 * fatal error with lines telling where the reader stopped and what it was reading.
 * READ_CATEGORY_GRID is built on READ_TITLED_BLOCK: it reads an option NCAT, then either values
 * for each element directly or a category table with a category grid. It places them on elements
 * through ICMXY and the links, copies them to bank elements and notes where each value was read.
 */
#include "services/titled_block.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>
#include <vector>

#include "include/dimensions.h"
#include "services/error_reporting.h"
#include "services/formatted_writer.h"
#include "services/grid_readers.h"
#include "services/record_reader.h"
#include "services/stops.h"

namespace quendal {

namespace {

// Cuts or pads the text to exactly `length` characters: "abc" at 5 gives "abc  ", and "abcdef" at
// 3 gives "abc".
std::string fit(std::string_view text, std::size_t length) {
  std::string s(text.substr(0, std::min(text.size(), length)));
  s.resize(length, ' ');
  return s;
}

std::string i_field(long long value, int width) { return edit_integer(value, width); }

// The elements the two banks of link l copy a grid value from: side 1 its neighbour over
// face 1 (north-south link) or 2, side 2 over face 3 or 4; a bank without that
// neighbour (an element outside first..last) takes the other bank's; 0 and 0 when
// neither has one.
std::pair<int, int> bank_copy_sources(const FrameState& frame, int l, long first, long last) {
  // A neighbour counts only if it is a positive element inside the column's first..last, so the
  // copy can index the column without a further check.
  auto usable = [&](int e) { return e > 0 && e >= first && e <= last; };
  const bool north_south = frame.LINK_NORTH_SOUTH(l) != 0;
  int g1 = frame.ICMREF(frame.LINK_BANK_ELEMENT(l, 1), north_south ? 1 : 2, 2);
  int g2 = frame.ICMREF(frame.LINK_BANK_ELEMENT(l, 2), north_south ? 3 : 4, 2);
  // The order matters: g1 falls back to g2 first, then g2 falls back to the g1 that may just have
  // changed. For example g1=0 and g2=17 give {17,17}, and g1=5 and g2=-1 give {5,5}. If g1 is
  // still unusable after this, neither side had a neighbour.
  if (!usable(g1)) g1 = g2;
  if (!usable(g2)) g2 = g1;
  if (!usable(g1)) return {0, 0};
  return {g1, g2};
}

// Hands off to report_block_fatal, which fits the message to BLOCK_MESSAGE_LENGTH; the caller
// treats this as not returning.
[[noreturn]] void fatal(RunIo& io, int unit_out, int number, int element, std::string_view message,
                        const std::string& detail = {}) {
  report_block_fatal(io, unit_out, number, element, message, detail);
}
[[noreturn]] void fatal(RunIo& io, int unit_out, int number, int element, std::string_view message,
                        const std::vector<std::string>& details) {
  // This overload fits the message itself and passes every detail line in order.
  report_fatal_with_details(io, number, unit_out, element, 0, fit(message, BLOCK_MESSAGE_LENGTH),
                            details);
}

// The lines that report an input error: where the reader stopped and what it found,
// then what the readers it passed through added.
std::vector<std::string> error_lines(const InputError& e) {
  // The reader's own message comes first, then the details that readers added as the error passed
  // out, in the order they were added.
  std::vector<std::string> lines{e.what()};
  lines.insert(lines.end(), e.details.begin(), e.details.end());
  return lines;
}

std::string unit_not_open(int unit) { return "Unit " + std::to_string(unit) + " is not open"; }

// The line after a report on value i of `placed`: where it was read; empty when its
// place is not known.
std::string read_from(const FieldLog& placed, std::size_t i) {
  // An index past the end of the log gives an empty line, so callers can append the result without
  // checking.
  return i < placed.size() ? value_read_from(placed[i]) : std::string();
}

std::string position(const RecordSource& source) {
  return "file " + source.source_name() + ", record " + std::to_string(source.record_number());
}

// What a caller adds to the lines after a failed read's report (what was being read).
using MoreLines = std::function<void(std::vector<std::string>&, const InputError&)>;

// Runs one read statement on unit_in; any failure to read is fatal error `number` with
// `message`, followed by what the record reader found and the lines `more` adds (what
// was being read).
// The message is made after the failure, so that it can show what was read up to it.
void guarded_read(RunIo& io, int unit_in, int unit_out, int number,
                  const std::function<std::string()>& message,
                  const std::function<void(RecordSource&)>& read, const MoreLines& more = {}) {
  // A closed unit is refused before any read, as the same numbered fatal error, with the detail
  // naming the unit.
  if (!io.units.is_open(unit_in)) fatal(io, unit_out, number, 0, message(), unit_not_open(unit_in));
  RecordSource& source = io.units.unit(unit_in);
  // Only InputError, which includes EndOfFileError, becomes a report here. Other exceptions, such
  // as OutputWriteError or bad_alloc, pass on to the caller.
  try {
    read(source);
  } catch (const InputError& e) {
    std::vector<std::string> lines = error_lines(e);
    if (more) more(lines, e);
    // message() is called only now, after the failure, so it can include values such as an item
    // number that the read had already filled in.
    fatal(io, unit_out, number, 0, message(), lines);
  }
}
void guarded_read(RunIo& io, int unit_in, int unit_out, int number, const std::string& message,
                  const std::function<void(RecordSource&)>& read, const MoreLines& more = {}) {
  // The lambda refers to `message`, which outlives this call because guarded_read finishes before
  // it returns.
  guarded_read(io, unit_in, unit_out, number, [&] { return message; }, read, more);
}

// Refuses na x nb values that do not fit the room of the array they are read into.
void check_room(RunIo& io, const TitledBlockState& state, int unit_out, int number,
                std::string_view what, std::string_view under, long long na, long long nb,
                std::size_t room) {
  // Refuses negative counts and counts whose product exceeds the room. The product is formed only
  // after both counts are known to be non-negative. For example na=10 and nb=3 against room 25 is
  // refused, because 30 > 25.
  if (na >= 0 && nb >= 0 && na * nb <= static_cast<long long>(room)) return;
  std::string message = std::string(what) + i_field(na, 6) + " x" + i_field(nb, 6) +
                        " outside room 0 to" + i_field(static_cast<long long>(room), 8) +
                        std::string(under) + state.current_line;
  // The message's fixed-width fields may show asterisks, so the counts are also given in full.
  fatal(io, unit_out, number, 0, message, values_in_full(message, {{"count", na}, {"times", nb}}));
}

std::string data_message(std::string_view kind, const TitledBlockState& state) {
  return "Reading " + std::string(kind) + " data under heading: " + state.current_line;
}

std::string grid_message(std::string_view kind, long long row, const TitledBlockState& state) {
  return "Reading " + std::string(kind) + " grid (IY=" + i_field(row, 4) +
         ") under title: " + state.current_line;
}

// The value of a section of na x nb values that the read `e` failed on, `done` holding
// the places of the values read (the one that could not be converted the last of them):
// the section's values run on over as many lines as they need, so it is named by its
// place in the section.
std::string section_value_being_read(const FieldLog& done, const InputError& e, long long na,
                                     long long nb) {
  // Decides whether the last logged place is the value that failed, that is, the same record and
  // first column. If it is, the failed value is number done.size(); if not, it is the next value
  // after the logged ones.
  const bool failed_logged = !done.empty() && e.first_column > 0 &&
                             done.back().record == e.record &&
                             done.back().first_column == e.first_column;
  const long long k = static_cast<long long>(done.size()) + (failed_logged ? 0 : 1);
  // A section of one entry, or one with no values per entry, is named by a flat count.
  if (nb <= 1 || na <= 0) {
    return "while reading value " + std::to_string(k) + " of the " + std::to_string(na) +
           " of the section";
  }
  // For example na=4, nb=3 and k=6 give value (5 % 4)+1 = 2 of entry 5/4+1 = 2.
  return "while reading value " + std::to_string((k - 1) % na + 1) + " of entry " +
         std::to_string((k - 1) / na + 1) + " of the section's " + std::to_string(nb) + " (" +
         std::to_string(na) + " values an entry)";
}

template <class T>
void read_list_impl(RunIo& io, const TitledBlockState& state, int unit_in, int unit_out,
                    int number, std::string_view kind, long long na, long long nb,
                    std::span<T> values) {
  // The room is checked first so that the first(na*nb) below never asks for more than the span
  // holds.
  check_room(io, state, unit_out, number, "Count of " + std::string(kind) + " values",
             " under heading: ", na, nb, values.size());
  // Only the first na*nb values are read; any rest of the array is left as it was.
  std::span<T> wanted = values.first(static_cast<std::size_t>(na * nb));
  FieldLog done;
  guarded_read(
      io, unit_in, unit_out, number, data_message(kind, state),
      [&](RecordSource& source) {
        // The scope logs the place of each value into `done` only while this read runs, and
        // section_value_being_read relies on that log.
        FieldLogScope scope(source, done);
        read_list(source, wanted);
      },
      [&](std::vector<std::string>& lines, const InputError& e) {
        lines.push_back(section_value_being_read(done, e, na, nb));
      });
}

template <class T>
void read_line_item_impl(RunIo& io, TitledBlockState& state, int unit_in, int unit_out,
                         int number, const std::function<std::string()>& message,
                         const std::string& name, std::span<T> values) {
  if (!io.units.is_open(unit_in)) fatal(io, unit_out, number, 0, message(), unit_not_open(unit_in));
  RecordSource& source = io.units.unit(unit_in);
  // The item before this one is kept for the report. previous_item is cleared so that it is set
  // again at the end only once this item has been read whole.
  const TitledBlockState::LineItem before = state.previous_item;
  state.previous_item = {};
  ListRead r(source);
  ListSpan span;
  try {
    for (T& v : values) r >> v;
    // Whatever is left unread on the item's last record, trimmed, is kept so a report can quote
    // it.
    const std::string left = trim(r.unread());
    // An item of no values takes the record that finish() reads, which can be the end
    // of the file: read inside the guard so that it is refused as every other read.
    r.finish();
    // When the reader reports no first record (0 or less), the current record stands for both ends
    // of the span.
    const long first = r.first_record() > 0 ? r.first_record() : source.record_number();
    span = {first, source.record_number(), left};
  } catch (const InputError& e) {
    std::vector<std::string> lines = error_lines(e);
    const long began = r.first_record() > 0 ? r.first_record() : e.record;
    // If the item began in an earlier record than the one it failed in, it ran over lines, and a
    // value missing from its first record is the likely cause. If it failed in its first record,
    // the item before it is named instead; item_before_line gives an empty line when that item
    // kept to one record.
    if (began < e.record) {
      lines.push_back("while reading " + name + ", which began in record " +
                      std::to_string(began) + ": a value missing there is the likely cause");
    } else {
      lines.push_back("while reading " + name);
      lines.push_back(item_before_line(before));
    }
    fatal(io, unit_out, number, 0, message(), lines);
  }
  // Stops the run when the span reports that the item ran into the next item's record, quoting the
  // values left unread there.
  if (span.ran_into_next_item()) {
    fatal(io, unit_out, number, 0, message(),
          std::vector<std::string>{
              name + " began in file " + source.source_name() + ", record " +
                  std::to_string(span.first_record) + " and ran on to record " +
                  std::to_string(span.last_record) + ", leaving values there unread: \"" +
                  span.left + "\"",
              "a value missing in record " + std::to_string(span.first_record) +
                  " is the likely cause: each such item stands on a line of its own"});
  }
  // Stored only after a whole, one-line read, so that the next item's report can name this one.
  state.previous_item = {name, span.first_record, span.last_record};
}

// ---- the modes of READ_TITLED_BLOCK that only it has --------------------------------

// Mode 6: nc items, each (i, m), m integers, m reals, three read statements.
void read_items(RunIo& io, TitledBlockState& state, int unit_in, int unit_out, long long na,
                long long nc, std::span<int> ints, std::span<double> reals) {
  // Every failure in this mode is reported as fatal error 16.
  constexpr int number = 16;
  if (nc < 0) {
    const std::string message =
        "VSS item count" + i_field(nc, 6) + " is negative under title: " + state.current_line;
    fatal(io, unit_out, number, 0, message, values_in_full(message, {{"count", nc}}));
  }
  // An item number must fit within na as well as within both arrays; a result below 0 is raised to
  // 0.
  const long long item_room =
      std::max(0LL, std::min({na, static_cast<long long>(ints.size()),
                              static_cast<long long>(reals.size())}));
  for (long long n = 1; n <= nc; ++n) {
    // The message lambda reads item and points through these references, so a report made after a
    // failed read shows the item number if it was read.
    int heading[2] = {0, 0};  // the item number and the point count
    const int& item = heading[0];
    const int& points = heading[1];
    auto message = [&] {
      return "Reading VSS data for item no. " + i_field(item, 4) + " under title: " +
             state.current_line;
    };
    if (!io.units.is_open(unit_in)) {
      fatal(io, unit_out, number, 0, message(), unit_not_open(unit_in));
    }
    // The braces end the FieldLogScope, so only the heading's two places go into `placed`, and
    // read_from(placed, 0 or 1) finds them.
    FieldLog placed;  // the item number's place, then the point count's
    {
      FieldLogScope scope(io.units.unit(unit_in), placed);
      read_line_item_impl(io, state, unit_in, unit_out, number, message,
                          "the item number and point count of item " + std::to_string(n) +
                              " of " + std::to_string(nc),
                          std::span<int>(heading, 2));
    }
    // The value in full when its field shows asterisks, and where it was read.
    auto detail = [&](const std::string& text, std::string_view name, long long value,
                      std::size_t i) {
      std::string line = values_in_full(text, {{name, value}});
      const std::string where = read_from(placed, i);
      if (!where.empty()) line += (line.empty() ? "" : "; ") + where;
      return line;
    };
    // From here on item is at least 1 and at most na, so na is at least 1 and the division for
    // point_room below is by a positive number.
    if (item < 1 || item > item_room) {
      const std::string text = "VSS item no." + i_field(item, 6) + " outside room 1 to" +
                               i_field(item_room, 6) + " under title: " + state.current_line;
      fatal(io, unit_out, number, 0, text, detail(text, "item", item, 0));
    }
    // Entry (item, k) is at (item - 1) + na * (k - 1): the points that fit both arrays.
    const long long point_room =
        std::min((static_cast<long long>(ints.size()) - item) / na,
                 (static_cast<long long>(reals.size()) - item) / na) + 1;
    // For example ints and reals of 20, na=5 and item=3 give (20-3)/5+1 = 4 points; the last one
    // lands at 2+5*3 = 17, which is below 20.
    if (points < 0 || points > point_room) {
      const std::string text = "VSS item no." + i_field(item, 6) + " point count" +
                               i_field(points, 6) + " outside room 0 to" +
                               i_field(point_room, 6) + " under title: " + state.current_line;
      fatal(io, unit_out, number, 0, text, detail(text, "points", points, 1));
    }
    auto at = [&](int k) { return static_cast<std::size_t>((item - 1) + na * (k - 1)); };
    // Soil types and depths are read into local vectors and copied into the arrays only after both
    // lines have been read.
    std::vector<int> soils(static_cast<std::size_t>(points), 0);
    std::vector<double> depths(static_cast<std::size_t>(points), 0.0);
    const std::string of = " of item " + std::to_string(item);
    // The soil types and the depths are two separate line items, each expected on a line of its
    // own.
    read_line_item_impl(io, state, unit_in, unit_out, number, message,
                        "the " + std::to_string(points) + " soil types" + of,
                        std::span<int>(soils));
    read_line_item_impl(io, state, unit_in, unit_out, number, message,
                        "the " + std::to_string(points) + " depths" + of,
                        std::span<double>(depths));
    for (int k = 1; k <= points; ++k) {
      ints[at(k)] = soils[static_cast<std::size_t>(k - 1)];
      reals[at(k)] = depths[static_cast<std::size_t>(k - 1)];
    }
  }
}

// Mode 7: soils 1..nc, three integers (the first the soil number) then eight reals, each
// group one read statement.
void read_soils(RunIo& io, TitledBlockState& state, int unit_in, int unit_out, long long na,
                long long nc, std::span<int> ints, std::span<double> reals) {
  // Every failure in this mode is reported as fatal error 14.
  constexpr int number = 14;
  // Soil s fills (s, 1..3) and (s, 1..8) at s - 1 + na * (k - 1).
  const long long soil_room =
      std::max(0LL, std::min({na, static_cast<long long>(ints.size()) - 2 * na,
                              static_cast<long long>(reals.size()) - 7 * na}));
  if (nc < 0 || nc > soil_room) {
    const std::string message = "Soil count" + i_field(nc, 6) + " outside room 0 to" +
                                i_field(soil_room, 6) + " under title: " + state.current_line;
    fatal(io, unit_out, number, 0, message, values_in_full(message, {{"count", nc}}));
  }
  for (long long s = 1; s <= nc; ++s) {
    const std::string message =
        "Reading soils data for soil no. " + i_field(s, 4) + " under title: " + state.current_line;
    auto at = [&](int k) { return static_cast<std::size_t>((s - 1) + na * (k - 1)); };
    const std::string soil = std::to_string(s);
    int codes[3] = {0, 0, 0};
    // Taken before the read, which replaces previous_item with this soil's codes, so that a wrong
    // soil number can name the item before it.
    const TitledBlockState::LineItem before = state.previous_item;
    read_line_item_impl(io, state, unit_in, unit_out, number, [&] { return message; },
                        "the number, function and table rows of soil " + soil,
                        std::span<int>(codes, 3));
    // The position right after the codes were read, used if the soil number does not match.
    const std::string found_at = position(io.units.unit(unit_in));
    // The codes are stored before the number is checked; a mismatch ends the run anyway.
    for (int k = 1; k <= 3; ++k) ints[at(k)] = codes[k - 1];
    // Soils must come in order: the k-th group must carry soil number k.
    if (codes[0] != s) {
      fatal(io, unit_out, number, 0, message,
            std::vector<std::string>{"Soil number " + std::to_string(codes[0]) + " found in " +
                                         found_at,
                                     item_before_line(before)});
    }
    double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    read_line_item_impl(io, state, unit_in, unit_out, number, [&] { return message; },
                        "the eight values of soil " + soil, std::span<double>(values, 8));
    for (int k = 1; k <= 8; ++k) reals[at(k)] = values[k - 1];
  }
}

// ---- READ_CATEGORY_GRID -----------------------------------------------------------------

template <class T>
T& element_value(ElementColumn<T> column, long element) {
  // An element outside the column is a std::out_of_range exception, not a numbered input report.
  if (!column.covers(element)) {
    throw std::out_of_range("element " + std::to_string(element) +
                            " outside the values array (" + std::to_string(column.first()) +
                            ".." + std::to_string(column.last()) + ")");
  }
  return column(element);
}

void check_grid_topology(const FrameState& frame, int nx, int ny) {
  // Negative sizes, or a grid wider or taller than ICMXY, are refused. A grid with a zero
  // dimension skips the extent check.
  if (nx < 0 || ny < 0 || (nx > 0 && ny > 0 && (frame.ICMXY.extent(1) < nx ||
                                                frame.ICMXY.extent(2) < ny))) {
    throw std::invalid_argument("grid of " + std::to_string(nx) + " x " + std::to_string(ny) +
                                " cells is larger than ICMXY");
  }
}

// The bank elements that took a neighbour's values take the places of those values: the
// same choice of neighbour as copy_to_bank_elements.
void note_bank_places(RunIo& io, const FrameState& frame, ElementColumn<double> column,
                      const std::string& item, int q) {
  for (int l = 1; l <= frame.NLF; ++l) {
    const auto [g1, g2] = bank_copy_sources(frame, l, column.first(), column.last());
    for (int side = 1; side <= 2; ++side) {
      const int from = side == 1 ? g1 : g2;
      // Uses k=0 only for a single-value table (q == 1) and 1..q otherwise, matching the keys that
      // `note` uses when the places were recorded.
      for (int k = q == 1 ? 0 : 1; k <= (q == 1 ? 0 : q); ++k) {
        if (const FieldPlace* place = io.places.find(item, from, k)) {
          const FieldPlace copy = *place;
          io.places.note(item, frame.LINK_BANK_ELEMENT(l, side), k, copy);
        }
      }
    }
  }
}

void read_category_grid_impl(RunIo& io, TitledBlockState& state, const FrameState& frame,
                             const CategoryGridTarget& target, int q, int unit_in, int unit_out,
                             std::string_view key, int& ncat,
                             const std::function<ElementColumn<double>(int)>& column) {
  // Places are kept when either a place item is to be recorded or a check wants each value with
  // its place.
  const bool keep_places = !target.place_item.empty() || static_cast<bool>(target.check);
  auto note = [&](int element, int k, const FieldPlace& place) {
    if (!target.place_item.empty()) io.places.note(target.place_item, element, q == 1 ? 0 : k, place);
  };
  auto see = [&](double value, const FieldPlace& place) {
    if (target.check) target.check(value, place);
  };
  // The places of an earlier read of this item are cleared first, so none survives for elements
  // this read does not reach.
  if (!target.place_item.empty()) io.places.forget(target.place_item);
  const std::string base(key);
  int option = 0;
  // NCAT is read as a one-integer titled block under the key itself, with its place kept for later
  // reports.
  const FieldLog option_at = read_with_places(io, unit_in, [&] {
    READ_TITLED_BLOCK(io, state, TITLED_INTEGERS, unit_in, unit_out, key, 1, 1, 0, nullptr,
                      std::span<int>(&option, 1), {});
  });
  ncat = option;
  if (ncat < target.min_ncat) {
    fatal(io, unit_out, 1, 0, "Invalid option NCAT =" + i_field(ncat, 4) + " at title line " + base,
          read_from(option_at, 0));
  }
  // A negative NCAT that min_ncat allows means no values: nothing more is read and the columns
  // keep their contents.
  if (ncat < 0) return;

  const int nlf = frame.NLF;
  const int nx = target.nx, ny = target.ny;
  check_grid_topology(frame, nx, ny);
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  // Link values are read as a separate block only when there are links and p is 0; the links are
  // then elements 1..nlf.
  const bool links_given = target.p == 0 && nlf >= 1;

  if (ncat == 0) {
    // One work array serves both the link block and the grid, so it is sized for the larger of the
    // two.
    std::vector<double> rwork(std::max<std::size_t>(cells, static_cast<std::size_t>(nlf)));
    for (int k = 1; k <= q; ++k) {
      ElementColumn<double> values = column(k);
      if (links_given) {
        const FieldLog at = read_with_places(io, unit_in, [&] {
          READ_TITLED_BLOCK(io, state, TITLED_REALS, unit_in, unit_out, base + "a", nlf, 1, 0,
                            nullptr, {},
                            std::span<double>(rwork.data(), static_cast<std::size_t>(nlf)));
        });
        for (int l = 1; l <= nlf; ++l) {
          element_value(values, l) = rwork[l - 1];
          if (keep_places && static_cast<std::size_t>(l) <= at.size()) {
            see(rwork[l - 1], at[l - 1]);
            note(l, k, at[l - 1]);
          }
        }
      }
      const FieldLog at = read_with_places(io, unit_in, [&] {
        READ_TITLED_BLOCK(io, state, TITLED_REAL_GRID, unit_in, unit_out, base + "b", nx, ny, 0,
                          nullptr, {}, std::span<double>(rwork.data(), cells));
      });
      for (int y = 1; y <= ny; ++y) {
        for (int x = 1; x <= nx; ++x) {
          const int e = frame.ICMXY(x, y);
          if (e <= 0) continue;
          // The grid is stored x-fastest: cell (x,y) is at (x-1)+nx*(y-1), and cells whose ICMXY
          // is 0 or less are skipped.
          const double value = rwork[(x - 1) + static_cast<std::size_t>(nx) * (y - 1)];
          element_value(values, e) = value;
          const std::size_t entry = grid_place_entry(x, y, nx, ny);
          if (keep_places && entry < at.size()) {
            see(value, at[entry]);
            note(e, k, at[entry]);
          }
        }
      }
    }
  } else {
    // The table holds q values for each category. For example q=3 and NCAT=5 need 15 values, which
    // must not exceed NELEE.
    const long long needed = static_cast<long long>(q) * ncat;
    if (needed > NELEE) {
      // The counts in full (the message's fields may show asterisks) and where the
      // option was read.
      fatal(io, unit_out, 8, 0,
            "Insufficient workspace for" + i_field(ncat, 4) + " categories in " + base +
                " : increase NELEE to at least" + i_field(needed, 6),
            "NCAT = " + std::to_string(ncat) + " needs " + std::to_string(needed) +
                " values of workspace, at most " + std::to_string(NELEE) + "; " +
                read_from(option_at, 0));
    }
    // Category j's q values are the j-th group of q.
    std::vector<double> table(static_cast<std::size_t>(needed));
    const FieldLog at = read_with_places(io, unit_in, [&] {
      READ_TITLED_BLOCK(io, state, TITLED_REALS, unit_in, unit_out, base + "c", q, ncat, 0,
                        nullptr, {}, table);
    });
    // Places are used only if the log covers every table value; otherwise no place of the table is
    // checked or noted.
    const bool table_placed = keep_places && at.size() >= table.size();
    if (table_placed) {
      for (std::size_t i = 0; i < table.size(); ++i) see(table[i], at[i]);
    }
    auto note_row = [&](int element, int category) {
      if (!table_placed) return;
      for (int k = 1; k <= q; ++k) {
        note(element, k, at[static_cast<std::size_t>(category - 1) * q + (k - 1)]);
      }
    };
    // With a single category, elements p*nlf+1 through target.last all take the table's one set,
    // and no link or grid categories are read.
    if (ncat == 1) {
      for (int e = target.p * nlf + 1; e <= target.last; ++e) {
        for (int k = 1; k <= q; ++k) element_value(column(k), e) = table[k - 1];
        note_row(e, 1);
      }
      return;  // one value set for all: nothing to copy to the banks
    }
    std::vector<int> iwork(std::max<std::size_t>(cells, static_cast<std::size_t>(nlf)));
    // `at` holds where the category was read.
    auto give = [&](int element, int category, char letter, const FieldLog& placed,
                    std::size_t at) {
      // A category outside 1..NCAT is fatal error 9, naming the element and where the category was
      // read.
      if (category < 1 || category > ncat) {
        fatal(io, unit_out, 9, element,
              "Invalid category value" + i_field(category, 4) + " while reading " + base + letter +
                  " : should be in range [1," + i_field(ncat, 4) + "]",
              read_from(placed, at));
      }
      for (int k = 1; k <= q; ++k) {
        element_value(column(k), element) = table[static_cast<std::size_t>(category - 1) * q + (k - 1)];
      }
      note_row(element, category);
    };
    if (links_given) {
      const FieldLog links_at = read_with_places(io, unit_in, [&] {
        READ_TITLED_BLOCK(io, state, TITLED_INTEGERS, unit_in, unit_out, base + "d", nlf, 1, 0,
                          nullptr, std::span<int>(iwork.data(), static_cast<std::size_t>(nlf)), {});
      });
      for (int l = 1; l <= nlf; ++l) give(l, iwork[l - 1], 'd', links_at, static_cast<std::size_t>(l - 1));
    }
    // NCAT goes in as nc, so read_section_integer_grid reads rows of single digits when there are
    // fewer than 10 categories and wider fields otherwise.
    const FieldLog grid_at = read_with_places(io, unit_in, [&] {
      READ_TITLED_BLOCK(io, state, TITLED_INTEGER_GRID, unit_in, unit_out, base + "e", nx, ny,
                        ncat, nullptr, std::span<int>(iwork.data(), cells), {});
    });
    for (int y = 1; y <= ny; ++y) {
      for (int x = 1; x <= nx; ++x) {
        const int e = frame.ICMXY(x, y);
        if (e > 0) {
          give(e, iwork[(x - 1) + static_cast<std::size_t>(nx) * (y - 1)], 'e', grid_at,
               grid_place_entry(x, y, nx, ny));
        }
      }
    }
  }

  // Bank elements copy a neighbour's value for each column. Their places are noted through column
  // 1's range, which bank_copy_sources uses to choose the neighbour.
  if (nlf >= 1 && target.banks_on) {
    for (int k = 1; k <= q; ++k) copy_to_bank_elements(io, frame, unit_out, 9, key, column(k));
    if (!target.place_item.empty()) note_bank_places(io, frame, column(1), target.place_item, q);
  }
}

}  // namespace

// ---- building blocks ------------------------------------------------------------------

std::size_t grid_place_entry(int x, int y, int nx, int ny) {
  // Places are logged as nx+1 to a row, rows from ny down to 1, with the row number first in each.
  // For example nx=3, ny=2 and cell (2,1) give 1*4+2 = 6.
  return static_cast<std::size_t>(ny - y) * (static_cast<std::size_t>(nx) + 1) +
         static_cast<std::size_t>(x);
}

void report_block_fatal(RunIo& io, int unit_out, int number, int element,
                        std::string_view message, const std::string& detail) {
  report_fatal_with_detail(io, number, unit_out, element, fit(message, BLOCK_MESSAGE_LENGTH),
                           detail);
}

TitledBlockState::TitledBlockState()
    : current_line(BLOCK_LINE_LENGTH, ' '),
      last_line(fit("( nothing read yet )", BLOCK_LINE_LENGTH)) {}

bool key_ends_at(std::string_view line, std::size_t after) {
  // A key counts as whole when the line ends after it or the next character is not a letter or
  // digit. For example "RAIN" in "RAIN DATA" counts, but in "RAINFALL" it does not.
  return after >= line.size() || !std::isalnum(static_cast<unsigned char>(line[after]));
}

bool title_holds_key(std::string_view line, std::string_view key, TagMatch match) {
  // Every occurrence is tried, each search starting one character on, so a later whole match is
  // still found after an earlier partial one.
  for (std::size_t at = line.find(key); at != std::string_view::npos;
       at = line.find(key, at + 1)) {
    if (match == TagMatch::contains || key_ends_at(line, at + key.size())) return true;
  }
  return false;
}

void read_section_title(RunIo& io, TitledBlockState& state, int unit_in, int unit_out,
                        std::string_view key, TagMatch match) {
  const std::string heading_message =
      "Reading heading: " + std::string(key) + "; last item was: " + state.last_line;
  if (!io.units.is_open(unit_in)) {
    fatal(io, unit_out, 3, 0, heading_message, unit_not_open(unit_in));
  }
  std::string line;
  try {
    // One record of up to 80 characters, read in the "(A80)" format, is the heading.
    read_formatted(io.units.unit(unit_in), "(A80)", line);
  } catch (const InputError& e) {
    // A failure to read the heading, including reaching the end of the file, is fatal error 3,
    // naming the key and the last section read.
    fatal(io, unit_out, 3, 0, heading_message, e.what());
  }
  state.current_line = fit(line, BLOCK_LINE_LENGTH);
  // A new section begins, so no line item of the previous section can be blamed in a later report.
  state.previous_item = {};
  // A heading without the key is only warning 2; the section is still read.
  if (!title_holds_key(state.current_line, key, match)) {
    REPORT_ERROR(io, SEVERITY_WARNING, 2, unit_out, 0, 0,
                 fit("Title line mismatch: expected \"" + std::string(key) + "\" but found \"" +
                         state.current_line + "\"",
                     BLOCK_MESSAGE_LENGTH));
  }
}

void report_file_status(RunIo& io, TitledBlockState& state, bool check_open, int unit,
                        int unit_out, std::string_view name) {
  const bool open = io.units.is_open(unit);
  if (check_open && !open) {
    fatal(io, unit_out, 4, 0, std::string(name) + " data file not open: unit" + i_field(unit, 3));
  }
  // The path is taken before a close, since it comes from the open unit; a unit that is not open
  // shows "(no name)".
  const std::string file = fit(open ? io.units.unit(unit).path() : "(no name)", 48);
  if (!check_open) io.units.close(unit);
  state.current_line = fit(std::string(name) + " data file " + (check_open ? "open" : "closed") +
                               ": unit" + i_field(unit, 3) + "; " + file,
                           BLOCK_LINE_LENGTH);
  RecordSink& out = io.units.sink(unit_out);
  // The status line is written after one leading space, followed by an empty record.
  write_formatted(out, "(1X,A)", state.current_line);
  out.write_record("");
  state.last_line = state.current_line;
}

void read_section_texts(RunIo& io, const TitledBlockState& state, int unit_in, int unit_out,
                        int number, long long na, long long nb, std::span<std::string> texts) {
  check_room(io, state, unit_out, number, "Count of character values", " under heading: ", na,
             nb, texts.size());
  const std::string message = data_message("character", state);
  // Each text is one record, cut or padded to the length that the caller's string already has.
  for (long long i = 0; i < na * nb; ++i) {
    std::string& text = texts[static_cast<std::size_t>(i)];
    guarded_read(io, unit_in, unit_out, number, message, [&](RecordSource& source) {
      std::string record;
      read_formatted(source, "(A)", record);
      text = fit(record, text.size());
    });
  }
}

void read_section_list(RunIo& io, const TitledBlockState& state, int unit_in, int unit_out,
                       int number, std::string_view kind, long long na, long long nb,
                       std::span<int> values) {
  read_list_impl(io, state, unit_in, unit_out, number, kind, na, nb, values);
}
void read_section_list(RunIo& io, const TitledBlockState& state, int unit_in, int unit_out,
                       int number, std::string_view kind, long long na, long long nb,
                       std::span<double> values) {
  read_list_impl(io, state, unit_in, unit_out, number, kind, na, nb, values);
}
void read_section_list(RunIo& io, const TitledBlockState& state, int unit_in, int unit_out,
                       int number, std::string_view kind, long long na, long long nb,
                       std::span<bool> values) {
  read_list_impl(io, state, unit_in, unit_out, number, kind, na, nb, values);
}

std::string item_before_line(const TitledBlockState::LineItem& before) {
  // Gives an empty line when the earlier item kept to one record, so callers can add it without a
  // check.
  if (before.last_record <= before.first_record) return {};
  return "the item before it, " + before.name + ", began in record " +
         std::to_string(before.first_record) + " and ran on to record " +
         std::to_string(before.last_record) + ": a value missing in record " +
         std::to_string(before.first_record) + " is the likely cause";
}

void read_line_item(RunIo& io, TitledBlockState& state, int unit_in, int unit_out, int number,
                    const std::function<std::string()>& message, const std::string& name,
                    std::span<int> values) {
  read_line_item_impl(io, state, unit_in, unit_out, number, message, name, values);
}
void read_line_item(RunIo& io, TitledBlockState& state, int unit_in, int unit_out, int number,
                    const std::function<std::string()>& message, const std::string& name,
                    std::span<double> values) {
  read_line_item_impl(io, state, unit_in, unit_out, number, message, name, values);
}

void read_section_integer_grid(RunIo& io, const TitledBlockState& state, int unit_in,
                               int unit_out, long long na, long long nb, int ncat,
                               std::span<int> grid) {
  // Any failure in an integer grid is fatal error 10.
  constexpr int number = 10;
  check_room(io, state, unit_out, number, "Grid of integer values", " under title: ", na, nb,
             grid.size());
  // Rows are read from the top (y=nb) down to 1, and each fills its own na values at na*(y-1).
  for (long long y = nb; y >= 1; --y) {
    std::span<int> row = grid.subspan(static_cast<std::size_t>(na * (y - 1)),
                                      static_cast<std::size_t>(na));
    const std::string message = grid_message("integer", y, state);
    int found = 0;
    std::string found_at;
    guarded_read(io, unit_in, unit_out, number, message, [&](RecordSource& source) {
      // The row number is returned and must equal y, so a row that is missing or out of order
      // stops the run.
      found = ncat < 10 ? read_digit_row(source, row)
                        : read_wide_row(source, static_cast<int>(y), row,
                                        RowNumberField::FreeFormat);
      found_at = position(source);
    });
    if (found != y) {
      fatal(io, unit_out, number, 0, message,
            "Row number " + std::to_string(found) + " found in " + found_at);
    }
  }
}

void read_section_real_grid(RunIo& io, const TitledBlockState& state, int unit_in, int unit_out,
                            long long na, long long nb, std::span<double> grid) {
  // The same top-down row order as the integer grid, under fatal error 11; read_list reads the row
  // number into `found` before the row's values.
  constexpr int number = 11;
  check_room(io, state, unit_out, number, "Grid of floating-point values", " under title: ", na,
             nb, grid.size());
  for (long long y = nb; y >= 1; --y) {
    std::span<double> row = grid.subspan(static_cast<std::size_t>(na * (y - 1)),
                                         static_cast<std::size_t>(na));
    const std::string message = grid_message("floating-point", y, state);
    int found = 0;
    std::string found_at;
    guarded_read(io, unit_in, unit_out, number, message, [&](RecordSource& source) {
      read_list(source, found, row);
      found_at = position(source);
    });
    if (found != y) {
      fatal(io, unit_out, number, 0, message,
            "Row number " + std::to_string(found) + " found in " + found_at);
    }
  }
}

template <class T>
void copy_to_bank_elements(RunIo& io, const FrameState& frame, int unit_out, int number,
                           std::string_view key, ElementColumn<T> column) {
  // Both banks of every link are set. A link with no usable neighbour is fatal, numbered by the
  // caller and naming the link.
  for (int l = 1; l <= frame.NLF; ++l) {
    const int b1 = frame.LINK_BANK_ELEMENT(l, 1);
    const int b2 = frame.LINK_BANK_ELEMENT(l, 2);
    const auto [g1, g2] = bank_copy_sources(frame, l, column.first(), column.last());
    if (g1 == 0) {
      fatal(io, unit_out, number, l,
            "Bank elements" + i_field(b1, 6) + " and" + i_field(b2, 6) + " of link" +
                i_field(l, 6) + " have no neighbour to copy " + std::string(key) + " from");
    }
    // The bank elements are bounds-checked; g1 and g2 need no check because bank_copy_sources only
    // returns elements inside the column.
    element_value(column, b1) = column(g1);
    element_value(column, b2) = column(g2);
  }
}

// Instantiated here for int and double because the template is defined in this file.
template void copy_to_bank_elements<int>(RunIo&, const FrameState&, int, int, std::string_view,
                                         ElementColumn<int>);
template void copy_to_bank_elements<double>(RunIo&, const FrameState&, int, int,
                                            std::string_view, ElementColumn<double>);

// ---- READ_TITLED_BLOCK ------------------------------------------------------------------

void READ_TITLED_BLOCK(RunIo& io, TitledBlockState& state, int mode, int unit_in, int unit_out,
                       std::string_view key, int na, int nb, int nc, std::string* text,
                       std::span<int> ints, std::span<double> reals) {
  // Closing a unit or checking that it is open reads no heading; the key then serves as the file's
  // name in the status line.
  if (mode == TITLED_CLOSE || mode == TITLED_CHECK_OPEN) {
    report_file_status(io, state, mode == TITLED_CHECK_OPEN, unit_in, unit_out, key);
    return;
  }
  // A mode outside the range, or mode 1 without a text, is an invalid_argument exception rather
  // than an input report.
  if (mode < TITLED_TEXT || mode > TITLED_SOILS) {
    throw std::invalid_argument("READ_TITLED_BLOCK: no mode " + std::to_string(mode));
  }
  if (mode == TITLED_TEXT && text == nullptr) {
    throw std::invalid_argument("READ_TITLED_BLOCK: mode 1 needs a text");
  }
  read_section_title(io, state, unit_in, unit_out, key);
  switch (mode) {
    case TITLED_TEXT:
      // Numbers used for the fatal reports in each mode: 5 for a text, 6 for integers, 7 for
      // reals, 10 and 11 for the grids, 16 for items and 14 for soils.
      read_section_texts(io, state, unit_in, unit_out, 5, 1, 1, std::span<std::string>(text, 1));
      break;
    case TITLED_INTEGERS:
      read_section_list(io, state, unit_in, unit_out, 6, "integer", na, nb, ints);
      break;
    case TITLED_REALS:
      read_section_list(io, state, unit_in, unit_out, 7, "floating-point", na, nb, reals);
      break;
    case TITLED_INTEGER_GRID:
      read_section_integer_grid(io, state, unit_in, unit_out, na, nb, nc, ints);
      break;
    case TITLED_REAL_GRID:
      read_section_real_grid(io, state, unit_in, unit_out, na, nb, reals);
      break;
    case TITLED_ITEMS:
      read_items(io, state, unit_in, unit_out, na, nc, ints, reals);
      break;
    case TITLED_SOILS:
      read_soils(io, state, unit_in, unit_out, na, nc, ints, reals);
      break;
  }
  // Updated only after a section has been read whole, so the next heading's error names the last
  // section that succeeded.
  state.last_line = state.current_line;
}

void READ_CATEGORY_GRID(RunIo& io, TitledBlockState& state, const FrameState& frame,
                        const CategoryGridTarget& target, int unit_in, int unit_out,
                        std::string_view key, int& ncat, Array1<double>& values) {
  // A single-value table: every k maps to the one array.
  read_category_grid_impl(io, state, frame, target, 1, unit_in, unit_out, key, ncat,
                          [&](int) { return ElementColumn<double>(values); });
}

void READ_CATEGORY_GRID(RunIo& io, TitledBlockState& state, const FrameState& frame,
                        const CategoryGridTarget& target, int q, int unit_in, int unit_out,
                        std::string_view key, int& ncat, Array2<double>& values) {
  // q must be at least 1 and no more than the array's second extent; column k then maps to
  // lower(2)+k-1.
  if (q < 1 || q > values.extent(2)) {
    throw std::invalid_argument("READ_CATEGORY_GRID: " + std::to_string(q) +
                                " values per element, the table has " +
                                std::to_string(values.extent(2)) + " columns");
  }
  read_category_grid_impl(io, state, frame, target, q, unit_in, unit_out, key, ncat,
                          [&](int k) { return ElementColumn<double>(values, values.lower(2) + k - 1); });
}

}  // namespace quendal
