// The contaminant state one step hands to the next, as a hot-start record carries it:
// the concentrations of the cells in use (the start of the next step), the exchange
// values columns and links leave each other (well and bank-exchange concentrations,
// surface and bank capacities), the stores of the column set-up that the restored
// water and sediment state do not give (lateral flows, net rain, base flow, well
// abstraction), and each link's bed area and what each of its bed layers sorbs.
// The rest the initialisation lays again, from the data file, the mesh, and the water
// and sediment state restored before it, by the expressions the steps use.
#pragma once

#include "include/model.h"

namespace quendal {

// The label that opens the contaminant state in a record. Its counts: NCON and NSED.
inline constexpr const char* CM_SAVED_STATE_LABEL = "CM_STATE=";

// The items a record of this mesh holds for `ncon` contaminants and `nsed` size groups,
// their values zero. Reads the mesh and the cells of `model` only.
SavedState CM_SAVED_LAYOUT(const Model& model, int ncon, int nsed);

// The state of the contaminants once initialised, as a record holds it.
SavedState CM_SAVE_STATE(const Model& model);

// The rounding a step leaves in a link's bed area (in units of CM_AREA_SCALE): the
// set-up's base area plus the net deposition, a bed scoured to nothing leaving the
// rounding of that sum. Beyond it a negative bed area is no state a step can leave.
inline constexpr double CM_SAVED_ROUNDING = 1e-9;

// Holds `saved` (laid out for this mesh with the NCON and NSED of its counts) to what a
// step leaves: every relative concentration (both regions of every cell in use, a link's
// three compartments, the water of each well and that exchanged with each bank) finite,
// at most the bound of a relative concentration (1e24, services/physical_bounds.h) and
// not below LOWEST_RELATIVE_CONCENTRATION times the largest magnitude of the same
// contaminant in the record (the rule of the run's own check, CM_CHECK_STATE); every
// link's bed area finite, not negative beyond CM_SAVED_ROUNDING and at most the bound of
// a bed's cross-section; every capacity not negative, the stored flows within the bound
// of a face flow, the well abstraction within the largest well rate over the element,
// every bed layer's sorption finite and not negative, and every other value finite. The first
// value that fails is the fault, with its element (the link for a bank or bed value) and
// cell.
SavedStateFault CM_CHECK_SAVED_STATE(const Model& model, const SavedState& saved);

// Right after the initialisation of a restarted run: replaces the initial state with
// model.contaminant.saved (filled from a record of this mesh, NCON and NSED) and empties
// `saved`.
void CM_RESTORE_STATE(Model& model);

}  // namespace quendal
