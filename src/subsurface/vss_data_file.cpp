/*
 * Reads the subsurface data file section by section into SubsurfaceState, checking each count,
 * index and value as it goes, and refuses bad input with a report of the file and record the value
 * came from. VSS_READ_DATA_FILE first drops places noted by an earlier read, then runs
 * Reader::read. Reader::read sizes the state and calls one reader per group of sections in file
 * order, and every reader shares one titled-block state that tracks the current line. Later
 * readers lean on earlier results: the soil count bounds soil indices, the cell zones move layer
 * boundaries, and the layer counts bound link beds, well screens and boundary layers. Places of
 * values are noted in io.places so that later reports can name where a value was read, and the
 * spline helper supplies second derivatives for tabulated soils.
 */
#include "subsurface/vss_data_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "include/dimensions.h"
#include "services/error_reporting.h"
#include "services/formatted_writer.h"
#include "services/physical_bounds.h"
#include "services/record_reader.h"
#include "services/titled_block.h"
#include "services/units.h"

namespace quendal {
namespace {

// Row j of a section read `width` values a row: the row's values joined, as read; no
// file when the row was not read whole.
FieldPlace row_place(const FieldLog& at, int j, int width) {
  // j counts from 1, so row j starts at entry width·(j−1). With width 3, row 2 takes entries 3 to
  // 5 and needs a log of at least 6 places; a shorter log gives an empty place, and callers test
  // its empty file.
  const std::size_t first = static_cast<std::size_t>(width) * static_cast<std::size_t>(j - 1);
  if (first + static_cast<std::size_t>(width) > at.size()) return {};
  const FieldLog row(at.begin() + static_cast<long>(first),
                     at.begin() + static_cast<long>(first + width));
  // The joined place is labelled with the file and record of the row's first value.
  return joined_place(row, row.front().file, row.front().record);
}

// A profile has room for one layer fewer than a column, so that a link can add its bed
// layer, and entry NLYR + 1 of the layer levels holds the column's top.
constexpr int PROFILE_LAYER_ROOM = NLYREE - 1;
// Labels printed for the face found by NBFACE, indexed from 1; entry 0 is never printed, because a
// face below 1 is refused before the print.
const char* const FACE_NAMES[5] = {"", "E", "N", "W", "S"};

// Fixed-width integer text used to build the refusal messages; width is the field width handed to
// edit_integer.
std::string i_text(long long value, int width) { return edit_integer(value, width); }

// Cumulative depths c(0..n) and mid-points m(1..n+1) of a cell zone.
struct Zone {
  // c[0] is 0 and c[j] is the depth of the bottom of cell j. m[j] is the mid-depth of cell j, and
  // m[n+1] lies min_thickness below the zone's bottom, so a boundary just below the zone still
  // snaps to that bottom.
  std::vector<double> c, m;
  // The zone's total thickness; it is 0 for a zone of no cells, where c holds only c[0].
  double depth() const { return c.back(); }
  // The depth a layer boundary at depth d moves to, or d when no zone cell holds it.
  double snapped(double d) const {
    // Mid-points decide: a depth above the mid-point of cell j goes to the top of that cell. With
    // cells 0.1 and 0.2 m and least thickness 0.05 m, c = 0, 0.1, 0.3 and m = 0.05, 0.2, 0.35, so
    // depth 0.12 goes to 0.1, 0.25 to 0.3, 0.03 to 0 (the surface itself), and 0.4 stays.
    for (std::size_t j = 1; j < m.size(); ++j) {
      if (d < m[j]) return c[j - 1];
    }
    // A depth at or past m[n+1] lies beyond the zone and is left unchanged.
    return d;
  }
};

// values is indexed from 1, like the other Array1 fields. min_thickness only sets the last
// mid-point, so callers that need only depth() pass 0.
Zone make_zone(const Array1<double>& values, double min_thickness) {
  Zone z;
  const long n = values.size();
  z.c.assign(static_cast<std::size_t>(n) + 1, 0.0);
  z.m.assign(static_cast<std::size_t>(n) + 2, 0.0);  // m[0] unused
  for (long j = 1; j <= n; ++j) {
    z.c[j] = z.c[j - 1] + values(j);
    z.m[j] = 0.5 * (z.c[j - 1] + z.c[j]);
  }
  z.m[n + 1] = z.c[n] + min_thickness;
  return z;
}

// Holds references to the frame, surface and subsurface state and the run's units for one pass
// over the data file. state_ is the single titled-block position that every read goes through, so
// the section readers must be called in the order of the file, as read() does.
class Reader {
 public:
  Reader(const FrameState& frame, const SurfaceState& surface, SubsurfaceState& vss, RunIo& io)
      : f_(frame), s_(surface), v_(vss), io_(io) {}

  void read();

 private:
  const FrameState& f_;
  const SurfaceState& s_;
  SubsurfaceState& v_;
  RunIo& io_;
  // Carries the current line, which refusals quote, and the item read before it, which the
  // soil-table header report uses.
  TitledBlockState state_;
  // Set at the first boundary definition of a type with no table, so that its warning is printed
  // once per read.
  bool unused_definition_warned_ = false;
  int base_count_ = 0;  // the eighth count of :VS11, which only decides on :VS17 and :VS18

  RecordSink& print() { return io_.units.print(); }
  // The reader's position for a refusal: the data unit's path and record number, or a note that
  // the unit is closed.
  std::string where() {
    if (!io_.units.is_open(VSS_DATA_UNIT)) return "VSS data file not open";
    const Unit& u = io_.units.unit(VSS_DATA_UNIT);
    return "file " + u.path() + ", record " + std::to_string(u.record_number());
  }
  // Reports a fatal error on block `number` with the current line appended and the reader's
  // position as the place; being [[noreturn]], it never returns to the caller.
  [[noreturn]] void refuse(int number, int element, const std::string& message) {
    report_block_fatal(io_, PRINT_UNIT, number, element,
                       message + " (" + trim_right(state_.current_line) + ")", where());
  }
  // The same, with the place of the value refused on the line after it.
  [[noreturn]] void refuse(int number, int element, const std::string& message,
                           const FieldPlace& place) {
    // The place given is that of the refused value itself, instead of the reader's position.
    report_block_fatal(io_, PRINT_UNIT, number, element,
                       message + " (" + trim_right(state_.current_line) + ")",
                       value_read_from(place));
  }
  // Refuses a count or index outside first..last.
  void check_room(const char* what, long long value, long long first, long long last,
                  int element = 0) {
    // Both bounds are inclusive. The message edits the value in 7 columns, first in 2 and last in
    // 6; any text from values_in_full goes before the reader's position.
    if (value >= first && value <= last) return;
    const std::string message = std::string(what) + i_text(value, 7) + " outside" +
                                i_text(first, 2) + " to" + i_text(last, 6);
    const std::string full = values_in_full(message, {{"value", value}});
    report_block_fatal(io_, PRINT_UNIT, VSS_ROOM_ERROR, element,
                       message + " (" + trim_right(state_.current_line) + ")",
                       full.empty() ? where() : full + "; " + where());
  }

  // Where row j of a section of `width` values a row was read: its values joined, or
  // the reader's position when their places are not known.
  std::string row_read_from(const FieldLog& at, int j, int width) {
    const FieldPlace row = row_place(at, j, width);
    return row.file.empty() ? where() : describe_place(row);
  }
  // Refuses well row j on element e, which cannot act (`problem`), with the place of
  // the row of `section` (`width` values a row) that shows why.
  // `more`: a line to follow the row's place.
  [[noreturn]] void refuse_well(int j, int e, const std::string& problem, const FieldLog& at,
                                int width, const char* section, const std::string& more = {}) {
    // The details hold the row's place and then `more`, which is empty unless the caller passes
    // the column's base source.
    report_fatal_with_details(io_, VSS_PLACEMENT_ERROR, PRINT_UNIT, e, 0,
                              "Well row " + std::to_string(j) + " on element " +
                                  std::to_string(e) + ": " + problem,
                              {std::string(section) + " row " + std::to_string(j) +
                                   " was read from " + row_read_from(at, j, width),
                               more});
  }
  // Where element e's column got its base: the lowest layer of its profile or item,
  // moved to a cell boundary of the near-surface zone when it lies within that zone.
  std::string column_base_source(int e) {
    // LAYER_PROFILE is positive for a :VS08a profile, minus the item number for a :VS08d item, and
    // 0 when set_profile never ran for e. A 0 gives an empty line.
    const int source = v_.LAYER_PROFILE(e);
    if (source == 0) return {};
    const char* section = source > 0 ? ":VS08a" : ":VS08d";
    std::string line = "the base is the bottom of the column's lowest layer, from " +
                       std::string(source > 0 ? "profile " : "item ") +
                       std::to_string(std::abs(source)) + " of " + section;
    // check_item_depths noted the place of the item's depths at (item, 0).
    if (const FieldPlace* place = io_.places.find(section, std::abs(source), 0)) {
      line += ", its depths in " + describe_place(*place);
    }
    // Layer 1 is the lowest layer, so its bottom level gives the depth of the column's base below
    // the ground.
    const double base = f_.ZGRUND(e) - v_.LAYER_BOTTOM_LEVEL(e, 1);
    // This is the same bound as the snapping loop of read_layers: only a base within the zone
    // depth plus the least cell thickness can have been moved.
    if (base <= v_.VSS_SURFACE_ZONE_DEPTH + v_.VSS_MIN_CELL_THICKNESS) {
      line += "; within the near-surface zone of :VS06 it moves to the boundary of a zone cell";
    }
    return line;
  }
  // Refuses well row `later` of :VS12a for taking element e's place, which row `earlier`
  // holds (`what`: how the two rows meet at e; `room`: what e can hold), with the
  // places of both rows.
  [[noreturn]] void refuse_second_well(const FieldLog& rows_at, int earlier, int later, int e,
                                       const char* what, const char* room) {
    // Both rows come from :VS12a, which has three values a row.
    std::vector<std::string> rows;
    for (int j : {earlier, later}) {
      rows.push_back("row " + std::to_string(j) + " was read from " + row_read_from(rows_at, j, 3));
    }
    report_fatal_with_details(io_, VSS_WELL_ERROR, PRINT_UNIT, e, 0,
                              ":VS12a well rows " + std::to_string(earlier) + " and " +
                                  std::to_string(later) + " " + what + " " + std::to_string(e) +
                                  ": an element takes " + room,
                              rows);
  }

