#include "subsurface/vss_setup.h"

#include "subsurface/vss_column_solver.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "services/error_reporting.h"
#include "services/physical_bounds.h"
#include "services/predicates.h"
#include "services/record_reader.h"
#include "services/stops.h"
#include "services/formatted_writer.h"
#include "services/units.h"
#include "subsurface/aquifer_connections.h"
#include "subsurface/soil_tables.h"
#include "subsurface/vss_cells.h"
#include "subsurface/vss_data_file.h"

namespace quendal {
namespace {

void write_banner(RecordSink& print, const std::string& word_and_gap) {
  print.write_record("");
  print.write_record("!!" + std::string(78, '#'));
  print.write_record(" " + word_and_gap + std::string(60, '#'));
  print.write_record(std::string(80, '#'));
}

void stop_on_counted_errors(const SubsurfaceState& vss, RunIo& io) {
  if (vss.VSS_ERROR_COUNT <= 0) return;
  const std::string message = format_line(
      "(I4,' Errors have occurred in VSS data reading ','or initialisation.')", vss.VSS_ERROR_COUNT);
  std::string detail = values_in_full(message, {{"count", vss.VSS_ERROR_COUNT}});
  if (!vss.VSS_FIRST_ERROR_PLACE.file.empty()) {
    detail += (detail.empty() ? "" : "; ") + std::string("the first of them: ") +
              value_read_from(vss.VSS_FIRST_ERROR_PLACE);
  }
  report_fatal_with_detail(io, 1040, PRINT_UNIT, 0, message, detail);
}

// The layer of element e that holds cell k (0 when none does).
int layer_of_cell(const SubsurfaceState& vss, int e, int k) {
  for (int layer = vss.NLYR(e); layer >= 1; --layer) {
    if (k >= vss.LAYER_BOTTOM_CELL(e, layer)) return layer;
  }
  return 0;
}

// The IAQCON entries that pair elements a and b (in either order).
std::vector<int> entries_pairing(const SubsurfaceState& vss, int a, int b) {
  std::vector<int> found;
  for (int j = 1; j <= vss.IAQCON_COUNT; ++j) {
    const int x = vss.IAQCON(1, j), y = vss.IAQCON(3, j);
    if ((x == a && y == b) || (x == b && y == a)) found.push_back(j);
  }
  return found;
}

std::string layers_text(int lowest, int highest) {
  return lowest == highest ? "layer " + std::to_string(lowest)
                           : "layers " + std::to_string(lowest) + "-" + std::to_string(highest);
}

std::string cells_text(int e, int lowest, int highest, int cells, double bottom, double top) {
  return "element " + std::to_string(e) + "'s " + layers_text(lowest, highest) + ", " +
         std::to_string(cells) + " cell" + (cells == 1 ? "" : "s") + " from " +
         value_text(bottom) + " to " + value_text(top) + " m";
}

// The cells of element e's layers lowest..highest that face face f below the cell zones
// at the top (the near-surface zone of a column, the river-bed zone of a link), whose
// cells face their neighbours' one for one, as a cause's text.
std::string facing_cells_text(const FrameState& frame, const SubsurfaceState& vss, int e, int f,
                              int lowest, int highest) {
  int cells = 0;
  double bottom = 0.0, top = 0.0;
  const int from = vss.LAYER_BOTTOM_CELL(e, lowest);
  const int zones = frame.ICMREF(e, 1, 1) == KIND_CHANNEL_LINK ? vss.VSS_BED_CELL_COUNT
                                                                : vss.VSS_SURFACE_CELL_COUNT;
  const int to = std::min(vss.LAYER_BOTTOM_CELL(e, highest + 1) - 1, vss.LL - zones);
  for (int k = from; k <= to; ++k) {
    if (vss.CELL_FACE_CELL(f, k, e) == 0) continue;
    const double half = 0.5 * vss.CELL_THICKNESS(k, e);
    if (cells++ == 0) bottom = vss.CELL_ELEVATION(k, e) - half;
    top = vss.CELL_ELEVATION(k, e) + half;
  }
  return cells_text(e, lowest, highest, cells, bottom, top);
}

// The report of a cell that faces two cells of its neighbour: where the two groups of
// cells lie, where the raise of cell counts that made them unequal began (a :VS10a
// entry that pairs layers at different levels, or a layer too thin for its neighbour's
// cells), the records that set the layers, and what to change.
std::vector<std::string> split_cell_details(const FrameState& frame, const SurfaceState& surface,
                                            const SubsurfaceState& vss,
                                            const RunIo& io, int e, int k, int f) {
  std::vector<std::string> lines;
  const int h = frame.ICMREF(e, f, 2), back = frame.ICMREF(e, f, 3);
  if (h < 1 || h > frame.NEL) return lines;
  const int layer = layer_of_cell(vss, e, k);
  const int code = layer > 0 ? vss.LAYER_FACE_CONNECTION(e, layer, f) : 0;
  const int h_lowest = connection_lowest(code), h_highest = connection_highest(code);
  if (layer > 0 && h_lowest > 0) {
    lines.push_back("cells of different numbers face each other: " +
                    facing_cells_text(frame, vss, e, f, layer, layer) + ", face " +
                    std::to_string(f) + "; " + facing_cells_text(frame, vss, h, back, h_lowest, h_highest) +
                    ", face " + std::to_string(back));
  }
  // Where the raise began: the first cause noted on either group.
  int cause = layer > 0 ? vss.LAYER_RENUMBER_CAUSE(e, layer) : 0;
  for (int m = h_lowest; m >= 1 && m <= h_highest && cause == 0; ++m) {
    cause = vss.LAYER_RENUMBER_CAUSE(h, m);
  }
  int a = e, b = h;
  if (cause > 0) {
    const SubsurfaceState::RenumberCause& c = vss.VSS_RENUMBER_CAUSES[cause - 1];
    a = c.a;
    b = c.b;
    lines.push_back(
        "their cell counts were raised to pair " +
        cells_text(c.a, c.a_lowest, c.a_highest, c.a_cells, c.a_bottom, c.a_top) + ", with " +
        cells_text(c.b, c.b_lowest, c.b_highest, c.b_cells, c.b_bottom, c.b_top) +
        ((a == e && b == h) || (a == h && b == e)
             ? ""
             : ": the raise began there and spread from column to column"));
  }
  // The entries of the columns named: one with a third element can change the cells of
  // its column, and so their pairing with the other's.
  std::vector<int> columns = {e, h};
  for (int x : {a, b}) {
    if (x != e && x != h) columns.push_back(x);
  }
  const auto named = [&](int x) {
    return std::find(columns.begin(), columns.end(), x) != columns.end();
  };
  for (int j = 1; j <= vss.IAQCON_COUNT; ++j) {
    const int x = vss.IAQCON(1, j), y = vss.IAQCON(3, j);
    if (!named(x) && !named(y)) continue;
    const FieldPlace* at = io.places.find(":VS10a", j, 0);
    lines.push_back("IAQCON entry " + std::to_string(j) + " pairs layers of elements " +
                    std::to_string(x) + " and " + std::to_string(y) +
                    (at ? ", read from " + describe_place(*at) : std::string()));
  }
  if (entries_pairing(vss, e, h).empty()) {
    lines.push_back("no :VS10a entry pairs elements " + std::to_string(e) + " and " +
                    std::to_string(h) + ": their layers were paired by soil type");
  }
  const bool by_entry = !entries_pairing(vss, a, b).empty() || !entries_pairing(vss, e, h).empty();
  for (int x : columns) {
    const std::string from = layers_read_from(vss, io, x);
    if (!from.empty()) {
      lines.push_back("the depths of the layers of element " + std::to_string(x) + " were " + from);
    }
  }
  // A link's cells below its bed are its banks' cells cut at the bed: how deep the bed
  // lies below the banks' ground sets their number.
  for (int x : {e, h}) {
    if (!frame.BANKS_ON || frame.ICMREF(x, 1, 1) != KIND_CHANNEL_LINK) continue;
    const int bank = frame.LINK_BANK_ELEMENT(x, 1);
    const double cut = surface.LINK_EQUIVALENT_BED(x) - vss.VSS_BED_ZONE_DEPTH;
    lines.push_back("element " + std::to_string(x) + " is a channel link: its cells below " +
                    value_text(cut) + " m (its bed as the cells take it, its bank-full level "
                    "less its full section's area over its width" +
                    (vss.VSS_BED_ZONE_DEPTH > 0.0 ? ", less the river-bed zone of :VS07" : "") +
                    ") are those of its bank element " + std::to_string(bank) +
                    ", whose ground is at " + value_text(frame.ZGRUND(bank)) + " m, " +
                    value_text(frame.ZGRUND(bank) - cut) + " m above");
  }
  const FieldPlace* size_at = io.places.find(VSS_CELL_SIZE_PLACE, 0, 0);
  const std::string size =
      "the default cell size of :VS04, now " + value_text(vss.VSS_DEFAULT_CELL_SIZE - 1e-6) +
      " m" + (size_at ? " (" + describe_place(*size_at) + ")" : "");
  const auto kind = [&](int x) { return frame.ICMREF(x, 1, 1); };
  if (by_entry) {
    // A thicker cell does not help here: the thin layer still takes fewer than half
    // the cells of the thick one it is paired with.
    lines.push_back("to change: make the entry pair layers that lie at the same levels, or "
                    "remove it (layers are then paired by soil type)");
  } else if (kind(a) != KIND_GRID_SQUARE || kind(b) != KIND_GRID_SQUARE) {
    lines.push_back("to change: raise " + size +
                    " (fewer, thicker cells in each layer, which neighbouring columns then "
                    "share in equal numbers), or let the channel's bed lie at the same depth "
                    "below its banks' ground from link to link (the bed levels, the channel's "
                    "fall, and sections of the OC data file; the bank ground of the bank data "
                    "file), or give neighbouring columns layers that end at the same levels");
  } else {
    lines.push_back("to change: layer depths that give the two columns' layers the same "
                    "number of cells (a layer takes its thickness over the cell size, "
                    "rounded down, plus one cells), or raise " + size +
                    " so that each layer takes fewer cells");
  }
  return lines;
}

// The balance closure of a step needs every cell to face one neighbour cell; a cell
// that shares its neighbour cell with another is refused before any step runs. A split
// between columns that a :VS10a entry pairs is reported first: it is the one the user
// set up.
void refuse_split_cells(const FrameState& frame, const SurfaceState& surface,
                        const SubsurfaceState& vss, RunIo& io) {
  struct Split {
    int e = 0, k = 0, f = 0;
  };
  const int first = frame.BANKS_ON ? 1 : frame.NLF + 1;
  const auto find = [&](bool named_only) {
    for (int e = first; e <= frame.NEL; ++e) {
      for (int k = vss.LAYER_BOTTOM_CELL(e, 1); k <= vss.LL; ++k) {
        for (int f = 1; f <= 4; ++f) {
          if (vss.CELL_FACE_SPLIT(f, k, e) == 0) continue;
          if (!named_only || !entries_pairing(vss, e, frame.ICMREF(e, f, 2)).empty()) {
            return Split{e, k, f};
          }
        }
      }
    }
    return Split{};
  };
  Split chosen = find(true);
  if (chosen.e == 0) chosen = find(false);
  if (chosen.e == 0) return;
  report_fatal_with_details(
      io, VSS_SPLIT_CELLS_ERROR, PRINT_UNIT, chosen.e, chosen.k,
      "UNFINISHED CODE FOR SPLIT CELLS IN SUBROUTINE VSMB!" +
          format_line("(' Element',I6,', layer',I3,', cell',I3,', face',I2)", chosen.e,
                      layer_of_cell(vss, chosen.e, chosen.k), chosen.k, chosen.f),
      split_cell_details(frame, surface, vss, io, chosen.e, chosen.k, chosen.f));
}

// The boundary-series files in use: their heading records are skipped here, the time
// step reads the records that follow. A series in use whose file the run-data file does
// not name has nothing to read from.
void skip_series_headings(const SubsurfaceState& vss, RunIo& io) {
  struct InUse {
    int count, unit;
    const char* name;
    bool heading;
  };
  const InUse files[] = {{vss.VSS_WELL_COUNT, VSS_WLD_UNIT, "well abstraction (WLD)", true},
                         {vss.VSS_LFB_COUNT, VSS_LFB_UNIT, "lateral flow boundary (LFB)", true},
                         {vss.VSS_LHB_COUNT, VSS_LHB_UNIT, "lateral head boundary (LHB)", true},
                         {vss.VSS_LGB_COUNT, VSS_LGB_UNIT, "lateral head gradient boundary (LGB)", false},
                         {vss.VSS_BFB_COUNT, VSS_BFB_UNIT, "column base flow boundary (BFB)", true},
                         {vss.VSS_BHB_COUNT, VSS_BHB_UNIT, "column base head boundary (BHB)", true}};
  for (const InUse& f : files) {
    if (f.count <= 0) continue;
    if (!io.units.is_open(f.unit)) {
      REPORT_ERROR(io, SEVERITY_FATAL, VSS_SERIES_ERROR, PRINT_UNIT, 0, 0,
                   std::string("The ") + f.name + " series file (unit" + edit_integer(f.unit, 3) +
                       ") is in use but not named in the run-data file");
    }
    if (f.heading) read_list(io.units.unit(f.unit));
  }
}

// Wells and springs: the cells of each well screen and the cell of each spring.
void place_wells_and_springs(const FrameState& frame, SubsurfaceState& vss, RunIo& io) {
  const int nel = frame.NEL, ll = vss.LL;
  vss.WELL_SCREEN_BOTTOM_CELL.resize(nel, 1);
  vss.WELL_SCREEN_TOP_CELL.resize(nel, 1);
  vss.SPRING_CELL.resize(nel, 0);
  for (int e = frame.NLF + 1; e <= nel; ++e) {
    const int b = vss.LAYER_BOTTOM_CELL(e, 1);
    const int w = vss.WELL_NUMBER(e);
    if (w > 0) {
      const double bottom = frame.ZGRUND(e) - vss.WELL_SCREEN_BOTTOM_DEPTH(w);
      const double top = frame.ZGRUND(e) - vss.WELL_SCREEN_TOP_DEPTH(w);
      int kb = ll + 1;
      for (int k = b; k <= ll; ++k) {
        if (vss.CELL_ELEVATION(k, e) >= bottom) {
          kb = k;
          break;
        }
      }
      int kt = b - 1;
      for (int k = ll; k >= b; --k) {
        if (vss.CELL_ELEVATION(k, e) <= top) {
          kt = k;
          break;
        }
      }
      // A screen between two cell centres draws on no cell: the well would pump nothing.
      if (kb > kt) {
        const auto depth = [&](int k) {
          return value_text(frame.ZGRUND(e) - vss.CELL_ELEVATION(k, e));
        };
        std::vector<std::string> details;
        if (kb <= ll && kt >= b) {
          details.push_back("the cell centres nearest to it lie " + depth(kb) + " and " +
                            depth(kt) + " m below ground");
        }
        if (const FieldPlace* place = io.places.find(VSS_WELL_SCREEN_PLACE, w)) {
          details.push_back(":VS12b row " + std::to_string(w) + " was read from " +
                            describe_place(*place));
        }
        report_fatal_with_details(
            io, VSS_PLACEMENT_ERROR, PRINT_UNIT, e, 0,
            "Well row " + std::to_string(w) + " on element " + std::to_string(e) +
                ": screen from " + value_text(vss.WELL_SCREEN_TOP_DEPTH(w)) + " to " +
                value_text(vss.WELL_SCREEN_BOTTOM_DEPTH(w)) +
                " m below ground holds the centre of no cell of its column: the well would "
                "pump nothing",
            details);
      }
      vss.WELL_SCREEN_BOTTOM_CELL(e) = kb;
      vss.WELL_SCREEN_TOP_CELL(e) = kt;
    }
    if (IS_POSITIVE(vss.SPRING_DEPTH(e))) {
      const double z = frame.ZGRUND(e) - vss.SPRING_DEPTH(e);
      int c = ll + 1;
      for (int k = b; k <= ll; ++k) {
        if (std::fabs(vss.CELL_ELEVATION(k, e) - z) <= 0.5 * vss.CELL_THICKNESS(k, e)) {
          c = k;
          break;
        }
      }
      vss.SPRING_CELL(e) = c;
      // The column holds no cell at the spring's level: it has no spring (any well of
      // the element still works).
      if (c > ll) {
        REPORT_ERROR(io, SEVERITY_WARNING, VSS_SPRING_WARNING, PRINT_UNIT, e, 0,
                     format_line("('Spring level',F10.3,' m lies in no cell of the column: no "
                                 "spring')",
                                 z));
      }
    }
  }
}

// The vsi file ends early or holds what is not a number: the input error names the
// element whose values were being read.
[[noreturn]] void vsi_input_error(const InputError& error, int element) {
  // The problem without the place the error's text already ends with: the new error
  // gives the place once, after the element.
  std::string problem = error.what();
  const std::size_t place = problem.rfind(" in file " + error.file + ", record ");
  if (place != std::string::npos) problem.resize(place);
  InputError named(error.file, error.record, error.first_column, error.last_column, error.text,
                   problem + " (VSS initial conditions of element " + std::to_string(element) +
                       ")");
  named.details = error.details;
  throw named;
}

// The vsi file, which initial-condition modes other than 1 read.
RecordSource& vsi_file(const SubsurfaceState& vss, RunIo& io) {
  if (!io.units.is_open(VSS_INITIAL_CONDITIONS_UNIT)) {
    const FieldPlace* mode_at = io.places.find(VSS_INITIAL_MODE_PLACE, 0);
    report_fatal_with_detail(
        io, VSS_SERIES_ERROR, PRINT_UNIT, 0,
        "The initial conditions file (vsi, unit 29) is in use (initial condition mode " +
            std::to_string(vss.VSS_INITIAL_MODE) + " of :VS03) but not named in the run-data file",
        mode_at ? "the mode was read from " + describe_place(*mode_at) : std::string());
  }
  return io.units.unit(VSS_INITIAL_CONDITIONS_UNIT);
}

// Initial pressure heads and phreatic levels. False when the heads file lists an
// element out of order (error 1041, counted).
bool set_initial_conditions(const FrameState& frame, SubsurfaceState& vss, RunIo& io) {
  const int nel = frame.NEL, ll = vss.LL;
  const int first = frame.BANKS_ON ? 1 : frame.NLF + 1;
  vss.PHREATIC_LEVEL.resize(nel, 0.0);
  const int mode = vss.VSS_INITIAL_MODE;
  if (mode == 1 || mode == 2) {
    if (mode == 1) {
      for (int e = 1; e <= nel; ++e) {
        vss.PHREATIC_LEVEL(e) =
            std::max(vss.LAYER_BOTTOM_LEVEL(e, 1), frame.ZGRUND(e) - vss.VSS_INITIAL_DEPTH);
      }
    } else {
      RecordSource& vsi = vsi_file(vss, io);
      read_list(vsi);
      int e = first;
      FieldLog levels;
      try {
        FieldLogScope scope(vsi, levels);
        ListRead r(vsi);
        for (; e <= nel; ++e) r >> vss.PHREATIC_LEVEL(e);
        r.finish();
      } catch (const InputError& error) {
        vsi_input_error(error, e);
      }
      for (int c = first; c <= nel; ++c) {
        const std::size_t i = static_cast<std::size_t>(c - first);
        if (i < levels.size()) {
          require_within(Quantity::ELEVATION,
                         "initial phreatic level of element " + std::to_string(c),
                         vss.PHREATIC_LEVEL(c), levels[i]);
        }
      }
    }
    for (int e = 1; e <= nel; ++e) {
      for (int k = vss.LAYER_BOTTOM_CELL(e, 1); k <= ll; ++k) {
        vss.vspsi(k, e) = vss.PHREATIC_LEVEL(e) - vss.CELL_ELEVATION(k, e);
      }
    }
    return true;
  }
  RecordSource& vsi = vsi_file(vss, io);
  read_list(vsi);
  for (int e = first; e <= nel; ++e) {
    const int b = vss.LAYER_BOTTOM_CELL(e, 1);
    FieldLog heads;
    try {
      int n = 0;
      FieldLog placed;
      {
        FieldLogScope scope(vsi, placed);
        read_list(vsi, n);
      }
      if (n != e) {
        vss.VSS_ERROR_COUNT += 1;
        const std::string message =
            format_line("('Error reading VSS initial conditions for element ',I4,'.')", e);
        REPORT_ERROR(io, SEVERITY_ERROR, 1041, PRINT_UNIT, 0, 0, message);
        // Where the file gives another element number in its place.
        std::string where = values_in_full(message, {{"element", e}});
        if (!placed.empty()) {
          where += (where.empty() ? "" : "; ") + value_read_from(placed[0]);
          if (vss.VSS_FIRST_ERROR_PLACE.file.empty()) vss.VSS_FIRST_ERROR_PLACE = placed[0];
        }
        if (!where.empty()) REPORT_ERROR(io, SEVERITY_CONTINUATION, 0, PRINT_UNIT, 0, 0, where);
        return false;
      }
      FieldLogScope scope(vsi, heads);
      ListRead r(vsi);
      for (int k = b; k <= ll; ++k) r >> vss.vspsi(k, e);
      r.finish();
    } catch (const InputError& error) {
      vsi_input_error(error, e);
    }
    for (int k = b; k <= ll; ++k) {
      const std::size_t i = static_cast<std::size_t>(k - b);
      if (i < heads.size()) {
        require_within(Quantity::PRESSURE_HEAD,
                       "initial pressure head of element " + std::to_string(e) + ", cell " +
                           std::to_string(k),
                       vss.vspsi(k, e), heads[i]);
      }
    }
    int top = ll;
    for (int k = b; k <= ll; ++k) {
      if (IS_NEGATIVE(vss.vspsi(k, e))) {
        top = std::max(b, k - 1);
        break;
      }
    }
    vss.PHREATIC_LEVEL(e) =
        std::max(vss.CELL_ELEVATION(b, e) - 0.5 * vss.CELL_THICKNESS(b, e),
                 vss.CELL_ELEVATION(top, e) + vss.vspsi(top, e));
  }
  return true;
}

// Soil type of every cell, and its moisture content and relative conductivity at the
// initial heads. The moisture content is set here (not left at zero until the first
// step) so that the first step's storage change starts from the water the cells hold.
void interpolate_initial_state(const FrameState& frame, SubsurfaceState& vss, RunIo& io) {
  const int nel = frame.NEL, ll = vss.LL;
  const int first = frame.BANKS_ON ? 1 : frame.NLF + 1;
  vss.CELL_SOIL_TYPE.resize(ll, nel, 1);
  vss.CELL_TABLE_INDEX.resize(ll, nel, 0);
  vss.CELL_KR.resize(ll, nel, 0.0);
  double eta[MAX_CELLS_PER_COLUMN], deta[MAX_CELLS_PER_COLUMN], dkr[MAX_CELLS_PER_COLUMN];
  for (int e = first; e <= nel; ++e) {
    const int b = vss.LAYER_BOTTOM_CELL(e, 1);
    if (b > ll) continue;
    for (int layer = 1; layer <= vss.NLYR(e); ++layer) {
      const int top = layer == vss.NLYR(e) ? ll : vss.LAYER_BOTTOM_CELL(e, layer + 1) - 1;
      for (int k = vss.LAYER_BOTTOM_CELL(e, layer); k <= top; ++k) {
        vss.CELL_SOIL_TYPE(k, e) = vss.NTSOIL(e, layer);
      }
    }
    const std::size_t n = static_cast<std::size_t>(ll - b + 1);
    VSS_INTERPOLATE_SOIL_TABLES(vss, io, e, b, ll, {&vss.CELL_SOIL_TYPE(b, e), n},
                                {&vss.vspsi(b, e), n}, {&vss.CELL_TABLE_INDEX(b, e), n},
                                {&vss.CELL_THETA(b, e), n}, {eta, n}, {&vss.CELL_KR(b, e), n},
                                {deta, n}, {dkr, n});
  }
}

}  // namespace

void VSS_STATE_FROM_HEADS(const FrameState& frame, SubsurfaceState& vss, RunIo& io) {
  interpolate_initial_state(frame, vss, io);
  const int first = frame.BANKS_ON ? 1 : frame.NLF + 1;
  for (int e = first; e <= frame.NEL; ++e) {
    if (vss.LAYER_BOTTOM_CELL(e, 1) > vss.LL) continue;
    vss.PHREATIC_LEVEL(e) = column_phreatic_level(vss, e);
  }
}

void VSS_ALLOCATE_CELL_ARRAYS(int NEL, SubsurfaceState& vss) {
  const int ll = vss.LL;
  vss.CELL_LATERAL_FLOW.resize(4, ll, NEL, 0.0);
  vss.CELL_VERTICAL_FLOW.resize(ll, NEL, 0.0);
  vss.vspsi.resize(ll, NEL, 0.0);
  vss.CELL_THETA.resize(ll, NEL, 0.0);
  vss.CELL_WELL_ABSTRACTION.resize(ll, NEL, 0.0);
}

void VSS_SET_UP(const FrameState& frame, const SurfaceState& surface, SubsurfaceState& vss,
                RunIo& io) {
  RecordSink& print = io.units.print();
  write_banner(print, "Start of VSS data  ");
  vss.VSS_ERROR_COUNT = 0;
  vss.VSS_FIRST_ERROR_PLACE = FieldPlace();
  vss.column_kernel = best_column_kernel();
  VSS_READ_DATA_FILE(frame, surface, vss, io);
  stop_on_counted_errors(vss, io);
  skip_series_headings(vss, io);
  VSS_SET_UP_AQUIFER_CONNECTIONS(frame, vss, io);
  VSS_SET_UP_CELLS(frame, surface, vss, io);
  const int nel = frame.NEL;
  vss.CELL_FACE_AREA.resize(4, vss.LL, nel, 0.0);
  sizing("the subsurface cells (" + std::to_string(nel) + " elements x " +
             std::to_string(vss.LL) + " cells)",
         [&] { VSS_ALLOCATE_CELL_ARRAYS(nel, vss); });
  vss.WELL_ABSTRACTION.resize(nel, 0.0);
  vss.INFILTRATION_RATE.resize(nel, 0.0);
  vss.COLUMN_BASE_FLOW.resize(nel, 0.0);
  vss.SPRING_DISCHARGE.resize(nel, 0.0);
  vss.STREAM_AQUIFER_LATERAL_FLOW.resize(frame.NLF, 2, 0.0);
  vss.STREAM_AQUIFER_WET_FLOW.resize(frame.NLF, 2, 0.0);
  vss.STREAM_AQUIFER_DRY_FLOW.resize(frame.NLF, 2, 0.0);
  place_wells_and_springs(frame, vss, io);
  VSS_BUILD_SOIL_TABLES(vss, io);
  if (set_initial_conditions(frame, vss, io)) {
    interpolate_initial_state(frame, vss, io);
    write_banner(print, "End of VSS data    ");
  }
  stop_on_counted_errors(vss, io);
  refuse_split_cells(frame, surface, vss, io);
  for (const char* item : VSS_CELL_PLACE_ITEMS) io.places.forget(item);  // their reports are past
}

void VSS_INITIALISE(Model& model) {
  VSS_SET_UP(model.frame, model.surface, model.subsurface, model.io);
  model.frame.NS = model.subsurface.NS;
  model.surface.ET_ROOT_UPTAKE.resize(model.subsurface.LL, model.frame.NEL, 0.0);
}

}  // namespace quendal
