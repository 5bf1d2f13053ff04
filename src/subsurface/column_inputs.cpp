/*
 * Builds the text lines that describe one column's inputs when a subsurface failure is reported
 * there: its layers and levels, the chosen cell with its head and soil, the step-mean series that
 * feed it, the tops of its neighbouring columns, and the largest step between neighbouring column
 * tops anywhere in the catchment. column_input_lines gathers the column's own lines, the two top
 * lines each return empty when there is nothing to say, and report_column_inputs emits the
 * non-empty lines as continuation records after the error. column_changing_most picks the element
 * whose head change was largest, for a caller to name.
 */
#include "subsurface/column_inputs.h"

#include <algorithm>
#include <cmath>

#include "services/error_reporting.h"
#include "services/physical_bounds.h"

namespace quendal {

namespace {

// The layer of element e that holds `cell`: the highest whose bottom cell is not above it.
int layer_of_cell(const SubsurfaceState& v, int e, int cell) {
  // Stays 0 when the cell lies below the bottom cell of every layer, as the placeholder and
  // alignment cells below a column do.
  int layer = 0;
  for (int l = 1; l <= v.NLYR(e); ++l) {
    if (v.LAYER_BOTTOM_CELL(e, l) <= cell) layer = l;
  }
  return layer;
}

std::string soil_line(const SubsurfaceState& v, int s) {
  // A soil number outside the soil arrays is named alone, so no out-of-range property is read.
  // Conductivities are held in m/s and shown in m/day (times 86400).
  if (s < 1 || s > v.SOIL_FUNCTION_TYPE.size()) return "soil type " + std::to_string(s);
  return "soil type " + std::to_string(s) + " (:VS05): function " +
         std::to_string(v.SOIL_FUNCTION_TYPE(s)) + ", Kx " + value_text(v.SOIL_KX(s) * 86400.0) +
         ", Ky " + value_text(v.SOIL_KY(s) * 86400.0) + ", Kz " +
         value_text(v.SOIL_KZ(s) * 86400.0) + " m/day, THSAT " + value_text(v.THSAT(s)) +
         ", residual " + value_text(v.SOIL_RESIDUAL_THETA(s)) + ", specific storage " +
         value_text(v.SOIL_SPECIFIC_STORAGE(s)) + " 1/m, n " + value_text(v.SOIL_VG_N(s)) +
         ", alpha " + value_text(v.SOIL_VG_ALPHA(s));
}

// A step-mean series that feeds element e (its well, its lateral or base flow boundary):
// the file and the records whose values the last step took, and the value taken. A rate
// typed wrong there floods or drains the column as surely as a layer typed wrong. Empty
// when none of the series was read yet.
std::string series_line(const SubsurfaceState::Series& s, const std::string& subject,
                        const std::string& values) {
  if (s.record <= 0) return {};
  std::string line = subject + ": file " + s.file + ", record";
  // Shows "records 5 to 7" when the step spanned several records, "record 7" when one record
  // covered it.
  if (s.first_record_in_force != s.record) {
    line += "s " + std::to_string(s.first_record_in_force) + " to";
  }
  return line + " " + std::to_string(s.record) + " in force over the step, " + values;
}

void add_series_lines(const SubsurfaceState& v, int e, std::vector<std::string>& lines) {
  // Each block checks the element against the array's size before indexing it, and runs only once
  // its series has been read.
  if (e <= v.WELL_NUMBER.size() && v.WELL_NUMBER(e) > 0 && v.WLD.record > 0) {
    const int c = v.WELL_SERIES_COLUMN(e);
    lines.push_back(series_line(v.WLD,
                                "the well of element " + std::to_string(e) +
                                    " takes its rate from the well abstraction series (WLD), "
                                    "column " + std::to_string(c),
                                "its mean rate " + value_text(v.WELL_RATE(c)) + " m3/s"));
  }
  if (e <= v.LATERAL_BOUNDARY_TYPE.size() && v.LATERAL_BOUNDARY_TYPE(e) == VSS_LATERAL_FLOW &&
      v.LFB_SERIES.record > 0) {
    const int g = v.LATERAL_BOUNDARY_CATEGORY(e);
    std::string flows = "its mean flow";
    // Prints at least one value even when the category counts none.
    for (int i = 1; i <= std::max(v.LFB.count(g), 1); ++i) {
      flows += (i > 1 ? ", " : " ") + value_text(v.LFB_VALUE(i, g));
    }
    lines.push_back(series_line(v.LFB_SERIES,
                                "element " + std::to_string(e) +
                                    " is fed by the lateral flow boundary (LFB) of category " +
                                    std::to_string(g),
                                flows + " m3/s"));
  }
  if (e <= v.BASE_BOUNDARY_TYPE.size() && v.BASE_BOUNDARY_TYPE(e) == VSS_BASE_FLOW &&
      v.BFB.record > 0) {
    const int g = v.BASE_BOUNDARY_CATEGORY(e);
    lines.push_back(series_line(v.BFB,
                                "element " + std::to_string(e) +
                                    " is fed by the column base flow boundary (BFB) of category " +
                                    std::to_string(g),
                                "its mean flow " + value_text(v.BFB_VALUE(g)) + " m/s"));
  }
}

}  // namespace

std::vector<std::string> column_input_lines(const SubsurfaceState& v, int e, int cell,
                                            const double* head) {
  std::vector<std::string> lines;
  // An element outside the layer arrays yields no lines at all.
  if (e < 1 || e > v.NLYR.size()) return lines;
  const int n = v.NLYR(e);
  // The column's layers as the data files set them: soil types from :VS08 (and a link's
  // bed layer from :VS09), levels from the ground elevation less the layer depths.
  std::string layers = "element " + std::to_string(e) + ": top of the column (ground, or a "
                       "link's bed) at " + value_text(v.LAYER_BOTTOM_LEVEL(e, n + 1)) +
                       " m; layers from the bottom (soil type, bottom level m):";
  for (int l = 1; l <= n; ++l) {
    layers.append(" ").append(std::to_string(l)).append(" (");
    layers.append(std::to_string(v.NTSOIL(e, l))).append(", ");
    layers.append(value_text(v.LAYER_BOTTOM_LEVEL(e, l))).append(")");
  }
  lines.push_back(layers);
  // The cell arrays may not be built yet; then only the layers and series are described.
  const bool cells_set = v.LL > 0 && !v.CELL_SOIL_TYPE.empty();
  if (cells_set && cell >= 1 && cell <= v.LL) {
    const int layer = layer_of_cell(v, e, cell);
    std::string line = "cell " + std::to_string(cell) + " at level " +
                       value_text(v.CELL_ELEVATION(cell, e)) + " m, " +
                       value_text(v.CELL_THICKNESS(cell, e)) + " m thick, in layer " +
                       std::to_string(layer);
    if (head != nullptr) {
      // A diverged head is printed as "not finite" rather than as its raw value.
      line += ", head " + (std::isfinite(*head) ? value_text(*head) + " m" : "not finite");
    }
    lines.push_back(line);
    lines.push_back(soil_line(v, v.CELL_SOIL_TYPE(cell, e)));
  }
  add_series_lines(v, e, lines);
  return lines;
}

std::string neighbour_tops_line(const FrameState& frame, const SubsurfaceState& v, int e) {
  std::string line = "tops of the neighbouring columns (face: element, m):";
  bool any = false;
  for (int f = 1; f <= 4; ++f) {
    const int n = frame.ICMREF(e, f, 2);
    // Neighbours are read from face slots 1 to 4; an edge face, an out-of-range index or a link
    // with no cells is skipped.
    if (n < 1 || n > v.NLYR.size() || v.NLYR(n) <= 0) continue;  // a link without cells
    line.append(" ").append(std::to_string(f)).append(": ").append(std::to_string(n));
    line.append(", ").append(value_text(v.LAYER_BOTTOM_LEVEL(n, v.NLYR(n) + 1))).append(";");
    any = true;
  }
  if (!any) return {};
  // Drops the trailing ';' after the last neighbour.
  line.pop_back();
  return line;
}

std::string steepest_step_line(const FrameState& frame, const SubsurfaceState& v) {
  auto has_column = [&](int e) { return e >= 1 && e <= v.NLYR.size() && v.NLYR(e) > 0; };
  auto top = [&](int e) { return v.LAYER_BOTTOM_LEVEL(e, v.NLYR(e) + 1); };
  int from = 0, to = 0;
  // Starting below zero lets two equal tops, a step of 0, still be reported.
  double step = -1.0;
  for (int e = 1; e <= v.NLYR.size(); ++e) {
    if (!has_column(e)) continue;
    for (int f = 1; f <= 4; ++f) {
      const int n = frame.ICMREF(e, f, 2);
      if (!has_column(n)) continue;
      const double d = std::fabs(top(e) - top(n));
      // Each pair is met from both sides; the strict comparison keeps the first visit, and `from`
      // is always the higher of the two.
      if (d > step) {
        step = d;
        from = top(e) >= top(n) ? e : n;
        to = from == e ? n : e;
      }
    }
  }
  // No element with a neighbouring column: nothing to report.
  if (from == 0) return {};
  return "largest step between neighbouring column tops in the catchment: element " +
         std::to_string(from) + " at " + value_text(top(from)) + " m beside element " +
         std::to_string(to) + " at " + value_text(top(to)) + " m";
}

void report_column_inputs(RunIo& io, const FrameState& frame, const SubsurfaceState& vss, int e,
                          int cell) {
  std::vector<std::string> lines = column_input_lines(vss, e, cell);
  lines.push_back(neighbour_tops_line(frame, vss, e));
  lines.push_back(steepest_step_line(frame, vss));
  for (const std::string& line : lines) {
    // Empty lines, from an absent cell, series or neighbour, are skipped.
    if (!line.empty()) REPORT_ERROR(io, SEVERITY_CONTINUATION, 0, PRINT_UNIT, 0, 0, line);
  }
}

int column_changing_most(const SubsurfaceState& vss) {
  int most = 0;
  double largest = 0.0;
  for (int e = 1; e <= vss.COLUMN_PSI_CHANGE.upper(); ++e) {
    const double change = vss.COLUMN_PSI_CHANGE(e);
    // Only a positive change is taken, so all changes at or below 0 give 0. A non-finite change is
    // taken when nothing has been taken yet, or when it is +inf, but `largest` keeps its finite
    // value. Example: changes NaN, 0.1 pick element 1, then element 2, since 0.1 > 0.
    if (change > largest || (!std::isfinite(change) && most == 0)) {
      most = e;
      largest = std::isfinite(change) ? change : largest;
    }
  }
  return most;
}

}  // namespace quendal
