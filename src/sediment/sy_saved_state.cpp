#include "sediment/sy_saved_state.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/physical_bounds.h"
#include "services/saved_state_io.h"

namespace quendal {

namespace {

// The carried items in record order: per element (size groups inner), then per link.
template <class State, class Io>
void carried_items(const FrameState& frame, int nsed, State& s, Io& io) {
  const int nel = frame.NEL, nlf = frame.NLF;
  const auto per_element = [&](const char* label, auto& a) {
    io.item(label);
    for (int e = 1; e <= nel; ++e) io(a, e);
  };
  const auto per_element_and_group = [&](const char* label, auto& a, int first, int last) {
    io.item(label);
    for (int e = first; e <= last; ++e) {
      for (int g = 1; g <= nsed; ++g) io(a, e, g);
    }
  };
  per_element("DLS=", s.DLS);
  per_element_and_group("FBETA=", s.FBETA, 1, nel);
  per_element_and_group("FDEL=", s.FDEL, 1, nel);
  // With FDEL, the water each column held at the end of the last sub-step carries the
  // suspended sediment into the next one. (A link's, its wetted area, the set-up lays
  // from the channel areas of the restored levels.)
  io.item("SY_PREVIOUS_WATER_DEPTH=");
  for (int e = nlf + 1; e <= nel; ++e) io(s.SY_PREVIOUS_WATER_DEPTH, e);
  per_element_and_group("SY_HELD_SEDIMENT=", s.SY_HELD_SEDIMENT, 1, nel);
  // The rate of the last step, which the contaminants' next step takes as its start.
  io.item("SY_GROUND_EROSION_RATE=");
  for (int e = nlf + 1; e <= nel; ++e) io(s.SY_GROUND_EROSION_RATE, e);
  io.item("SY_ACTIVE_LAYER_DEPTH=");
  for (int l = 1; l <= nlf; ++l) io(s.SY_ACTIVE_LAYER_DEPTH, l);
  per_element_and_group("SY_ACTIVE_LAYER_SEDIMENT=", s.SY_ACTIVE_LAYER_SEDIMENT, 1, nlf);
  per_element_and_group("SY_DEEP_LAYER_SEDIMENT=", s.SY_DEEP_LAYER_SEDIMENT, 1, nlf);
  io.item("SY_NET_DEPOSITION_AREA=");
  for (int l = 1; l <= nlf; ++l) io(s.SY_NET_DEPOSITION_AREA, l);
  // A junction that nothing discharged into keeps the shares it had.
  io.item("SY_JUNCTION_SHARE=");
  for (int j = 1; j <= frame.junction_entry_count; ++j) {
    for (int k = 1; k <= 3; ++k) io(s.SY_JUNCTION_SHARE, j, k);
  }
}

// What the values of an item may be: at least `low` and at most `high`, each beyond
// `rounding`; `what` names them in a refusal. A depth, volume or share that a step
// leaves from sums of its parts may hold their rounding (the examples' records hold
// values to -1e-16, fractions a hair above 1); the erosion rate, a sum of terms none
// below zero, holds none. An item added to the carried items adds its row here.
struct SavedRule {
  const char* label;
  const char* what;
  const char* unit;
  double low, high, rounding;
};
// No sediment lies deeper than the deepest borehole below the ground or a bed; no water
// the sediment step carries over stands deeper than the surface water of a record.
const double DEEPEST = bound_of(Quantity::DEPTH).upper;
// A link's net deposition since the start is the cross-section its bed gained (lost when
// negative): neither more than the largest bed section.
const double LARGEST_BED = bound_of(Quantity::BED_AREA).upper;
const SavedRule SAVED_RULES[] = {
    {"DLS=", "loose sediment depth DLS", " m", 0.0, DEEPEST, SY_SAVED_ROUNDING},
    {"FBETA=", "fraction FBETA", "", 0.0, 1.0, SY_SAVED_ROUNDING},
    // A volume of grains in a volume of water and grains.
    {"FDEL=", "suspended concentration FDEL", " m3/m3", 0.0, 1.0, SY_SAVED_ROUNDING},
    {"SY_PREVIOUS_WATER_DEPTH=", "water depth", " m", 0.0, HOTSTART_MAX_SURFACE_DEPTH,
     SY_SAVED_ROUNDING},
    {"SY_HELD_SEDIMENT=", "held sediment volume", " m3", 0.0,
     bound_of(Quantity::HELD_SEDIMENT).upper, SY_SAVED_ROUNDING},
    {"SY_GROUND_EROSION_RATE=", "ground erosion rate", " m/s", 0.0,
     bound_of(Quantity::GROUND_EROSION_RATE).upper, 0.0},
    {"SY_ACTIVE_LAYER_DEPTH=", "active bed layer depth", " m", 0.0, DEEPEST, SY_SAVED_ROUNDING},
    {"SY_ACTIVE_LAYER_SEDIMENT=", "sediment depth in the active bed layer", " m", 0.0, DEEPEST,
     SY_SAVED_ROUNDING},
    {"SY_DEEP_LAYER_SEDIMENT=", "sediment depth in the deep bed layer", " m", 0.0, DEEPEST,
     SY_SAVED_ROUNDING},
    {"SY_NET_DEPOSITION_AREA=", "net deposition area", " m2", -LARGEST_BED, LARGEST_BED, 0.0},
    // The share of a junction's outflow that enters each link.
    {"SY_JUNCTION_SHARE=", "junction share", "", 0.0, 1.0, SY_SAVED_ROUNDING},
};

// Walks a record's items as the carried items lay them out, holding each value to its
// item's rule; the first that fails is kept.
class SavedChecker {
 public:
  explicit SavedChecker(const SavedState& saved) : saved_(saved) {}
  void item(const char* label) {
    ++item_;
    value_ = 0;
    rule_ = nullptr;
    for (const SavedRule& r : SAVED_RULES) {
      if (std::string_view(label) == r.label) rule_ = &r;
    }
  }
  template <class Array>
  void operator()(const Array&, int element) {
    check(element, 0);
  }
  template <class Array>
  void operator()(const Array&, int element, int group) {
    check(element, group);
  }
  SavedStateFault fault;

