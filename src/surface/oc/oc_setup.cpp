/*
 * Sets up the overland and channel flow state once, before the first step. It sizes the state
 * arrays, reads and checks the data file, and reads the boundary series records. Each channel link
 * then gets section tables built from its width and height pairs. Last, every element is laid out
 * into grid rows for the row-by-row work. Sizing has to come before reading, because the reader
 * fills arrays that size_oc_state has just set to their extents.
 */
#include "surface/oc/oc_setup.h"

#include "surface/oc/oc_time_step.h"

#include <algorithm>
#include <array>

#include "frame/topology.h"
#include "services/error_reporting.h"
#include "services/formatted_writer.h"
#include "services/record_reader.h"
#include "services/units.h"
#include "surface/oc/oc_conveyance.h"
#include "surface/oc/oc_data_file.h"
#include "surface/oc/oc_input_checks.h"
#include "surface/surface_state.h"

namespace quendal {

void size_oc_state(const FrameState& frame, SurfaceState& surface) {
  const int nel = frame.NEL;
  const int nlf = frame.NLF;
  size_surface_water_state(surface, nel, nlf, frame.junction_entry_count);
  surface.STRX.resize(nel, 0.0);
  surface.STRY.resize(nel, 0.0);
  surface.OC_N_HEAD_CATEGORIES = 0;
  surface.OC_N_FLUX_CATEGORIES = 0;
  surface.OC_N_POLYNOMIAL_CATEGORIES = 0;
  surface.OC_BOUNDARY_ENTRY_COUNT = 0;
  surface.OC_BOUNDARY_TABLE.resize(4, NOCTAB, 0);
  surface.OC_BOUNDARY_COEFFICIENTS.resize(5, NOCTAB, 0.0);
  surface.OC_BOUNDARY_OF_ELEMENT.resize(nel, 0);
  surface.CWIDTH.resize(nlf, 0.0);
  surface.ZBFULL.resize(nlf, 0.0);
  surface.NXSECT.resize(nlf, 0);
  surface.XINW.resize(nlf, NOCTAB, 0.0);
  surface.XINH.resize(nlf, NOCTAB, 0.0);
  surface.LINK_PAIR_AREA.resize(nlf, NOCTAB, 0.0);
  surface.LINK_FULL_AREA.resize(nlf, 0.0);
  surface.LINK_EQUIVALENT_BED.resize(nlf, 0.0);
  surface.OC_SECTION_TABLE.resize(nlf, OcSectionTable{});
  // One entry more than there are rows, so the elements of row y always run from OC_ROW_START(y)
  // up to OC_ROW_START(y+1) - 1, with row NY included.
  surface.OC_ROW_START.resize(std::max(frame.NY, 0) + 1, 0);
  surface.OC_ROW_ELEMENTS.resize(nel, 0);
  surface.OC_COLUMN_OF_ELEMENT.resize(nel, 0);
  surface.OC_FIRST_ROW = 0;
  surface.OC_LAST_ROW = 0;
}

void build_link_sections(SurfaceState& surface, int nlf) {
  for (int l = 1; l <= nlf; ++l) {
    // A count outside 0..NOCTAB is clamped, so the copies below never reach past the fixed arrays.
    const int n = std::clamp(surface.NXSECT(l), 0, NOCTAB);
    std::array<double, NOCTAB> width{}, height{};
    for (int j = 1; j <= n; ++j) {
      width[j - 1] = surface.XINW(l, j);
      height[j - 1] = surface.XINH(l, j);
    }
    const OcSectionTable table =
        build_section_table(std::span<const double>(width.data(), n),
                            std::span<const double>(height.data(), n), surface.STRX(l));
    for (int j = 1; j <= n; ++j) surface.LINK_PAIR_AREA(l, j) = table.pair_area[j - 1];
    // The last pair area is the area of the link when full; a link with no pairs gets 0.
    const double full_area = n > 0 ? table.pair_area[n - 1] : 0.0;
    surface.LINK_FULL_AREA(l) = full_area;
    // This is the bed of a rectangular channel of width CWIDTH with the same full area. For
    // example, ZBFULL 10 m, full area 6 m2 and CWIDTH 3 m give 8 m.
    surface.LINK_EQUIVALENT_BED(l) = surface.ZBFULL(l) - full_area / surface.CWIDTH(l);
    surface.OC_SECTION_TABLE(l) = table;
  }
}

void build_oc_rows(const FrameState& frame, SurfaceState& surface, RunIo& io) {
  int placed = 0;
  int longest = 0;
  // The longest row and what it holds, for the refusal of a row too long.
  int longest_row = 0;
  std::array<int, 4> longest_kinds{};  // by ICMREF kind: squares, bank sides 1 and 2, links
  surface.OC_FIRST_ROW = 0;
  surface.OC_LAST_ROW = 0;
  for (int y = 1; y <= frame.NY; ++y) {
    // An empty row starts where the next row starts, so it holds no elements.
    surface.OC_ROW_START(y) = placed + 1;
    // This line keeps moving forward until a row places something. It ends at the first row that
    // has elements.
    if (placed == 0) surface.OC_FIRST_ROW = y;
    int in_row = 0;
    std::array<int, 4> kinds{};
    auto place = [&](int e) {
      if (e <= 0) return;
      ++placed;
      ++in_row;
      // The kind is clamped to 0..3, so a kind code outside that range cannot index past the
      // counters.
      ++kinds[static_cast<std::size_t>(std::clamp(frame.ICMREF(e, 1, 1), 0, 3))];
      surface.OC_ROW_ELEMENTS(placed) = e;
      // Columns are 1-based positions within the row, counting squares, links and banks alike.
      surface.OC_COLUMN_OF_ELEMENT(e) = in_row;
    };
    // A link with its banks, west to east for a north-south link (side 2 is its west
    // bank), south to north for an east-west one (side 1 is its north bank).
    auto place_link = [&](int link, int first_side, int last_side) {
      if (link == 0) return;
      if (frame.BANKS_ON) place(frame.LINK_BANK_ELEMENT(link, first_side));
      place(link);
      if (frame.BANKS_ON) place(frame.LINK_BANK_ELEMENT(link, last_side));
    };
    for (int x = 1; x <= frame.NX; ++x) {
      // Within each column, the order is the link found with true, then the square, then the link
      // found with false. Their banks are placed around each link.
      place_link(FIND_LINK_AT_FACE(frame, x, y, true), 2, 1);
      place(frame.ICMXY(x, y));
      place_link(FIND_LINK_AT_FACE(frame, x, y, false), 1, 2);
    }
    if (in_row > 0) surface.OC_LAST_ROW = y;
    if (in_row > longest) {
      longest = in_row;
      longest_row = y;
      longest_kinds = kinds;
    }
  }
  // This is the closing bound for the last row, as described at the sizing of OC_ROW_START.
  surface.OC_ROW_START(frame.NY + 1) = placed + 1;
  // Only the longest row is checked against NXOC. The fatal message breaks that row down by
  // element kind.
  if (longest > NXOC) {
    REPORT_ERROR(
        io, SEVERITY_FATAL, 1006, PRINT_UNIT, 0, 0, "ARRAY DIMENSION OF NXOC TOO SMALL",
        {format_line("('grid row ',I0,' holds ',I0,' elements (',I0,' squares, ',I0,' links, ',I0,"
                     "' bank elements); at most ',I0,' are allowed in one row')",
                     longest_row, longest, longest_kinds[KIND_GRID_SQUARE],
                     longest_kinds[KIND_CHANNEL_LINK],
                     longest_kinds[KIND_BANK_SIDE_1] + longest_kinds[KIND_BANK_SIDE_2], NXOC)});
  }
}

void OC_INITIALISE(Model& model) {
  FrameState& frame = model.frame;
  SurfaceState& surface = model.surface;
  RunIo& io = model.io;

  OC_CHECK_VARIABLES(frame, io);
  OC_CHECK_STATIC_ARRAYS(frame, io);
  size_oc_state(frame, surface);
  OC_READ_DATA_FILE(frame, surface, io);
  OC_CHECK_INPUT_DATA(frame, surface, io);

  // The OC step reads the boundary series records that follow their title lines.
  if (surface.OC_N_HEAD_CATEGORIES > 0) read_list(io.units.unit(OC_HEAD_SERIES_UNIT));
  if (surface.OC_N_FLUX_CATEGORIES > 0) read_list(io.units.unit(OC_FLUX_SERIES_UNIT));

  if (frame.NLF >= 1) {
    // An odd print flag asks for this line. The link tables below are built whatever the flag.
    if (surface.OC_PRINT_FLAG % 2 == 1) {
      RecordSink& out = io.units.print();
      out.write_record("");
      write_formatted(out, "(5X,A,A,I6)", "Size of internal tables for channel conveyance, etc",
                      "  NXSCEE =", NXSCEE);
    }
    build_link_sections(surface, frame.NLF);
    OC_CHANNEL_AREAS(frame, surface);
  }
  build_oc_rows(frame, surface, io);
}

}  // namespace quendal