  // Runs `read` and returns the places of the values it read, in read order. titled is false for
  // records that have no section title of their own, such as the soil-table rows.
  template <class Read>
  FieldLog placed(Read read, bool titled = true) {
    return read_with_places(io_, VSS_DATA_UNIT, read, titled);
  }
  // The depths of the items of a mode-6 section (item, m, m soils, m depths per item)
  // against the bounds of a depth below the ground. The place of each item's depths is
  // noted in io.places under the section's key, at (item, 0), for the report of a column
  // whose layers need more cells than it has room for.
  void check_item_depths(const FieldLog& log, const char* section) {
    // Walks the log item by item: entry `at` holds the item number, at+1 holds its count m, and m
    // soils and then m depths follow. For item 3 with m = 2 at at = 0, the soils are entries 2 and
    // 3, the depths 4 and 5, and the next item starts at 6.
    std::size_t at = 0;
    while (at + 1 < log.size()) {
      long item = 0, points = 0;
      if (!parse_fortran_integer(log[at].text, item) ||
          !parse_fortran_integer(log[at + 1].text, points) || points < 0) {
        // A number that does not parse, or a negative count, ends the walk without a report.
        return;
      }
      const std::size_t reals = at + 2 + static_cast<std::size_t>(points);
      // The place is noted only when all m depths are present in the log.
      if (points > 0 && reals + static_cast<std::size_t>(points) <= log.size()) {
        const auto first = log.begin() + static_cast<std::ptrdiff_t>(reals);
        const FieldLog depths(first, first + points);
        io_.places.note(section, item, 0,
                        joined_place(depths, depths.front().file, depths.front().record));
      }
      // Each depth that is present is checked against the bounds of a depth, even when the log
      // ends before the item's last depth.
      for (long k = 1; k <= points && reals + k - 1 < log.size(); ++k) {
        const FieldPlace& place = log[reals + static_cast<std::size_t>(k) - 1];
        double depth = 0.0;
        parse_fortran_real(place.text, 0, 0, depth);
        require_within(Quantity::DEPTH,
                       std::string("depth of the bottom of layer ") + std::to_string(k) +
                           " of item " + std::to_string(item) + " of " + section,
                       depth, place);
      }
      at = reals + static_cast<std::size_t>(points);
    }
  }

  // Reads na × nb integers of the titled block `key` into values; reals below does the same for
  // reals.
  void ints(std::string_view key, int na, int nb, std::span<int> values) {
    READ_TITLED_BLOCK(io_, state_, TITLED_INTEGERS, VSS_DATA_UNIT, PRINT_UNIT, key, na, nb, 0,
                      nullptr, values, {});
  }
  void reals(std::string_view key, int na, int nb, std::span<double> values) {
    READ_TITLED_BLOCK(io_, state_, TITLED_REALS, VSS_DATA_UNIT, PRINT_UNIT, key, na, nb, 0,
                      nullptr, {}, values);
  }
  // A grid of the catchment (NX columns, NY rows) of codes below `categories`; `at`,
  // when given, receives where each value was read (see grid_place_entry).
  std::vector<int> grid(std::string_view key, int categories, FieldLog* at = nullptr) {
    // for_grid_squares reads square (x, y) at entry x−1 + NX·(y−1), with x running fastest.
    std::vector<int> g(static_cast<std::size_t>(f_.NX) * f_.NY, 0);
    const FieldLog places = placed([&] {
      READ_TITLED_BLOCK(io_, state_, TITLED_INTEGER_GRID, VSS_DATA_UNIT, PRINT_UNIT, key, f_.NX,
                        f_.NY, categories, nullptr, g, {});
    });
    if (at) *at = places;
    return g;
  }
  // fn(e, value, place) for every grid square e, with the place its value was read at.
  template <class Fn>
  void for_grid_squares(const std::vector<int>& g, const FieldLog& at, Fn fn) {
    // Stands in for the place of a value the log does not cover, so fn always receives a
    // reference.
    static const FieldPlace nowhere;
    for (int y = 1; y <= f_.NY; ++y) {
      for (int x = 1; x <= f_.NX; ++x) {
        // ICMXY gives the element of square (x, y). Squares with 0 or less there are skipped, so
        // fn sees only squares that hold an element.
        const int e = f_.ICMXY(x, y);
        const std::size_t entry = grid_place_entry(x, y, f_.NX, f_.NY);
        if (e > 0) {
          fn(e, g[static_cast<std::size_t>(x - 1) + static_cast<std::size_t>(f_.NX) * (y - 1)],
             entry < at.size() ? at[entry] : nowhere);
        }
      }
    }
  }
  template <class Fn>
  void for_grid_squares(const std::vector<int>& g, Fn fn) {
    // Passes an empty log, so every place is the empty one and the caller's fn takes only the
    // element and the value.
    for_grid_squares(g, FieldLog{}, [&](int e, int value, const FieldPlace&) { fn(e, value); });
  }

