// The sediment state one step hands to the next, as a hot-start record carries it: the
// loose sediment, its composition and suspended concentrations, the water each column
// held at the end of the last sub-step, the volumes held for a later visit, the
// links' bed layers and net deposition, the junction shares, the ground erosion rate of
// the last step (the contaminants start their next step from it), and the call count
// that times the interface checks. Everything else the step reads it either computes
// afresh or takes from the data file and the restored water state, from which the
// set-up call lays it again.
#pragma once

#include <string>

#include "include/frame_state.h"
#include "include/saved_state.h"
#include "include/sediment_state.h"

namespace quendal {

// The label that opens the sediment state in a record. Its counts: SY_CALL_COUNT and NSED.
inline constexpr const char* SY_SAVED_STATE_LABEL = "SY_STATE=";

// The items a record of `frame`'s mesh holds with `nsed` size groups, their values zero.
SavedState SY_SAVED_LAYOUT(const FrameState& frame, int nsed);

// The state of `sediment` after its set-up call, as a record holds it.
SavedState SY_SAVE_STATE(const FrameState& frame, const SedimentState& sediment);

// The rounding a step leaves in the state it hands on: a fraction a hair below 0 or
// above 1, a store emptied to -1e-17 m (the examples' records hold values to -1e-16).
// Beyond it, a value of a record's sediment state is no state a step can leave. It is
// the floor the run's own state check holds a suspended concentration to.
inline constexpr double SY_SAVED_ROUNDING = 1e-9;

// Holds `saved` (laid out for `frame` with the NSED of its counts) to what a step leaves:
// no depth (DLS, the water depth of the last sub-step, the bed's active layer and the
// depth of each size group in the active and deep layers) below zero or deeper than the
// deepest borehole (the water no deeper than a record's surface water), no held sediment
// volume below zero, every suspended concentration FDEL (m3/m3), fraction FBETA and
// junction share within 0 to 1, each beyond SY_SAVED_ROUNDING; no ground erosion rate
// below zero; no held volume or erosion rate above its physical bound
// (services/physical_bounds.h); no net deposition area beyond the largest bed section
// either way; every value finite. The first value that fails is the fault (its element a
// link's number for the bed items, none for a junction share).
SavedStateFault SY_CHECK_SAVED_STATE(const FrameState& frame, const SavedState& saved);

// Right after the set-up call of a restarted run: replaces the state it laid with
// sediment.saved (filled from a record of this mesh and NSED), continues the call count
// from the saved one, and empties `saved`.
void SY_RESTORE_STATE(const FrameState& frame, SedimentState& sediment);

}  // namespace quendal
