// The sediment state a hot-start record carries, held to what a step can leave: no
// negative depth, held volume or concentration, no fraction outside 0 to 1, each beyond
// the rounding a step leaves (1e-9), no negative erosion rate, and no held volume or
// erosion rate above its physical bound.
#include "sediment/sy_saved_state.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quendal {
namespace {

// One link (element 1) and two grid squares, two size groups, no junction.
SavedState record_state() {
  FrameState frame;
  frame.NLF = 1;
  frame.NEL = 3;
  SavedState s = SY_SAVED_LAYOUT(frame, 2);
  s.counts = {5, 2};
  s.given = true;
  return s;
}

std::vector<double>& item(SavedState& s, const std::string& label) {
  for (SavedItem& i : s.items) {
    if (i.label == label) return i.values;
  }
  throw std::logic_error("no item " + label);
}

TEST(SySavedState, ValuesNoStepLeavesAreNamedWithTheirElementGroupAndValue) {
  FrameState frame;
  frame.NLF = 1;
  frame.NEL = 3;
  struct Case {
    const char* label;
    std::size_t index;  // per element, size groups inner
    double value;
    int element;        // 0: accepted
    const char* what;
  } cases[] = {
      {"DLS=", 1, -0.2, 2, "loose sediment depth DLS = -0.2 m is negative"},
      {"FBETA=", 3, -0.5, 2, "fraction FBETA of size group 2 = -0.5 lies outside 0 to 1"},
      {"FBETA=", 4, 1.5, 3, "fraction FBETA of size group 1 = 1.5 lies outside 0 to 1"},
      {"FDEL=", 5, -0.01, 3, "suspended concentration FDEL of size group 2 = -0.01 m3/m3 is negative"},
      // The water depth is kept for the squares only: its first value is element 2's.
      {"SY_PREVIOUS_WATER_DEPTH=", 0, -0.1, 2, "water depth = -0.1 m is negative"},
      {"SY_HELD_SEDIMENT=", 0, -1.0, 1, "held sediment volume of size group 1 = -1 m3 is negative"},
      {"SY_ACTIVE_LAYER_DEPTH=", 0, -0.1, 1, "active bed layer depth = -0.1 m is negative"},
      {"SY_ACTIVE_LAYER_SEDIMENT=", 1, -1.0, 1,
       "sediment depth in the active bed layer of size group 2 = -1 m is negative"},
      {"SY_DEEP_LAYER_SEDIMENT=", 0, -1.0, 1,
       "sediment depth in the deep bed layer of size group 1 = -1 m is negative"},
      {"DLS=", 2, -2e-9, 3, "loose sediment depth DLS = -2e-09 m is negative"},
      // Beyond the physical bounds: more sediment than the Yellow River carries in a
      // year handed on within a step; a rate lowering the ground by 2 m a second.
      {"SY_HELD_SEDIMENT=", 5, 1e30, 3, "held sediment volume of size group 2 = 1e+30 m3 is above 1e+09 m3"},
      {"SY_GROUND_EROSION_RATE=", 1, 2.0, 3, "ground erosion rate = 2 m/s is above 1 m/s"},
      // Detachment is a sum of terms none below zero: no rounding below zero either.
      {"SY_GROUND_EROSION_RATE=", 0, -1e-20, 2, "ground erosion rate = -1e-20 m/s is negative"},
      // The rounding a step leaves, as the examples' records hold it, passes.
      {"FBETA=", 0, -1e-16, 0, ""},
      {"FBETA=", 0, 1.0 + 1e-12, 0, ""},
      {"SY_DEEP_LAYER_SEDIMENT=", 0, -1e-17, 0, ""},
      // A bed scoured below where it started, and erosion, are no faults.
      {"SY_NET_DEPOSITION_AREA=", 0, -0.4, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.value));
    SavedState s = record_state();
    item(s, c.label).at(c.index) = c.value;
    const SavedStateFault fault = SY_CHECK_SAVED_STATE(frame, s);
    if (c.element == 0) {
      EXPECT_EQ(fault.label, "") << fault.what;
      continue;
    }
    EXPECT_EQ(fault.label, c.label);
    EXPECT_EQ(fault.element, c.element);
    EXPECT_EQ(fault.what, c.what);
  }
}

// The first value of the record that fails is the one named; a record without sediment
// state has nothing to check.
TEST(SySavedState, TheFirstFailingValueIsNamed) {
  FrameState frame;
  frame.NLF = 1;
  frame.NEL = 3;
  SavedState s = record_state();
  item(s, "SY_DEEP_LAYER_SEDIMENT=").at(0) = -1.0;
  item(s, "FBETA=").at(2) = 2.0;
  EXPECT_EQ(SY_CHECK_SAVED_STATE(frame, s).label, "FBETA=");
  s.given = false;
  EXPECT_EQ(SY_CHECK_SAVED_STATE(frame, s).label, "");
}

}  // namespace
}  // namespace quendal