  void size_state();
  void read_options();
  void read_soils();
  void read_soil_table(int soil);
  void read_zones();
  void read_layers();
  // `source`: the :VS08a profile, or minus the :VS08d item (LAYER_PROFILE).
  void set_profile(int e, int item, const Array2<int>& soils, const Array2<double>& depths,
                   Array1<char>& marked, int source);
  void read_link_beds();
  void read_aquifer_connections();
  void read_wells_and_springs();
  void read_lateral_boundaries();
  void read_base_boundaries();
};

// Must run before any reader. It sizes every per-element array to NEL and sets the defaults an
// element keeps when no section gives it a value, such as series column 1 and boundary category 1.
void Reader::size_state() {
  const int nel = f_.NEL;
  v_.NLYR.resize(nel, 0);
  v_.LAYER_PROFILE.resize(nel, 0);
  v_.NTSOIL.resize(nel, NLYREE, 0);
  // This array has one more level than NTSOIL has layers: entry n+1 holds the top of a column of n
  // layers.
  v_.LAYER_BOTTOM_LEVEL.resize(nel, NLYREE + 1, 0.0);
  v_.WELL_NUMBER.resize(nel, 0);
  v_.WELL_SERIES_COLUMN.resize(nel, 1);
  v_.WELL_WATER_SOURCE.resize(nel, 0);
  // Screen depths are indexed by well row, up to VSS_WELL_ROOM, not by element.
  v_.WELL_SCREEN_BOTTOM_DEPTH.resize(VSS_WELL_ROOM, 0.0);
  v_.WELL_SCREEN_TOP_DEPTH.resize(VSS_WELL_ROOM, 0.0);
  v_.SPRING_DEPTH.resize(nel, 0.0);
  v_.SPRING_LEVEL.resize(nel, 0.0);
  v_.SPRING_COEFFICIENT.resize(nel, 0.0);
  v_.LATERAL_BOUNDARY_TYPE.resize(nel, 0);
  v_.LATERAL_BOUNDARY_CATEGORY.resize(nel, 1);
  v_.LATERAL_BOUNDARY_FACE.resize(nel, 0);
  v_.BASE_BOUNDARY_TYPE.resize(nel, 0);
  v_.BASE_BOUNDARY_CATEGORY.resize(nel, 1);
  // The three lateral boundary tables start empty; read_lateral_boundaries sets series_columns
  // again.
  for (VssBoundaryLayers* b : {&v_.LFB, &v_.LHB, &v_.LGB}) {
    b->count.resize(VSS_CATEGORY_ROOM, 0);
    b->layers.resize(VSS_CATEGORY_LAYER_ROOM, VSS_CATEGORY_ROOM, 0);
    b->series_columns = 0;
  }
  v_.IAQCON_COUNT = 0;
  // IAQCON starts with four rows and no entries; read_aquifer_connections resizes it to the count
  // it reads.
  v_.IAQCON.resize(4, 0);
}

// :VS01, :VS03, :VS04.
void Reader::read_options() {
  // An 80-column buffer filled by the :VS01 text and printed between blank records, with trailing
  // blanks removed.
  std::string description(80, ' ');
  READ_TITLED_BLOCK(io_, state_, TITLED_TEXT, VSS_DATA_UNIT, PRINT_UNIT, ":VS01", 0, 0, 0,
                    &description, {}, {});
  print().write_record("");
  print().write_record(trim_right(description));
  print().write_record("");
  std::string dropped(80, ' ');
  read_section_texts(io_, state_, VSS_DATA_UNIT, PRINT_UNIT, 5, 1, 1,
                     std::span<std::string>(&dropped, 1));
  // Three logicals, in order: short tables, print soil tables, and LHB values taken as levels.
  bool options[3] = {false, false, false};
  read_section_list(io_, state_, VSS_DATA_UNIT, PRINT_UNIT, 5, "logical", 3, 1,
                    std::span<bool>(options, 3));
  v_.VSS_SHORT_TABLES = options[0];
  v_.VSS_PRINT_SOIL_TABLES = options[1];
  v_.LHB_AS_LEVELS = options[2];

  int counts[4] = {0, 0, 0, 0};
  const FieldLog counts_at = placed([&] { ints(":VS03", 4, 1, counts); });
  // The place of the initial mode is noted for later reports; the mode itself is not range-checked
  // here.
  if (counts_at.size() > 3) io_.places.note(VSS_INITIAL_MODE_PLACE, 0, 0, counts_at[3]);
  // NS bounds every soil index read later, in set_profile, read_link_beds and the table reading.
  check_room("Number of soil types NS =", counts[0], 1, NSEE);
  check_room("Number of near-surface cells =", counts[1], 0, MAX_CELLS_PER_COLUMN);
  check_room("Number of river-bed cells =", counts[2], 0, MAX_CELLS_PER_COLUMN);
  v_.NS = counts[0];
  v_.VSS_SURFACE_CELL_COUNT = counts[1];
  v_.VSS_BED_CELL_COUNT = counts[2];
  v_.VSS_INITIAL_MODE = counts[3];

  double values[5] = {0, 0, 0, 0, 0};
  // Five reals: initial phreatic depth, least cell thickness, default cell size, and the vertical
  // and lateral mean exponents.
  const FieldLog at = placed([&] { reals(":VS04", 5, 1, values); });
  v_.VSS_INITIAL_DEPTH = values[0];
  v_.VSS_MIN_CELL_THICKNESS = values[1];
  // The cell count of a layer is its thickness over the cell size.
  if (!(values[2] > 0.0)) {
    // This test runs before require_within so that zero, negative sizes and NaN, for which every
    // comparison is false, are all refused.
    refuse(VSS_SOIL_ERROR, 0,
           "Default cell size" + edit_general(values[2], 12, 4) + " m must be positive", at[2]);
  }
  // A negative initial depth puts the water table above the ground, under standing water.
  if (values[0] < -bound_of(Quantity::WATER_DEPTH).upper) {
    // The upper water-depth bound is the deepest standing water allowed. With a bound of 50 m, an
    // initial depth of −60 m is refused here, while −40 m passes on to the checks below.
    refuse_at(at[0], "initial depth of the phreatic surface = " + value_text(values[0]) +
                         " m lies deeper under water than any lake: at least " +
                         value_text(-bound_of(Quantity::WATER_DEPTH).upper) + " m");
  }
  // Only an upper bound applies to the initial depth, because negative values are allowed down to
  // the water bound.
  require_at_most(Quantity::DEPTH, "initial depth of the phreatic surface", values[0], at[0]);
  require_within(Quantity::DEPTH, "least cell thickness", values[1], at[1]);
  require_within(Quantity::DEPTH, "default cell size", values[2], at[2]);
  // The stored size is a millionth of a metre above the value read; the checks above use the value
  // as read.
  v_.VSS_DEFAULT_CELL_SIZE = values[2] + 1e-6;
  if (at.size() > 2) io_.places.note(VSS_CELL_SIZE_PLACE, 0, 0, at[2]);
  v_.VERTICAL_MEAN_EXPONENT = values[3];
  v_.LATERAL_MEAN_EXPONENT = values[4];
}

// :VS05.
void Reader::read_soils() {
  const int ns = v_.NS;
  Array2<int> codes(ns, 3, 0);
  Array2<double> params(ns, 8, 0.0);
  // Per soil: three integers, then the eight reals.
  const FieldLog at = placed([&] {
    READ_TITLED_BLOCK(io_, state_, TITLED_SOILS, VSS_DATA_UNIT, PRINT_UNIT, ":VS05", ns, 0, ns,
                      nullptr, storage_of(codes), storage_of(params));
  });
  // Gives the place of real k of soil s. Each soil takes 11 entries, three integers and then eight
  // reals, so soil 2's saturated moisture content (k = 4) is entry 11 + 3 + 3 = 17.
  auto place = [&](int s, int k) -> const FieldPlace& {
    return at[static_cast<std::size_t>(11 * (s - 1) + 3 + (k - 1))];
  };
  v_.SOIL_FUNCTION_TYPE.resize(ns, 0);
  v_.SOIL_TABLE_ROWS.resize(ns, 0);
  for (Array1<double>* a : {&v_.SOIL_KX, &v_.SOIL_KY, &v_.SOIL_KZ, &v_.THSAT,
                            &v_.SOIL_RESIDUAL_THETA, &v_.SOIL_SPECIFIC_STORAGE, &v_.SOIL_VG_N,
                            &v_.SOIL_VG_ALPHA}) {
    a->resize(ns, 0.0);
  }
  for (Array2<double>* a : {&v_.SOIL_TABLE_PSI, &v_.SOIL_TABLE_THETA, &v_.SOIL_TABLE_K,
                            &v_.SOIL_TABLE_THETA_D2, &v_.SOIL_TABLE_K_D2}) {
    // The tables hold VSS_TABLE_ROWS_ROOM rows for every soil, indexed (row, soil), whether or not
    // the soil is tabulated.
    a->resize(VSS_TABLE_ROWS_ROOM, ns, 0.0);
  }
  for (int s = 1; s <= ns; ++s) {
    const int type = codes(s, 2);
    v_.SOIL_FUNCTION_TYPE(s) = type;
    v_.SOIL_TABLE_ROWS(s) = codes(s, 3);
    // Conductivities are divided by 86400, the seconds in a day; the bounds checks below test the
    // values as read.
    v_.SOIL_KX(s) = params(s, 1) / 86400.0;
    v_.SOIL_KY(s) = params(s, 2) / 86400.0;
    v_.SOIL_KZ(s) = params(s, 3) / 86400.0;
    v_.THSAT(s) = params(s, 4);
    v_.SOIL_RESIDUAL_THETA(s) = params(s, 5);
    v_.SOIL_SPECIFIC_STORAGE(s) = params(s, 6);
    v_.SOIL_VG_N(s) = params(s, 7);
    v_.SOIL_VG_ALPHA(s) = params(s, 8);
    const std::string soil = "Soil" + i_text(s, 5) + ": ";
    // The function type is the second integer of soil s, at entry 11·(s−1) + 1, and that entry is
    // the place the refusal names.
    if (type < SOIL_VAN_GENUCHTEN || type > SOIL_NOT_AVAILABLE) {
      refuse(VSS_SOIL_ERROR, 0,
             soil + "function type" + i_text(type, 4) +
                 " is not 1 (van Genuchten), 2 (tabulated), 3 (exponential) or 4",
             at[static_cast<std::size_t>(11 * (s - 1) + 1)]);
    }
    // Effective saturation divides by the difference of the two moisture contents.
    if (!(v_.THSAT(s) > 0.0) || !(v_.THSAT(s) > v_.SOIL_RESIDUAL_THETA(s))) {
      refuse(VSS_SOIL_ERROR, 0,
             soil + "saturated moisture content" + edit_general(v_.THSAT(s), 12, 4) +
                 " must be positive and above the residual" +
                 edit_general(v_.SOIL_RESIDUAL_THETA(s), 12, 4),
             place(s, 4));
    }
    // m = 1 - 1/n must be positive, or the retention curve does not fall with suction.
    if (type == SOIL_VAN_GENUCHTEN && !(v_.SOIL_VG_N(s) > 1.0)) {
      refuse(VSS_SOIL_ERROR, 0,
             soil + "van Genuchten n" + edit_general(v_.SOIL_VG_N(s), 12, 4) +
                 " must be greater than 1",
             place(s, 7));
    }
    const std::string of = " of soil " + std::to_string(s);
    require_within(Quantity::CONDUCTIVITY, "Kx" + of, params(s, 1), place(s, 1));
    require_within(Quantity::CONDUCTIVITY, "Ky" + of, params(s, 2), place(s, 2));
    require_within(Quantity::CONDUCTIVITY, "Kz" + of, params(s, 3), place(s, 3));
    require_within(Quantity::MOISTURE_CONTENT, "saturated moisture content" + of, v_.THSAT(s),
                   place(s, 4));
    require_within(Quantity::MOISTURE_CONTENT, "residual moisture content" + of,
                   v_.SOIL_RESIDUAL_THETA(s), place(s, 5));
    require_within(Quantity::SPECIFIC_STORAGE, "specific storage" + of,
                   v_.SOIL_SPECIFIC_STORAGE(s), place(s, 6));
    // Alpha is checked only for the two function types that use it.
    if (type == SOIL_VAN_GENUCHTEN || type == SOIL_EXPONENTIAL) {
      require_within(Quantity::VAN_GENUCHTEN_ALPHA, "alpha" + of, v_.SOIL_VG_ALPHA(s),
                     place(s, 8));
    }
  }
  // The tables follow all the soil records, in soil order, and only soils of type SOIL_TABULATED
  // or SOIL_NOT_AVAILABLE have one, so each table must be read in that order.
  for (int s = 1; s <= ns; ++s) {
    const int type = v_.SOIL_FUNCTION_TYPE(s);
    if (type == SOIL_TABULATED || type == SOIL_NOT_AVAILABLE) read_soil_table(s);
  }
}

// The rows of tabulated soil s: a header record naming it, then psi, theta / THSAT, K
// per record, wet to dry.
void Reader::read_soil_table(int s) {
  // The row count is the third integer read for the soil in :VS05.
  const int rows = v_.SOIL_TABLE_ROWS(s);
  // The spline needs two rows at least.
  if (rows < 2 || rows > VSS_TABLE_ROWS_ROOM) {
    refuse(VSS_ROOM_ERROR, 0,
           "Soil" + i_text(s, 5) + ": table rows" + i_text(rows, 6) + " outside 2 to" +
               i_text(VSS_TABLE_ROWS_ROOM, 4));
  }
  // A line that cannot be read is error 14 of the soil, as in the soil records.
  const std::string message = format_line(
      "('Reading soils data for soil no. ',I4,' under title: ',A)", s, state_.current_line);
  const std::string of = " of soil " + std::to_string(s) + "'s table";
  int header = 0;
  // Taken before the header is read, so that a wrong header can name the item read before it.
  const TitledBlockState::LineItem before = state_.previous_item;
  read_line_item(io_, state_, VSS_DATA_UNIT, PRINT_UNIT, 14, [&] { return message; },
                 "the number heading soil " + std::to_string(s) + "'s table",
                 std::span<int>(&header, 1));
  // The header must repeat the soil's number. With soils 2 and 5 tabulated, the tables come headed
  // 2 and then 5, and a table headed 5 where 2 is due is refused with error 1051.
  if (header != s) {
    REPORT_ERROR(io_, SEVERITY_FATAL, 1051, PRINT_UNIT, 0, 0,
                 format_line("('Soil type ',I4,' not expected for soil property tables.')", s),
                 {"the number found is " + std::to_string(header) + ", in " + where(),
                  item_before_line(before)});
  }
  for (int r = 1; r <= rows; ++r) {
    double row[3] = {0, 0, 0};
    // The rows have no title, hence placed(..., false); at[0], at[1] and at[2] are the places of
    // psi, theta and K.
    const FieldLog at = placed(
        [&] {
          read_line_item(io_, state_, VSS_DATA_UNIT, PRINT_UNIT, 14, [&] { return message; },
                         "row " + std::to_string(r) + of, std::span<double>(row, 3));
        },
        false);
    v_.SOIL_TABLE_PSI(r, s) = row[0];
    v_.SOIL_TABLE_THETA(r, s) = row[1];
    v_.SOIL_TABLE_K(r, s) = row[2];
    // The spline runs on log10(-psi), which must rise from row to row.
    const bool negative = row[0] < 0.0;
    // psi must fall strictly from row to row. The values −0.1, −1, −10 pass and give log10(−psi) =
    // −1, 0, 1. A repeated psi would give two equal x values, and the spline divides by their
    // difference.
    const bool decreasing = r == 1 || row[0] < v_.SOIL_TABLE_PSI(r - 1, s);
    if (!negative || !decreasing) {
      refuse(VSS_SOIL_ERROR, 0,
             "Soil" + i_text(s, 5) + ", table row" + i_text(r, 3) + ": psi" +
                 edit_general(row[0], 12, 4) +
                 " m must be negative and below the row before (wet to dry)",
             at[0]);
    }
    require_within(Quantity::FRACTION,
                   "moisture content (a fraction of THSAT) of table row " + std::to_string(r) +
                       " of soil " + std::to_string(s),
                   row[1], at[1]);
  }
  // x, y and d2 are reused for both the moisture spline and the conductivity spline.
  std::vector<double> x(static_cast<std::size_t>(rows)), y(x.size()), d2(x.size());
  for (int r = 1; r <= rows; ++r) x[r - 1] = std::log10(-v_.SOIL_TABLE_PSI(r, s));
  for (int r = 1; r <= rows; ++r) y[r - 1] = v_.SOIL_TABLE_THETA(r, s);
  // Every table soil gets the moisture spline; the conductivity spline is formed only for
  // SOIL_TABULATED.
  natural_spline_second_derivatives(x.data(), y.data(), rows, d2.data());
  for (int r = 1; r <= rows; ++r) v_.SOIL_TABLE_THETA_D2(r, s) = d2[r - 1];
  if (v_.SOIL_FUNCTION_TYPE(s) == SOIL_TABULATED) {
    for (int r = 1; r <= rows; ++r) y[r - 1] = v_.SOIL_TABLE_K(r, s);
    natural_spline_second_derivatives(x.data(), y.data(), rows, d2.data());
    for (int r = 1; r <= rows; ++r) v_.SOIL_TABLE_K_D2(r, s) = d2[r - 1];
    // Relative conductivity is Se squared for every soil function, so that results stay
    // comparable between soils and with existing data sets.
    REPORT_ERROR(io_, SEVERITY_WARNING, VSS_NOTICE, PRINT_UNIT, 0, 0,
                 "Soil" + i_text(s, 5) +
                     ": the conductivity column of its table is not used; relative "
                     "conductivity is Se**2");
  }
}

// :VS06, :VS07 and the zone depths.
void Reader::read_zones() {
  // Each array is sized to its :VS03 count before reading, so a zone of no cells leaves its array
  // empty and its section is not read.
  v_.DCSZON.resize(v_.VSS_SURFACE_CELL_COUNT, 0.0);
  v_.DCRBED.resize(v_.VSS_BED_CELL_COUNT, 0.0);
  FieldLog surface_places, bed_places;
  if (v_.VSS_SURFACE_CELL_COUNT > 0) {
    surface_places =
        placed([&] { reals(":VS06", v_.VSS_SURFACE_CELL_COUNT, 1, storage_of(v_.DCSZON)); });
  }
  if (v_.VSS_BED_CELL_COUNT > 0) {
    bed_places = placed([&] { reals(":VS07", v_.VSS_BED_CELL_COUNT, 1, storage_of(v_.DCRBED)); });
  }
  for (const auto& [zone, places] : {std::pair{&v_.DCSZON, &surface_places},
                                     std::pair{&v_.DCRBED, &bed_places}}) {
    // Every thickness must be positive, which NaN fails, and must lie within the bounds of a
    // depth.
    for (int j = 1; j <= zone->size(); ++j) {
      const double dz = (*zone)(j);
      const FieldPlace& place = (*places)[static_cast<std::size_t>(j - 1)];
      if (!(dz > 0.0)) {
        refuse(VSS_SOIL_ERROR, 0,
               "Cell zone thickness" + edit_general(dz, 12, 4) + " m must be positive", place);
      }
      require_within(Quantity::DEPTH, "cell zone thickness " + std::to_string(j), dz, place);
    }
  }
  for (const auto& [key, places] : {std::pair{":VS06", &surface_places},
                                    std::pair{":VS07", &bed_places}}) {
    if (places->empty()) continue;
    // The joined places are kept under the section keys at (0, 0) for later reports on the cell
    // zones.
    io_.places.note(key, 0, 0,
                    joined_place(*places, places->front().file, places->front().record));
  }
  print().write_record(free_format_record(FormatArgs("DCSZON: ").add(v_.DCSZON)));
  print().write_record(free_format_record(FormatArgs("DCRBED: ").add(v_.DCRBED)));
  // The zone depth is the sum of the cell thicknesses, so a zone with no cells has depth 0.
  v_.VSS_SURFACE_ZONE_DEPTH = make_zone(v_.DCSZON, 0.0).depth();
  v_.VSS_BED_ZONE_DEPTH = make_zone(v_.DCRBED, 0.0).depth();
}

// Element e takes profile `item` of the table: a grid square (or bank) its layers below
// its own ground, a link (banks on) its banks' layers and those of its own below the
// bed.
void Reader::set_profile(int e, int item, const Array2<int>& soils, const Array2<double>& depths,
                         Array1<char>& marked, int source) {
  // The profile's layers are its leading non-zero soil codes, at most PROFILE_LAYER_ROOM of them.
  // Index 1 is the lowest layer, and depths are measured below the element's ground.
  int n = 0;
  while (n < PROFILE_LAYER_ROOM && soils(item, n + 1) != 0) ++n;
  for (int k = 1; k <= n; ++k) {
    check_room("Soil type", soils(item, k), 1, v_.NS, e);
  }
  // Gives element el the profile's layers, with each level equal to el's ground minus the depth: a
  // depth of 5 m under ground at 100 m puts the layer bottom at 95 m.
  auto as_square = [&](int el) {
    marked(el) = 1;
    v_.LAYER_PROFILE(el) = source;
    v_.NLYR(el) = n;
    for (int k = 1; k <= n; ++k) {
      v_.NTSOIL(el, k) = soils(item, k);
      v_.LAYER_BOTTOM_LEVEL(el, k) = f_.ZGRUND(el) - depths(item, k);
    }
  };
  // Only links take the path below; read_layers passes a link here only when banks are on.
  if (f_.ICMREF(e, 1, 1) != KIND_CHANNEL_LINK) {
    as_square(e);
    return;
  }
  marked(e) = 1;
  v_.LAYER_PROFILE(e) = source;
  // Both bank elements take the whole profile, below their own grounds.
  const int side1 = f_.LINK_BANK_ELEMENT(e, 1), side2 = f_.LINK_BANK_ELEMENT(e, 2);
  as_square(side1);
  as_square(side2);
  // t is the depth below bank side2's ground of a level the least cell thickness below the link's
  // bed. With ground 100 m, bed 98 m and thickness 0.1 m, t = 2.1, so depths 5, 3 and 1 keep the
  // first two layers, with bottoms at 95 and 97 m.
  const double t = v_.VSS_MIN_CELL_THICKNESS - s_.LINK_EQUIVALENT_BED(e) + f_.ZGRUND(side2);
  int kept = 0;
  while (kept < n && depths(item, kept + 1) >= t) ++kept;
  // A link stands on the layers of its banks that reach below its bed; a bank ground so
  // high above the bed (or layers so shallow) that none does leaves it none.
  if (n > 0 && kept == 0) {
    report_fatal_with_details(
        io_, BANK_DATA_ERROR, PRINT_UNIT, e, 0,
        "BKD data class 1: link " + std::to_string(e) + " is left no layer: the layers of its bank element " +
            std::to_string(side2) + " end at " + value_text(f_.ZGRUND(side2) - depths(item, 1)) +
            " m (" + value_text(depths(item, 1)) + " m below the bank's ground at " +
            value_text(f_.ZGRUND(side2)) + " m), not at least the least cell thickness " +
            value_text(v_.VSS_MIN_CELL_THICKNESS) + " m below the link's bed at " +
            value_text(s_.LINK_EQUIVALENT_BED(e)) + " m",
        bank_ground_lines(f_, v_, io_, side2));
  }
  // The link copies side2's levels here; read_layers later replaces them with side1's levels after
  // snapping.
  v_.NLYR(e) = kept;
  for (int k = 1; k <= kept; ++k) {
    v_.NTSOIL(e, k) = v_.NTSOIL(side2, k);
    v_.LAYER_BOTTOM_LEVEL(e, k) = v_.LAYER_BOTTOM_LEVEL(side2, k);
  }
}

// :VS08 to :VS08d, then the fits to the cell zones.
void Reader::read_layers() {
  const int nlf = f_.NLF, nel = f_.NEL;
  const bool banks = f_.BANKS_ON;
  int counts[2] = {0, 0};
  const FieldLog counts_at = placed([&] { ints(":VS08", 2, 1, counts); });
  const int profiles = counts[0], nelem = counts[1];
  FieldPlace first_without;  // where the first grid square was given no profile (0)
  int first_without_element = 0;
  // The upper bound is at least 1, so a single profile is accepted even when NEL is 0.
  check_room("Number of layer profiles =", profiles, 0, std::max(nel, 1));
  check_room("Number of elements with their own layers NELEM =", nelem, 0, nel);
  // Only grid squares, and links when banks are on, take layers from these sections; the bank
  // elements get theirs through their link in set_profile.
  auto eligible = [&](int e) {
    const int kind = f_.ICMREF(e, 1, 1);
    return kind == KIND_GRID_SQUARE || (banks && kind == KIND_CHANNEL_LINK);
  };
  Array1<char> marked(nel, 0);
  Array1<int> profile_of(nel, 0);
  int without_profile = 0;
  if (profiles != 0) {
    Array2<int> soils(profiles, PROFILE_LAYER_ROOM, 0);
    Array2<double> depths(profiles, PROFILE_LAYER_ROOM, 0.0);
    check_item_depths(placed([&] {
                        READ_TITLED_BLOCK(io_, state_, TITLED_ITEMS, VSS_DATA_UNIT, PRINT_UNIT,
                                          ":VS08a", profiles, 0, profiles, nullptr,
                                          storage_of(soils), storage_of(depths));
                      }),
                      ":VS08a");
    // A single profile covers every element, and neither :VS08b nor :VS08c is read.
    if (profiles == 1) {
      for (int e = 1; e <= nel; ++e) profile_of(e) = 1;
    } else {
      // Link l is element l here, and a link given profile 0 is left to :VS08d.
      if (banks && nlf > 0) {
        std::vector<int> links(static_cast<std::size_t>(nlf), 0);
        ints(":VS08b", nlf, 1, links);
        for (int l = 1; l <= nlf; ++l) {
          check_room("Layer profile of link", links[l - 1], 0, profiles, l);
          profile_of(l) = links[l - 1];
        }
      }
      FieldLog grid_at;
      const std::vector<int> g = grid(":VS08c", profiles, &grid_at);
      // Each square's profile is checked. The first square given 0 is kept with its place, for the
      // NELEM report.
      for_grid_squares(g, grid_at, [&](int e, int p, const FieldPlace& place) {
        check_room("Layer profile of grid square", p, 0, profiles, e);
        profile_of(e) = p;
        if (p == 0 && first_without_element == 0) {
          first_without_element = e;
          first_without = place;
        }
      });
    }
    for (int e = 1; e <= nel; ++e) {
      if (!eligible(e)) continue;
      // Elements given profile 0 are counted, because NELEM must equal the number of elements left
      // to :VS08d.
      if (profile_of(e) == 0) {
        ++without_profile;
      } else {
        set_profile(e, profile_of(e), soils, depths, marked, profile_of(e));
      }
    }
  } else {
    // With no profiles, every eligible element needs its own layers. The count is taken as NEL
    // less 2·NLF with banks, or NEL less NLF without.
    without_profile = banks ? nel - 2 * nlf : nel - nlf;
  }
  // A mismatch is fatal error 1032, which names the count expected.
  if (without_profile != nelem) {
    // The count as read, and where the first square without a profile was given one of 0
    // (a profile number mistyped, or a count not raised for a square left to :VS08d).
    std::vector<std::string> details;
    if (counts_at.size() > 1) {
      details.push_back("NELEM = " + std::to_string(nelem) + " was read from " +
                        describe_place(counts_at[1]));
    }
    if (first_without_element > 0) {
      details.push_back("grid square " + std::to_string(first_without_element) +
                        " has no profile (0) in :VS08c" +
                        (first_without.file.empty() ? std::string()
                                                    : ", read from " + describe_place(first_without)) +
                        ": its layers are to come from :VS08d");
    }
    report_fatal_with_details(
        io_, 1032, PRINT_UNIT, 0, 0,
        format_line("('Error in number of VSS layer elements. ','NELEM should be ',I4)",
                    without_profile),
        details);
  }
  if (nelem != 0) {
    // Items are indexed by element number: the block has room for NEL items, of which NELEM are
    // read, and set_profile takes item e for element e.
    Array2<int> soils(nel, PROFILE_LAYER_ROOM, 0);
    Array2<double> depths(nel, PROFILE_LAYER_ROOM, 0.0);
    check_item_depths(placed([&] {
                        READ_TITLED_BLOCK(io_, state_, TITLED_ITEMS, VSS_DATA_UNIT, PRINT_UNIT,
                                          ":VS08d", nel, 0, nelem, nullptr, storage_of(soils),
                                          storage_of(depths));
                      }),
                      ":VS08d");
    for (int e = 1; e <= nel; ++e) {
      // Elements already marked, whether by a profile or as the bank of a link, are skipped; the
      // source −e records :VS08d item e.
      if (eligible(e) && !marked(e)) set_profile(e, e, soils, depths, marked, -e);
    }
  }

  // Layer boundaries near the ground move to the boundaries of the near-surface cells.
  const Zone surface_zone = make_zone(v_.DCSZON, v_.VSS_MIN_CELL_THICKNESS);
  // Elements from NGDBGN on are snapped against their ground here; read_link_beds snaps links
  // against their bed.
  for (int e = f_.NGDBGN; e <= nel; ++e) {
    const int n = v_.NLYR(e);
    if (n <= 0) continue;
    // The loop runs from the top layer down. The first boundary deeper than the zone plus the
    // least cell thickness stops it, since every layer below lies deeper still. With cells 0.1 and
    // 0.2 m, thickness 0.05 m and ground 100 m, a bottom at 99.88 m (0.12 m deep) moves to 99.9 m.
    for (int k = n; k >= 1; --k) {
      const double d = f_.ZGRUND(e) - v_.LAYER_BOTTOM_LEVEL(e, k);
      if (d > v_.VSS_SURFACE_ZONE_DEPTH + v_.VSS_MIN_CELL_THICKNESS) break;
      v_.LAYER_BOTTOM_LEVEL(e, k) = f_.ZGRUND(e) - surface_zone.snapped(d);
    }
    // Entry n+1 is the top of the column, its ground.
    v_.LAYER_BOTTOM_LEVEL(e, n + 1) = f_.ZGRUND(e);
  }
  if (banks) {
    // With banks, a link takes its levels from bank side1 after side1 has been snapped, and keeps
    // its own layer count.
    for (int l = 1; l <= nlf; ++l) {
      const int side1 = f_.LINK_BANK_ELEMENT(l, 1);
      for (int k = 1; k <= v_.NLYR(l); ++k) {
        v_.LAYER_BOTTOM_LEVEL(l, k) = v_.LAYER_BOTTOM_LEVEL(side1, k);
      }
    }
  }
  // With banks on, every element needs layers; without banks, only grid squares do. Each element
  // lacking them is error 1033 and adds to VSS_ERROR_COUNT, and reading goes on so that every such
  // element is reported.
  for (int e = 1; e <= nel; ++e) {
    const bool needs_layers = banks ? true : f_.ICMREF(e, 1, 1) == KIND_GRID_SQUARE;
    if (needs_layers && (!marked(e) || v_.NLYR(e) == 0)) {
      const std::string message =
          format_line("('Error reading VSS layers for element ',I4,'.')", e);
      REPORT_ERROR(io_, SEVERITY_ERROR, 1033, PRINT_UNIT, 0, 0, message);
      const std::string full = values_in_full(message, {{"element", e}});
      if (!full.empty()) REPORT_ERROR(io_, SEVERITY_CONTINUATION, 0, PRINT_UNIT, 0, 0, full);
      ++v_.VSS_ERROR_COUNT;
    }
  }
}

// :VS09, :VS09a: the bed layer of every link, then the fit to the bed cells.
void Reader::read_link_beds() {
  const int nlf = f_.NLF;
  // Links have columns only when banks are on, so without banks or links there is no bed to read.
  if (!f_.BANKS_ON || nlf <= 0) return;
  std::vector<int> soil(static_cast<std::size_t>(nlf), 0);
  std::vector<double> thickness(static_cast<std::size_t>(nlf), 0.0);
  ints(":VS09", nlf, 1, soil);
  const FieldLog at = placed([&] { reals(":VS09a", nlf, 1, thickness); });
  for (int l = 1; l <= nlf; ++l) {
    require_within(Quantity::DEPTH, "bed layer thickness of link " + std::to_string(l),
                   thickness[l - 1], at[static_cast<std::size_t>(l - 1)]);
  }
  const double min_thickness = v_.VSS_MIN_CELL_THICKNESS;
  for (int l = 1; l <= nlf; ++l) {
    const double h = thickness[l - 1];
    const int n = v_.NLYR(l);
    // A bed no thicker than the least cell thickness, or a link with no layers, leaves the column
    // unchanged; the bed soil is checked only for links it will change.
    if (!(h > min_thickness) || n < 1) continue;
    check_room("Bed soil type of link", soil[l - 1], 1, v_.NS, l);
    // z is the bottom of the bed layer. With bed 98 m, thickness 0.5 m and least thickness 0.1 m,
    // z = 97.5, so a top layer ending at 97 m keeps its soil and gets a bed layer added above it,
    // while one ending at 97.45 m takes the bed soil instead.
    const double z = s_.LINK_EQUIVALENT_BED(l) - h;
    if (v_.LAYER_BOTTOM_LEVEL(l, n) + min_thickness <= z) {
      v_.NLYR(l) = n + 1;
      v_.NTSOIL(l, n + 1) = soil[l - 1];
      v_.LAYER_BOTTOM_LEVEL(l, n + 1) = z;
    } else {
      v_.NTSOIL(l, n) = soil[l - 1];
    }
  }
  // Here the least cell thickness shifts the last mid-point, so a boundary within that thickness
  // below the bed zone snaps to the zone's bottom.
  const Zone bed_zone = make_zone(v_.DCRBED, min_thickness);
  for (int l = 1; l <= nlf; ++l) {
    const int n = v_.NLYR(l);
    if (n <= 0) continue;
    const double bed = s_.LINK_EQUIVALENT_BED(l);
    // Works as for the ground zone, measured down from the bed. With bed cells 0.2 and 0.3 m and
    // thickness 0.1 m, c = 0, 0.2, 0.5 and m = 0.1, 0.35, 0.6, so a bottom 0.55 m below the bed
    // moves to 0.5 m.
    for (int k = n; k >= 1; --k) {
      const double d = bed - v_.LAYER_BOTTOM_LEVEL(l, k);
      if (d > min_thickness + v_.VSS_BED_ZONE_DEPTH) break;
      v_.LAYER_BOTTOM_LEVEL(l, k) = bed - bed_zone.snapped(d);
    }
    // The top of the link's column is its bed.
    v_.LAYER_BOTTOM_LEVEL(l, n + 1) = bed;
  }
}

// :VS10, :VS10a.
void Reader::read_aquifer_connections() {
  int count = 0;
  ints(":VS10", 1, 1, std::span<int>(&count, 1));
  // Room: one entry for every layer of every face of every element.
  check_room("Number of aquifer connections IAQCON =", count, 0,
             static_cast<long long>(f_.NEL) * NLYREE * 4);
  v_.IAQCON_COUNT = count;
  // Each connection takes four values, stored as column j; rows 1 and 3 hold element numbers,
  // which are checked below.
  v_.IAQCON.resize(4, count, 0);
  if (count > 0) {
    const FieldLog at = placed([&] { ints(":VS10a", 4, count, storage_of(v_.IAQCON)); });
    for (int j = 1; j <= count; ++j) {
      // Kept for the set-up's reports of an entry that contradicts another or splits cells.
      const FieldPlace row = row_place(at, j, 4);
      if (!row.file.empty()) io_.places.note(":VS10a", j, 0, row);
      check_room("Element of an aquifer connection", v_.IAQCON(1, j), 1, f_.NEL);
      check_room("Element of an aquifer connection", v_.IAQCON(3, j), 1, f_.NEL);
    }
  }
}

// :VS11 to :VS13b.
void Reader::read_wells_and_springs() {
  // Eight counts: well series columns, springs, the three lateral category counts, the two base
  // category counts, and a last count kept for :VS17 and :VS18.
  int counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  ints(":VS11", 8, 1, counts);
  const int nel = f_.NEL;
  check_room("Number of well series columns =", counts[0], 0, nel);
  check_room("Number of springs =", counts[1], 0, nel);
  check_room("Number of LFB categories =", counts[2], 0, VSS_CATEGORY_ROOM);
  check_room("Number of LHB categories =", counts[3], 0, VSS_CATEGORY_ROOM);
  check_room("Number of LGB categories =", counts[4], 0, VSS_CATEGORY_ROOM);
  check_room("Number of BFB categories =", counts[5], 0, nel);
  check_room("Number of BHB categories =", counts[6], 0, nel);
  v_.VSS_WELL_COUNT = counts[0];
  v_.VSS_SPRING_COUNT = counts[1];
  v_.VSS_LFB_COUNT = counts[2];
  v_.VSS_LHB_COUNT = counts[3];
  v_.VSS_LGB_COUNT = counts[4];
  v_.VSS_BFB_COUNT = counts[5];
  v_.VSS_BHB_COUNT = counts[6];
  base_count_ = counts[7];

  // Well rows are read only when there are series columns; otherwise none of :VS12 to :VS12b is
  // read.
  if (v_.VSS_WELL_COUNT > 0) {
    int rows = 0;
    ints(":VS12", 1, 1, std::span<int>(&rows, 1));
    check_room("Number of wells =", rows, 0, VSS_WELL_ROOM);
    // :VS12a holds three integers a row and :VS12b two reals a row.
    std::vector<int> wells(static_cast<std::size_t>(3 * rows), 0);
    std::vector<double> screens(static_cast<std::size_t>(2 * rows), 0.0);
    const FieldLog rows_at = placed([&] { ints(":VS12a", 3, rows, wells); });
    for (int j = 1; j <= rows; ++j) {
      const int e = wells[3 * (j - 1)], column = wells[3 * (j - 1) + 1],
                r = wells[3 * (j - 1) + 2];
      check_room("Well element", e, 1, nel);
      // Any column up to the series count passes, including 0 and negatives, which are stored as
      // column 1 below.
      check_room("Well series column", column, -2147483647, v_.VSS_WELL_COUNT, e);
      check_room("Element receiving well water", r, 0, nel, e);
      // A link's cells lie under its bed, and without banks it has no column at all: a
      // well there would pump nothing.
      if (f_.ICMREF(e, 1, 1) == KIND_CHANNEL_LINK) {
        report_block_fatal(io_, PRINT_UNIT, VSS_PLACEMENT_ERROR, e,
                           "Well on channel link" + i_text(e, 6) +
                               (f_.BANKS_ON ? ": a link has no cells to screen"
                                            : ": a channel link without banks has no column to "
                                              "pump from"),
                           ":VS12a row " + std::to_string(j) + " was read from " +
                               row_read_from(rows_at, j, 3));
      }
      // An element holds one well, and receives the water of one: a second row would
      // silently replace the first.
      if (v_.WELL_NUMBER(e) != 0) {
        refuse_second_well(rows_at, v_.WELL_NUMBER(e), j, e, "are both on element", "one well");
      }
      // WELL_WATER_SOURCE(r) is the element whose well feeds r, and that element's well number
      // names the earlier row in the report.
      if (r > 0 && v_.WELL_WATER_SOURCE(r) != 0) {
        refuse_second_well(rows_at, v_.WELL_NUMBER(v_.WELL_WATER_SOURCE(r)), j, r,
                           "both deliver their water to element", "the water of one well");
      }
      v_.WELL_SERIES_COLUMN(e) = std::max(column, 1);
      if (r > 0) v_.WELL_WATER_SOURCE(r) = e;
      v_.WELL_NUMBER(e) = j;
    }
    const FieldLog at = placed([&] { reals(":VS12b", 2, rows, screens); });
    for (int j = 1; j <= rows; ++j) {
      const double bottom = screens[2 * (j - 1)], top = screens[2 * (j - 1) + 1];
      v_.WELL_SCREEN_BOTTOM_DEPTH(j) = bottom;
      v_.WELL_SCREEN_TOP_DEPTH(j) = top;
      const std::string of = " of well row " + std::to_string(j);
      require_within(Quantity::DEPTH, "screen bottom depth" + of, bottom,
                     at[static_cast<std::size_t>(2 * (j - 1))]);
      require_within(Quantity::DEPTH, "screen top depth" + of, top,
                     at[static_cast<std::size_t>(2 * (j - 1) + 1)]);
      // The well draws from the cells whose centres lie within its screen: a screen of
      // no length, or one wholly below the column's base, has none.
      const int e = wells[3 * (j - 1)];
      const std::string screen = "screen from " + value_text(top) + " to " +
                                 value_text(bottom) + " m below ground";
      // Depths grow downward, so the top depth must be the smaller: bottom 12 m with top 4 m
      // passes, and the same pair read the other way round is refused.
      if (top > bottom) {
        refuse_well(j, e,
                    "screen top " + value_text(top) + " m below ground lies below its bottom " +
                        value_text(bottom) + " m (:VS12b gives the bottom depth first)",
                    at, 2, ":VS12b");
      }
      if (top == bottom) {
        refuse_well(j, e, "screen top and bottom both " + value_text(top) +
                              " m below ground: a screen of no length draws no water",
                    at, 2, ":VS12b");
      }
      // A column with no layers has no base to compare. With ground 100 m and the lowest layer
      // ending at 80 m, the base is 20 m below ground, and a screen top at 25 m is refused.
      if (v_.NLYR(e) > 0) {
        const double base = f_.ZGRUND(e) - v_.LAYER_BOTTOM_LEVEL(e, 1);
        if (top >= base) {
          refuse_well(j, e,
                      screen + " lies below the base of its column, " + value_text(base) +
                          " m below ground",
                      at, 2, ":VS12b", column_base_source(e));
        }
      }
      const FieldPlace row = row_place(at, j, 2);
      // Kept for later reports on this well's screen.
      if (!row.file.empty()) io_.places.note(VSS_WELL_SCREEN_PLACE, j, 0, row);
    }
  }

  const int springs = v_.VSS_SPRING_COUNT;
  if (springs > 0) {
    std::vector<int> rows(static_cast<std::size_t>(2 * springs), 0);
    std::vector<double> values(static_cast<std::size_t>(3 * springs), 0.0);
    // Each spring takes a pair; only the first value, the element, is used here.
    ints(":VS13a", 2, springs, rows);
    for (int j = 1; j <= springs; ++j) check_room("Spring element", rows[2 * (j - 1)], 1, nel);
    const FieldLog at = placed([&] { reals(":VS13b", 3, springs, values); });
    for (int j = 1; j <= springs; ++j) {
      const int e = rows[2 * (j - 1)];
      const std::string of = " of spring row " + std::to_string(j);
      auto place = [&](int k) -> const FieldPlace& {
        return at[static_cast<std::size_t>(3 * (j - 1) + k)];
      };
      // A depth of 0 or less places no spring.
      require_at_most(Quantity::DEPTH, "spring depth" + of, values[3 * (j - 1)], place(0));
      require_within(Quantity::ELEVATION, "spring outlet level" + of, values[3 * (j - 1) + 1],
                     place(1));
      require_within(Quantity::SPRING_COEFFICIENT, "spring discharge coefficient" + of,
                     values[3 * (j - 1) + 2], place(2));
      // Values are stored by element, so the rows of :VS13b pair with the rows of :VS13a by their
      // order.
      v_.SPRING_DEPTH(e) = values[3 * (j - 1)];
      v_.SPRING_LEVEL(e) = values[3 * (j - 1) + 1];
      v_.SPRING_COEFFICIENT(e) = values[3 * (j - 1) + 2];
    }
  }
}

// :VS14 to :VS16b.
void Reader::read_lateral_boundaries() {
  const int count = std::max({v_.VSS_LFB_COUNT, v_.VSS_LHB_COUNT, v_.VSS_LGB_COUNT});
  // With no lateral categories, none of :VS14 to :VS16b is read.
  if (count <= 0) return;
  // The column solver takes other codes on a face for its own (a face towards a channel
  // link): a type no boundary has would act as one.
  FieldLog types_at;
  const std::vector<int> types = grid(":VS14", count, &types_at);
  for_grid_squares(types, types_at, [&](int e, int t, const FieldPlace& place) {
    if (t != 0 && t != VSS_LATERAL_FLOW && t != VSS_LATERAL_HEAD && t != VSS_LATERAL_HEAD_GRADIENT) {
      refuse(VSS_ROOM_ERROR, e,
             "Lateral boundary type" + i_text(t, 7) + " of grid square" + i_text(e, 6) +
                 " is not 0 (none), 3 (flow, LFB), 4 (head, LHB) or 5 (head gradient, LGB)",
             place);
    }
    v_.LATERAL_BOUNDARY_TYPE(e) = t;
  });
  // Categories below 1 become 1, the default set by size_state.
  for_grid_squares(grid(":VS15", count),
                   [&](int e, int g) { v_.LATERAL_BOUNDARY_CATEGORY(e) = std::max(g, 1); });
  // series_columns starts at the category count and grows by n − 1 for each definition of n
  // layers: two LFB categories with definitions of 3 and 1 layers give 2 + 2 + 0 = 4.
  v_.LFB.series_columns = v_.VSS_LFB_COUNT;
  v_.LHB.series_columns = v_.VSS_LHB_COUNT;
  v_.LGB.series_columns = v_.VSS_LGB_COUNT;
  int definitions = 0;
  ints(":VS16", 1, 1, std::span<int>(&definitions, 1));
  check_room("Number of boundary definitions =", definitions, 0, 2147483647);
  for (int d = 1; d <= definitions; ++d) {
    int head[3] = {0, 0, 0};
    ints(":VS16a", 3, 1, head);
    const int type = head[0], category = head[1], n = head[2];
    check_room("Number of boundary layers =", n, 0, VSS_CATEGORY_LAYER_ROOM);
    std::vector<int> layers(static_cast<std::size_t>(n), 0);
    ints(":VS16b", n, 1, layers);
    VssBoundaryLayers* b = type == VSS_LATERAL_FLOW   ? &v_.LFB
                           : type == VSS_LATERAL_HEAD ? &v_.LHB
                           : type == VSS_LATERAL_HEAD_GRADIENT ? &v_.LGB
                                                                : nullptr;
    // The definition's records are already read, so skipping it leaves the reader at the next
    // definition.
    if (!b) {
      if (!unused_definition_warned_) {
        unused_definition_warned_ = true;
        REPORT_ERROR(io_, SEVERITY_WARNING, VSS_NOTICE, PRINT_UNIT, 0, 0,
                     "Boundary definition of type" + i_text(type, 4) +
                         " (and any other than 3, 4, 5) is read and has no effect");
      }
      continue;
    }
    const int categories = type == VSS_LATERAL_FLOW   ? v_.VSS_LFB_COUNT
                           : type == VSS_LATERAL_HEAD ? v_.VSS_LHB_COUNT
                                                      : v_.VSS_LGB_COUNT;
    check_room("Boundary definition category", category, 1, categories);
    for (int layer : layers) check_room("Boundary layer", layer, 1, NLYREE);
    b->count(category) = n;
    b->series_columns += n - 1;
    for (int i = 1; i <= n; ++i) b->layers(i, category) = layers[i - 1];
  }

  // Every lateral boundary acts on the first face without a neighbour; it needs one,
  // and the layers its category lists must exist in the column.
  std::vector<int> gradient_elements;
  for (int e = 1; e <= f_.NEL; ++e) {
    const int type = v_.LATERAL_BOUNDARY_TYPE(e);
    const VssBoundaryLayers* b = type == VSS_LATERAL_FLOW   ? &v_.LFB
                                 : type == VSS_LATERAL_HEAD ? &v_.LHB
                                 : type == VSS_LATERAL_HEAD_GRADIENT ? &v_.LGB
                                                                      : nullptr;
    if (!b) continue;
    const int categories = type == VSS_LATERAL_FLOW   ? v_.VSS_LFB_COUNT
                           : type == VSS_LATERAL_HEAD ? v_.VSS_LHB_COUNT
                                                      : v_.VSS_LGB_COUNT;
    const int g = v_.LATERAL_BOUNDARY_CATEGORY(e);
    check_room("Lateral boundary category", g, 1, categories, e);
    for (int i = 1; i <= b->count(g); ++i) {
      // Each layer the category lists must be one of the column's NLYR(e) layers.
      check_room("Lateral boundary layer", b->layers(i, g), 1, v_.NLYR(e), e);
    }
    const int face = f_.NBFACE(e);
    if (face < 1) {
      refuse(VSS_PLACEMENT_ERROR, e,
             "Lateral boundary of type" + i_text(type, 2) + " on element" + i_text(e, 6) +
                 ", which has no face without a neighbour");
    }
    v_.LATERAL_BOUNDARY_FACE(e) = face;
    write_formatted(print(),
                    "(' Lateral boundary of type',I2,', category',I3,' on element',I6,"
                    "' acts on face',I2,' (',A,')')",
                    type, g, e, face, FACE_NAMES[face]);
    if (type == VSS_LATERAL_HEAD_GRADIENT) gradient_elements.push_back(e);
  }
  // Head-gradient boundaries are checked and placed like the others, then named in one warning
  // that lists the first ten elements and adds " ..." when there are more.
  if (!gradient_elements.empty()) {
    std::string list;
    for (std::size_t i = 0; i < gradient_elements.size() && i < 10; ++i) {
      list += i_text(gradient_elements[i], 6);
    }
    if (gradient_elements.size() > 10) list += " ...";
    REPORT_ERROR(io_, SEVERITY_WARNING, VSS_NOTICE, PRINT_UNIT, gradient_elements[0], 0,
                 "Head-gradient boundaries have no effect, elements:" + list);
  }
}

// :VS17, :VS18.
void Reader::read_base_boundaries() {
  // The base sections are read when either base category count, or the eighth :VS11 count, is
  // positive.
  const int count = std::max({v_.VSS_BFB_COUNT, v_.VSS_BHB_COUNT, base_count_});
  if (count <= 0) return;
  const int nlf = f_.NLF;
  const bool links = f_.BANKS_ON && nlf > 0;
  // Reads one base section. With banks and links, a per-link list comes first and each value goes
  // to elements l, NLF + l and 2·NLF + l; the grid for the grid squares follows.
  auto read_pair = [&](std::string_view key, auto set) {
    if (links) {
      std::vector<int> values(static_cast<std::size_t>(nlf), 0);
      ints(key, nlf, 1, values);
      for (int l = 1; l <= nlf; ++l) {
        for (int e : {l, nlf + l, 2 * nlf + l}) set(e, values[l - 1]);
      }
    }
    for_grid_squares(grid(key, count), set);
  };
  read_pair(":VS17", [&](int e, int t) { v_.BASE_BOUNDARY_TYPE(e) = t; });
  // Categories below 1 become 1, as for the lateral categories.
  read_pair(":VS18", [&](int e, int g) { v_.BASE_BOUNDARY_CATEGORY(e) = std::max(g, 1); });
  // Only the flow and head types have a category count to check against.
  for (int e = 1; e <= f_.NEL; ++e) {
    const int type = v_.BASE_BOUNDARY_TYPE(e);
    if (type == VSS_BASE_FLOW) {
      check_room("Base flow boundary category", v_.BASE_BOUNDARY_CATEGORY(e), 1, v_.VSS_BFB_COUNT, e);
    } else if (type == VSS_BASE_HEAD) {
      check_room("Base head boundary category", v_.BASE_BOUNDARY_CATEGORY(e), 1, v_.VSS_BHB_COUNT, e);
    }
  }
}

// The order follows the sections of the file and their dependencies: zones before layers for the
// snapping, layers before link beds and wells, and the :VS11 counts before both boundary readers.
void Reader::read() {
  size_state();
  read_options();
  read_soils();
  read_zones();
  read_layers();
  read_link_beds();
  read_aquifer_connections();
  read_wells_and_springs();
  read_lateral_boundaries();
  read_base_boundaries();
}

}  // namespace

// Builds up to two detail lines for a report on a bank element: where its ground level was set,
// when a place was noted under BANK_GROUND_PLACE, and where its layer depths were read. Each line
// is left out when its place is not found.
std::vector<std::string> bank_ground_lines(const FrameState& frame, const SubsurfaceState& vss,
                                           const RunIo& io, int bank) {
  std::vector<std::string> lines;
  const std::string of = " of bank element " + std::to_string(bank);
  if (const FieldPlace* at = io.places.find(BANK_GROUND_PLACE, bank)) {
    lines.push_back("the ground level" + of + " (" + value_text(frame.ZGRUND(bank)) +
                    " m) was set by " + describe_place(*at));
  }
  std::string layers = layers_read_from(vss, io, bank);
  if (!layers.empty()) lines.push_back("the depths of the layers" + of + " were " + layers);
  return lines;
}

std::string layers_read_from(const SubsurfaceState& vss, const RunIo& io, int e) {
  // An element outside the LAYER_PROFILE array, or one with no source, gives an empty text.
  const int source = e >= 1 && e <= vss.LAYER_PROFILE.size() ? vss.LAYER_PROFILE(e) : 0;
  const char* section = source > 0 ? ":VS08a" : ":VS08d";
  // The place is looked up under the section and item number that check_item_depths noted.
  const FieldPlace* at = source == 0 ? nullptr : io.places.find(section, std::abs(source));
  if (at == nullptr) return {};
  return "read from " + describe_place(*at) + " (" + section + " item " +
         std::to_string(std::abs(source)) + ")";
}

// Computes the second derivatives of the natural cubic spline through (x[i], y[i]) for i from 0 to
// n−1, with both end second derivatives zero. x must rise strictly, since every step divides by
// differences of x; read_soil_table's psi checks ensure this.
void natural_spline_second_derivatives(const double* x, const double* y, int n, double* y2) {
  if (n < 1) return;
  std::vector<double> u(static_cast<std::size_t>(n), 0.0);
  y2[0] = 0.0;
  // Forward sweep of the tridiagonal system: y2[i] holds the elimination factor and u[i] the
  // reduced right-hand side. With n = 2 the loop is empty and both second derivatives stay 0,
  // which is a straight line.
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    const double slope_change =
        (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * slope_change / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  y2[n - 1] = 0.0;
  // Back substitution from the zero end value; with n = 1, only y2[0] = 0 is written.
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

void VSS_READ_DATA_FILE(const FrameState& frame, const SurfaceState& surface,
                        SubsurfaceState& vss, RunIo& io) {
  // The cell-size and well-screen places are dropped first, so that later reports do not name
  // places left from an earlier read.
  for (const char* item : VSS_CELL_PLACE_ITEMS) io.places.forget(item);
  io.places.forget(VSS_WELL_SCREEN_PLACE);
  Reader(frame, surface, vss, io).read();
}

}  // namespace quendal
