#include "contaminant/cm_saved_state.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "contaminant/cm_state_check.h"
#include "services/physical_bounds.h"
#include "services/saved_state_io.h"
#include "services/state_limits.h"

namespace quendal {

namespace {

// The carried items in record order. Concentrations go contaminant by contaminant,
// element by element, cell by cell: a column's cells from its bottom cell to LL, a
// link's three compartments. Stores go element by element with cells (and faces, and
// size groups) inner.
template <class State, class Io>
void carried_items(const FrameState& frame, const SubsurfaceState& vss, int ncon, State& cm,
                   Io& io) {
  const int nel = frame.NEL, nlf = frame.NLF, LL = vss.LL;
  const auto bottom = [&](int e) { return vss.LAYER_BOTTOM_CELL(e, 1); };
  const auto per_column = [&](const char* label, auto& a) {
    io.item(label);
    for (int e = nlf + 1; e <= nel; ++e) io(a, e);
  };
  const auto per_link = [&](const char* label, auto& a) {
    io.item(label);
    for (int l = 1; l <= nlf; ++l) io(a, l);
  };
  const auto per_column_and_contaminant = [&](const char* label, auto& a) {
    io.item(label);
    for (int k = 1; k <= ncon; ++k) {
      for (int e = nlf + 1; e <= nel; ++e) io(a, e, k);
    }
  };
  const auto per_link_and_contaminant = [&](const char* label, auto& a) {
    io.item(label);
    for (int k = 1; k <= ncon; ++k) {
      for (int l = 1; l <= nlf; ++l) io(a, l, k);
    }
  };

  io.item("CM_REL_CONC_DYNAMIC=");
  for (int k = 1; k <= ncon; ++k) {
    for (int e = nlf + 1; e <= nel; ++e) {
      for (int c = bottom(e); c <= LL; ++c) io(cm.CM_REL_CONC_DYNAMIC, c, e, k);
    }
    for (int l = 1; l <= nlf; ++l) {
      for (int c = LL - 2; c <= LL; ++c) io(cm.CM_REL_CONC_DYNAMIC, c, l, k);
    }
  }
  io.item("CM_REL_CONC_DEAD_SPACE=");
  for (int k = 1; k <= ncon; ++k) {
    for (int e = nlf + 1; e <= nel; ++e) {
      for (int c = bottom(e); c <= LL; ++c) io(cm.CM_REL_CONC_DEAD_SPACE, c, e, k);
    }
  }
  per_column_and_contaminant("CM_WELL_REL_CONC=", cm.CM_WELL_REL_CONC);
  io.item("CM_BANK_EXCHANGE_CONC=");
  for (int k = 1; k <= ncon; ++k) {
    for (int l = 1; l <= nlf; ++l) {
      for (int s = 1; s <= 2; ++s) io(cm.CM_BANK_EXCHANGE_CONC, l, s, k);
    }
  }
  per_column_and_contaminant("CM_SURFACE_CAPACITY=", cm.CM_SURFACE_CAPACITY);
  per_column_and_contaminant("CM_SURFACE_CAPACITY_SLOPE=", cm.CM_SURFACE_CAPACITY_SLOPE);
  per_column_and_contaminant("CM_SURFACE_CAPACITY_RATE=", cm.CM_SURFACE_CAPACITY_RATE);
  per_link_and_contaminant("CM_LINK_SURFACE_CAPACITY=", cm.CM_LINK_SURFACE_CAPACITY);
  per_link_and_contaminant("CM_LINK_SURFACE_CAPACITY_SLOPE=", cm.CM_LINK_SURFACE_CAPACITY_SLOPE);
  per_link_and_contaminant("CM_LINK_SURFACE_CAPACITY_RATE=", cm.CM_LINK_SURFACE_CAPACITY_RATE);
  // The bank cells above each link's bed, the only ones the link transport reads.
  const auto bank_cells = [&](const char* label, auto& a) {
    io.item(label);
    for (int k = 1; k <= ncon; ++k) {
      for (int l = 1; l <= nlf; ++l) {
        for (int s = 1; s <= 2; ++s) {
          for (int c = vss.LINK_BED_CELL(l, s) + 1; c <= LL; ++c) io(a[k], c, s, l);
        }
      }
    }
  };
  bank_cells("CM_BANK_CAPACITY_DYNAMIC=", cm.CM_BANK_CAPACITY_DYNAMIC);
  bank_cells("CM_BANK_CAPACITY_DEAD_SPACE=", cm.CM_BANK_CAPACITY_DEAD_SPACE);

  // The column set-up's stores of the step before. Not carried: its vertical flows and
  // the sink of the dynamic region, which the transport weighs with CM_OLD_FLOW_WEIGHT,
  // 0 (it takes the flow through the base from its own store); and what the
  // initialisation lays by the set-up's own expressions from the water and sediment
  // state restored before it: the moisture contents, the surface water depths and face
  // flows, the loose sediment depths, the erosion rates, and the sediment make-up of the
  // step before.
  io.item("CM_STORED_FACE_FLUX=");
  for (int e = nlf + 1; e <= nel; ++e) {
    for (int c = bottom(e); c <= LL; ++c) {
      for (int f = 1; f <= 4; ++f) io(cm.CM_STORED_FACE_FLUX, f, c, e);
    }
  }
  per_column("CM_STORED_TOP_INPUT=", cm.CM_STORED_TOP_INPUT);
  per_column("CM_STORED_BASE_FLOW=", cm.CM_STORED_BASE_FLOW);
  per_column("CM_WELL_ABSTRACTION_OLD=", cm.CM_WELL_ABSTRACTION_OLD);
  // The links' stores: the bed area with its deposits and what each bed layer's sediment
  // sorbs. Their water areas and bed moisture the initialisation lays from the channel
  // areas and the bank cells' moisture, as the link set-up does.
  per_link("CM_LINK_BED_AREA=", cm.CM_LINK_BED_AREA);
  per_link_and_contaminant("CM_LINK_SURFACE_SORBED=", cm.CM_LINK_SURFACE_SORBED);
  per_link_and_contaminant("CM_LINK_DEEP_SORBED=", cm.CM_LINK_DEEP_SORBED);
}

// What the values of the items other than the concentrations and the bed area may be:
// at least `low` and at most `high`, each beyond `rounding` (times the bound's size for
// a bound scaled by the element's area); `what` names them in a refusal, and `element`
// and `cell` say which index of the walk gives the element (or link) and the cell (-1:
// none). A capacity is the water's share plus what sorption holds, never negative; its
// slope and rate are any finite number a step leaves; the stored flows (m3/s) within
// the bound of a face flow; the abstraction of the previous step (m/s over the element)
// no more than the largest well rate. An item added to the carried items adds its row
// here (the bed layers' sorption is held on its own, below).
struct SavedRule {
  const char* label;
  const char* what;
  const char* unit;
  double low, high, rounding;
  int element, cell;
  bool per_area;  // low and high are m3/s, the value m/s over the element's area
};
constexpr double CAPACITY_ROUNDING = 1e-9;
const double LARGEST_FLOW = bound_of(Quantity::FACE_FLOW).upper;
const double LARGEST_WELL = bound_of(Quantity::WELL_RATE).upper;
const SavedRule SAVED_RULES[] = {
    {"CM_SURFACE_CAPACITY=", "capacity of the surface water", "", 0.0, INFINITY,
     CAPACITY_ROUNDING, 0, -1, false},
    {"CM_SURFACE_CAPACITY_SLOPE=", "slope of the surface water's capacity", "", -INFINITY,
     INFINITY, 0.0, 0, -1, false},
    {"CM_SURFACE_CAPACITY_RATE=", "rate of the surface water's capacity", " 1/s", -INFINITY,
     INFINITY, 0.0, 0, -1, false},
    {"CM_LINK_SURFACE_CAPACITY=", "capacity of the channel water", "", 0.0, INFINITY,
     CAPACITY_ROUNDING, 0, -1, false},
    {"CM_LINK_SURFACE_CAPACITY_SLOPE=", "slope of the channel water's capacity", "", -INFINITY,
     INFINITY, 0.0, 0, -1, false},
    {"CM_LINK_SURFACE_CAPACITY_RATE=", "rate of the channel water's capacity", " 1/s",
     -INFINITY, INFINITY, 0.0, 0, -1, false},
    {"CM_BANK_CAPACITY_DYNAMIC=", "capacity of a bank cell's dynamic region", "", 0.0, INFINITY,
     CAPACITY_ROUNDING, 2, 0, false},
    {"CM_BANK_CAPACITY_DEAD_SPACE=", "capacity of a bank cell's dead space", "", 0.0, INFINITY,
     CAPACITY_ROUNDING, 2, 0, false},
    {"CM_STORED_FACE_FLUX=", "face flow of the last step", " m3/s", -LARGEST_FLOW, LARGEST_FLOW,
     0.0, 2, 1, false},
    {"CM_STORED_TOP_INPUT=", "flow into the column's top of the last step", " m3/s",
     -LARGEST_FLOW, LARGEST_FLOW, 0.0, 0, -1, false},
    {"CM_STORED_BASE_FLOW=", "flow through the column's base of the last step", " m3/s",
     -LARGEST_FLOW, LARGEST_FLOW, 0.0, 0, -1, false},
    {"CM_WELL_ABSTRACTION_OLD=", "well abstraction of the last step", " m3/s", -LARGEST_WELL,
     LARGEST_WELL, 1e-9, 0, -1, true},
};

// Walks a record's items as the carried items lay them out and holds the relative
// concentrations (both regions of the cells, the well's water), the ratio of each bank's
// exchange and the links' bed areas to what a step leaves. A first walk finds each
// contaminant's largest magnitude among its concentrations within their bound, against
// which the second walk tells rounding from a negative concentration, as the run's own
// check does at the end of every step; the first value that fails is kept.
class SavedConcentrationChecker {
 public:
  SavedConcentrationChecker(const SavedState& saved, const FrameState& frame, int LL)
      : saved_(saved), frame_(frame), nlf_(frame.NLF), LL_(LL) {}
  void item(const char* label) {
    ++item_;
    value_ = 0;
    label_ = label;
    rule_ = nullptr;
    for (const SavedRule& r : SAVED_RULES) {
      if (label_ == r.label) rule_ = &r;
    }
  }
  template <class Array, class... Index>
  void operator()(const Array&, Index... i) {
    const std::array<int, 3> index{i...};  // the indices the walk gives, then zeros
    const double x = saved_.items.at(item_).values.at(value_++);
    const std::string_view label = label_;
    if (label == "CM_REL_CONC_DYNAMIC=" || label == "CM_REL_CONC_DEAD_SPACE=") {
      // (cell, element, contaminant)
      const bool link = index[1] <= nlf_;
      const char* where = label == "CM_REL_CONC_DEAD_SPACE=" ? "dead space"
                          : link ? CM_LINK_COMPARTMENT(index[0], LL_)
                                 : "dynamic region";
      concentration(x, index[2], index[1], index[0], where);
    } else if (label == "CM_WELL_REL_CONC=") {  // (element, contaminant)
      concentration(x, index[1], index[0], 0, "water its well takes");
    } else if (label == "CM_BANK_EXCHANGE_CONC=") {  // (link, bank side, contaminant)
      // The net contaminant over the net water of a bank's cells: where some cells take
      // water from the link and others give it, the ratio of two sums of either sign can
      // be negative or large, and the link takes the exchange as the net water times it.
      // A step leaves any finite value, so a restart asks no more.
      if (checking_ && fault.label.empty() && !std::isfinite(x)) {
        fault = SavedStateFault{label_,
                                "ratio of the contaminant " + std::to_string(index[2]) +
                                    " to the water exchanged with its bank of side " +
                                    std::to_string(index[1]) + " = " + value_text(x) +
                                    " is not a number",
                                index[0], 0};
      }
    } else if (label == "CM_LINK_BED_AREA=") {  // (link), in units of CM_AREA_SCALE
      bed_area(x, index[0]);
    } else if (label == "CM_LINK_SURFACE_SORBED=" || label == "CM_LINK_DEEP_SORBED=") {
      bed_sorption(x, index[1], index[0]);  // (link, contaminant)
    } else if (rule_ != nullptr && checking_ && fault.label.empty()) {
      ruled(x, index);
    }
  }
  // The second walk, against the largest magnitudes the first found.
  void start_checking() {
    checking_ = true;
    item_ = static_cast<std::size_t>(-1);
  }
  SavedStateFault fault;