 private:
  void check(int element, int group) {
    const double x = saved_.items.at(item_).values.at(value_++);
    if (rule_ == nullptr || !fault.label.empty()) return;
    const SavedRule& r = *rule_;
    if (x >= r.low - r.rounding && x <= r.high + r.rounding) return;
    std::string what = r.what;
    // The junction shares go by junction entry and the entry's links 1 to 3; the other
    // items by element (or link) and size group.
    const bool junction = std::string_view(r.label) == "SY_JUNCTION_SHARE=";
    if (junction) {
      what += " of junction entry " + std::to_string(element) + ", its link " + std::to_string(group);
    } else if (group > 0) {
      what += " of size group " + std::to_string(group);
    }
    what += " = " + value_text(x) + r.unit;
    if (!std::isfinite(x)) {
      what += " is not a number";
    } else if (*r.unit == '\0' && r.low == 0.0 && r.high == 1.0) {  // a share
      what += " lies outside 0 to 1";
    } else if (x < r.low) {
      what += r.low == 0.0 ? std::string(" is negative") : " is below " + value_text(r.low) + r.unit;
    } else {
      what += " is above " + value_text(r.high) + r.unit;
    }
    fault = SavedStateFault{r.label, what, junction ? 0 : element};
  }
  const SavedState& saved_;
  std::size_t item_ = static_cast<std::size_t>(-1);
  std::size_t value_ = 0;
  const SavedRule* rule_ = nullptr;
};

}  // namespace

SavedStateFault SY_CHECK_SAVED_STATE(const FrameState& frame, const SavedState& saved) {
  if (!saved.given || saved.counts.size() != 2) return {};
  const SedimentState none;
  SavedChecker checker(saved);
  carried_items(frame, static_cast<int>(saved.counts[1]), none, checker);
  return checker.fault;
}

SavedState SY_SAVED_LAYOUT(const FrameState& frame, int nsed) {
  const SedimentState none;
  SavedLayout layout;
  carried_items(frame, nsed, none, layout);
  layout.state.counts = {0, nsed};
  return layout.state;
}

SavedState SY_SAVE_STATE(const FrameState& frame, const SedimentState& sediment) {
  SavedWriter writer;
  carried_items(frame, sediment.NSED, sediment, writer);
  writer.state.counts = {sediment.SY_CALL_COUNT, sediment.NSED};
  return writer.state;
}

void SY_RESTORE_STATE(const FrameState& frame, SedimentState& sediment) {
  SavedState& saved = sediment.saved;
  if (saved.counts.size() != 2 || saved.counts[1] != sediment.NSED) {
    throw std::logic_error("saved sediment state of another number of size groups");
  }
  SavedReader reader(saved);
  carried_items(frame, sediment.NSED, sediment, reader);
  reader.finish();
  sediment.SY_CALL_COUNT = static_cast<int>(saved.counts[0]);
  saved = SavedState();
}

}  // namespace quendal