 private:
  void concentration(double x, int k, int element, int cell, const char* where) {
    const double highest = bound_of(Quantity::CONCENTRATION).upper;
    double& largest = largest_[static_cast<std::size_t>(k)];
    if (!checking_) {
      if (std::fabs(x) <= highest) largest = std::fmax(largest, std::fabs(x));
      return;
    }
    if (!fault.label.empty()) return;
    std::string what = "relative concentration of contaminant " + std::to_string(k) + " in the " +
                       where + " = " + value_text(x);
    if (!std::isfinite(x)) {
      what += " is not a number";
    } else if (x > highest) {
      what += " is above " + value_text(highest) + ", the highest a relative concentration can be";
    } else if (x < LOWEST_RELATIVE_CONCENTRATION * largest) {
      what += " is below " + value_text(LOWEST_RELATIVE_CONCENTRATION) +
              " times the largest of the contaminant in the record, " + value_text(largest) +
              ": a concentration cannot be negative";
    } else {
      return;
    }
    fault = SavedStateFault{label_, what, element, cell};
  }
  void ruled(double x, const std::array<int, 3>& index) {
    const SavedRule& r = *rule_;
    const int element = index[static_cast<std::size_t>(r.element)];
    const int cell = r.cell < 0 ? 0 : index[static_cast<std::size_t>(r.cell)];
    const double scale = r.per_area ? 1.0 / frame_.AREA(element) : 1.0;
    const double low = r.low * scale, high = r.high * scale;
    const double margin = r.per_area ? r.rounding * high : r.rounding;
    if (x >= low - margin && x <= high + margin) return;
    std::string what = std::string(r.what) + " = " + value_text(x) + (r.per_area ? " m/s" : r.unit);
    if (!std::isfinite(x)) {
      what += " is not a number";
    } else if (*r.unit == '\0' && r.low == 0.0 && r.high == 1.0) {  // a share
      what += " lies outside 0 to 1";
    } else if (x < low) {
      what += r.low == 0.0 ? std::string(" is negative")
                           : " is below " + value_text(low) + (r.per_area ? " m/s" : r.unit);
    } else {
      what += " is above " + value_text(high) + (r.per_area ? " m/s" : r.unit);
    }
    if (r.per_area) {
      what += " (" + value_text(r.high) + r.unit + " over the element's " +
              value_text(frame_.AREA(element)) + " m2)";
    }
    fault = SavedStateFault{label_, what, element, cell};
  }
  void bed_area(double x, int link) {
    if (!checking_ || !fault.label.empty()) return;
    // The bed area is the set-up's base area plus the net deposition: a bed scoured to
    // nothing leaves the rounding of that sum.
    const double area = x * ContaminantState().CM_AREA_SCALE;
    const PhysicalBound& b = bound_of(Quantity::BED_AREA);
    std::string what = "bed area = " + value_text(x) + " (in units of " +
                       value_text(ContaminantState().CM_AREA_SCALE) + " m2: " + value_text(area) +
                       " m2)";
    if (!std::isfinite(x)) {
      what += " is not a number";
    } else if (area > b.upper) {
      what += " is above " + value_text(b.upper) + " m2, the largest " + b.name;
    } else if (x < -CM_SAVED_ROUNDING) {
      what += " is negative";
    } else {
      return;
    }
    fault = SavedStateFault{label_, what, link};
  }
  // What a bed layer's sediment sorbs: its sediment's share of the layer times the
  // sediment's sorption coefficients, neither of them negative. A layer holds no more
  // grains than its volume, so its coefficient stays below the strongest sorption; the
  // contaminant's account of the grains may run a little ahead of the sediment's, and
  // the bound leaves it ten times that.
  void bed_sorption(double x, int k, int link) {
    if (!checking_ || !fault.label.empty()) return;
    std::string what = "sorption coefficient of contaminant " + std::to_string(k) + " in the " +
                       (label_ == "CM_LINK_SURFACE_SORBED=" ? "stream-bed surface layer"
                                                            : "stream-bed deep layer") +
                       " = " + value_text(x);
    if (!std::isfinite(x)) {
      what += " is not a number";
    } else if (x < 0.0) {
      what += " is negative";
    } else if (x > LARGEST_BED_SORPTION) {
      what += " is above " + value_text(LARGEST_BED_SORPTION) + ", ten times the strongest sorption";
    } else {
      return;
    }
    fault = SavedStateFault{label_, what, link};
  }
  const double LARGEST_BED_SORPTION = 10.0 * bound_of(Quantity::SORPTION_COEFFICIENT).upper;
  const SavedState& saved_;
  const FrameState& frame_;
  const int nlf_, LL_;
  const SavedRule* rule_ = nullptr;
  std::size_t item_ = static_cast<std::size_t>(-1);
  std::size_t value_ = 0;
  std::string label_;
  bool checking_ = false;
  std::array<double, CM_MAX_CONTAMINANTS + 1> largest_{};
};

}  // namespace

SavedStateFault CM_CHECK_SAVED_STATE(const Model& model, const SavedState& saved) {
  if (!saved.given || saved.counts.size() != 2) return {};
  const ContaminantState none;
  SavedConcentrationChecker checker(saved, model.frame, model.subsurface.LL);
  const int ncon = static_cast<int>(saved.counts[0]);
  carried_items(model.frame, model.subsurface, ncon, none, checker);
  checker.start_checking();
  carried_items(model.frame, model.subsurface, ncon, none, checker);
  return checker.fault;
}

SavedState CM_SAVED_LAYOUT(const Model& model, int ncon, int nsed) {
  const ContaminantState none;
  SavedLayout layout;
  carried_items(model.frame, model.subsurface, ncon, none, layout);
  layout.state.counts = {ncon, nsed};
  return layout.state;
}

SavedState CM_SAVE_STATE(const Model& model) {
  const ContaminantState& cm = model.contaminant;
  SavedWriter writer;
  carried_items(model.frame, model.subsurface, cm.NCON, cm, writer);
  writer.state.counts = {cm.NCON, model.sediment.NSED};
  return writer.state;
}

void CM_RESTORE_STATE(Model& model) {
  const FrameState& frame = model.frame;
  const SubsurfaceState& vss = model.subsurface;
  ContaminantState& cm = model.contaminant;
  SavedState& saved = cm.saved;
  const int nsed = model.sediment.NSED, LL = vss.LL;
  if (saved.counts.size() != 2 || saved.counts[0] != cm.NCON || saved.counts[1] != nsed) {
    throw std::logic_error("saved contaminant state of other counts");
  }
  // The old flows that are not carried must weigh nothing (see carried_items).
  if (cm.CM_OLD_FLOW_WEIGHT != 0.0) throw std::logic_error("old contaminant flows weighed but not saved");
  SavedReader reader(saved);
  carried_items(frame, vss, cm.NCON, cm, reader);
  reader.finish();
  saved = SavedState();

  // A record is written after the step's end-of-step copy, so the concentrations it
  // holds are also where the next step starts.
  for (int k = 1; k <= cm.NCON; ++k) {
    for (int e = frame.NLF + 1; e <= frame.NEL; ++e) {
      for (int c = vss.LAYER_BOTTOM_CELL(e, 1); c <= LL; ++c) {
        cm.CM_REL_CONC_DYNAMIC_OLD(c, e, k) = cm.CM_REL_CONC_DYNAMIC(c, e, k);
        cm.CM_REL_CONC_DEAD_SPACE_OLD(c, e, k) = cm.CM_REL_CONC_DEAD_SPACE(c, e, k);
      }
    }
    for (int l = 1; l <= frame.NLF; ++l) {
      for (int c = LL - 2; c <= LL; ++c) cm.CM_REL_CONC_DYNAMIC_OLD(c, l, k) = cm.CM_REL_CONC_DYNAMIC(c, l, k);
    }
  }
}

}  // namespace quendal
