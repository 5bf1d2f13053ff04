/*
 * Turns the run's state into visualisation output, one call per output time. The first call only
 * sends part 1 of the run metadata and saves it to disk. The second call sends part 2 and
 * registers every static and dynamic item, then goes on like every later call. Each call asks the
 * plan which items are due, reads each due item's plan answers, checks them against the mesh and
 * collects and saves its values. Items that are per contaminant are held back while the
 * contaminants are due but not yet set up. They are recorded once the initial state is set. Mode
 * "end" closes the output.
 */
#include "output/visualisation/visualisation_driver.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "output/visualisation/item_collectors.h"
#include "output/visualisation/item_tables.h"
#include "output/visualisation/run_metadata.h"
#include "output/visualisation/value_accessors.h"
#include "output/visualisation/visualisation_library.h"
#include "services/calendar.h"
#include "services/error_reporting.h"
#include "services/units.h"

namespace quendal {

namespace {

// Passed as the index of every plan key that holds a single value rather than an array.
constexpr std::optional<int> NO_INDEX = std::nullopt;

// Registers each static item once, with the mesh's NX and NY. It then walks the dynamic table
// twice, passing the pass number each time. `last` is true only for the table's upper entry on
// pass 2, so the library learns when registration ends. Table bounds are inclusive (lower..upper).
void register_items(const FrameState& frame, VisualisationLibrary& library) {
  const Array1<VIS_ITEM_RECORD> statics = VIS_ITEM_TABLE("static");
  for (long n = statics.lower(); n <= statics.upper(); ++n) {
    const VIS_ITEM_RECORD& r = statics(n);
    library.REGISTER_STATIC_VISUALISATION_METADATA(r.ITEM_NAME, r.ITEM_BASIS, r.ITEM_UNITS,
                                                   r.ITEM_DESCRIPTION, frame.NX, frame.NY,
                                                   r.ITEM_EXTRA_DIMENSIONS, r.ITEM_PER_CELL);
  }
  const Array1<VIS_ITEM_RECORD> dynamics = VIS_ITEM_TABLE("dynamic");
  for (int pass = 1; pass <= 2; ++pass) {
    for (long n = dynamics.lower(); n <= dynamics.upper(); ++n) {
      const VIS_ITEM_RECORD& r = dynamics(n);
      const bool last = pass == 2 && n == dynamics.upper();
      library.REGISTER_DYNAMIC_VISUALISATION_METADATA(
          pass, last, r.ITEM_NAME, r.ITEM_BASIS, r.ITEM_UNITS, r.ITEM_DESCRIPTION,
          r.ITEM_EXTRA_DIMENSIONS, r.ITEM_PER_CELL, r.ITEM_PER_SIZE_GROUP,
          r.ITEM_PER_CONTAMINANT, r.ITEM_IMPLEMENTED);
    }
  }
}

// What the plan says of one due item.
struct PlanItem {
  // Inclusive index ranges of the plan: i and j are grid squares, k is layers.
  int ilow = 0, ihigh = 0, jlow = 0, jhigh = 0, klow = 0, khigh = 0;
  bool isgrid = false;
  // How many extra-dimension entries the item has; checked to lie in 0..4 and used as the length
  // of the span over VIS_EXTRA_ORDER.
  int ext = 0;
  // 64-bit counters that FOR_NEW_TIME may advance; they are written back to the plan after each
  // record.
  std::int64_t first = 0, latest = 0;
  int nsed = 0, ncon = 0;
  // Number of listed elements of a non-grid item; each one is read from "su".
  int sz = 0;
};

// A plan answer that cannot be used: the key, its value and the range it must lie in.
struct Refusal {
  std::string key;
  long value;
  long low, high;
};

// Both bounds are inclusive. For example, outside("ext", 5, 0, 4) gives {ext, 5, 0, 4}, while a
// value of 4 gives nullopt.
std::optional<Refusal> outside(std::string key, long value, long low, long high) {
  if (value >= low && value <= high) return std::nullopt;
  return Refusal{std::move(key), value, low, high};
}

// The first answer of the item that would take a read outside the mesh.
std::optional<Refusal> check_item(const VisualisationSources& s, const PlanItem& p,
                                  std::string_view name, const std::vector<int>& selection) {
  const FrameState& frame = s.frame;
  const VIS_ITEM_RECORD* record = find_vis_item(name);
  std::optional<Refusal> r;
  // Grid ranges are checked in order: ihigh must lie in ilow..NX, so ihigh < ilow is refused as
  // ihigh.
  if (p.isgrid) {
    if ((r = outside("ilow", p.ilow, 1, frame.NX))) return r;
    if ((r = outside("ihigh", p.ihigh, p.ilow, frame.NX))) return r;
    if ((r = outside("jlow", p.jlow, 1, frame.NY))) return r;
    if ((r = outside("jhigh", p.jhigh, p.jlow, frame.NY))) return r;
  }
  // An empty layer range visits no cell.
  if (record && record->ITEM_PER_CELL && p.khigh >= p.klow) {
    if ((r = outside("klow", p.klow, 1, s.subsurface.LL))) return r;
    if ((r = outside("khigh", p.khigh, 1, s.subsurface.LL))) return r;
  }
  // Checked for every item, because `ext` sizes the span taken from VIS_EXTRA_ORDER in
  // record_item.
  if ((r = outside("ext", p.ext, 0, 4))) return r;
  if (!p.isgrid) {
    // A negative size is refused against the range 0..NEL. Listed elements may be 0 (skipped when
    // collecting), and the reported key numbers from 1, e.g. su(1).
    if (p.sz < 0) return Refusal{"sz", p.sz, 0, frame.NEL};
    for (std::size_t k = 0; k < selection.size(); ++k) {
      if ((r = outside("su(" + std::to_string(k + 1) + ")", selection[k], 0, frame.NEL))) return r;
    }
  }
  // An item name that is not in the table skips the layer, size-group and contaminant checks.
  if (record && record->ITEM_PER_SIZE_GROUP) {
    if ((r = outside("nsed", p.nsed, 1, s.sediment.NSED))) return r;
  }
  if (record && record->ITEM_PER_CONTAMINANT) {
    if ((r = outside("ncon", p.ncon, 1, s.contaminant.NCON))) return r;
  }
  return std::nullopt;
}

void warn_once(VisualisationState& vis, RunIo& io, int item, std::string_view name,
               const Refusal& r) {
  // refused_items grows so that it can be indexed by the item number. Only the first refusal of
  // each item is reported, so an item refused at every output time warns just once.
  if (vis.refused_items.size() <= static_cast<std::size_t>(item)) {
    vis.refused_items.resize(static_cast<std::size_t>(item) + 1, 0);
  }
  if (vis.refused_items[static_cast<std::size_t>(item)]) return;
  vis.refused_items[static_cast<std::size_t>(item)] = 1;
  std::string message = "Visualisation item " + std::to_string(item) + " " +
                        std::string(trim_trailing_blanks(name)) + ": " + r.key + " = " +
                        std::to_string(r.value) + " not in " + std::to_string(r.low) + " to " +
                        std::to_string(r.high) + "; not recorded";
  // The message is cut to 132 characters.
  REPORT_ERROR(io, SEVERITY_WARNING, VIS_PLAN_REFUSED_WARNING, PRINT_UNIT, 0, 0,
               message.substr(0, 132));
}

// Records one due item; false when the plan's answers were refused.
bool record_item(int item, double time, const VisualisationSources& s, VisualisationState& vis,
                 RunIo& io) {
  VisualisationLibrary& library = *vis.VIS_LIBRARY;
  PlanItem p;
  vis.VIS_ITEM_NAME = library.GET_METADATA_C(item, "name");
  // Only the first two characters of the type are kept and passed on.
  vis.VIS_ITEM_TYPE = library.GET_METADATA_C(item, "typ").substr(0, 2);
  p.ilow = library.GET_METADATA_I(item, "ilow", NO_INDEX);
  p.ihigh = library.GET_METADATA_I(item, "ihigh", NO_INDEX);
  p.jlow = library.GET_METADATA_I(item, "jlow", NO_INDEX);
  p.jhigh = library.GET_METADATA_I(item, "jhigh", NO_INDEX);
  p.klow = library.GET_METADATA_I(item, "klow", NO_INDEX);
  p.khigh = library.GET_METADATA_I(item, "khigh", NO_INDEX);
  p.isgrid = library.GET_METADATA_L(item, "isgrid", NO_INDEX, NO_INDEX);
  p.ext = library.GET_METADATA_I(item, "ext", NO_INDEX);
  // The extra order is set only when ext > 0. "faces" takes VIS_FACE_ORDER and anything else gives
  // 1..4. With ext 0 the span is empty, so an order left over from an earlier item is never read.
  if (p.ext > 0) {
    vis.VIS_EXTRA_DIMENSION_NAME = library.GET_METADATA_C(item, "extra_dimensions").substr(0, 8);
    if (trim_trailing_blanks(vis.VIS_EXTRA_DIMENSION_NAME) == "faces") {
      std::copy(std::begin(VIS_FACE_ORDER), std::end(VIS_FACE_ORDER), vis.VIS_EXTRA_ORDER.begin());
    } else {
      vis.VIS_EXTRA_ORDER = {1, 2, 3, 4};
    }
  }
  p.first = library.GET_METADATA_I_FIRST(item, "first");
  p.latest = library.GET_METADATA_I_FIRST(item, "latest");
  p.nsed = library.GET_METADATA_I(item, "nsed", NO_INDEX);
  p.ncon = library.GET_METADATA_I(item, "ncon", NO_INDEX);
  // A list item's selection is read before its time record is opened, so that it can
  // be checked.
  vis.list_elements.clear();
  if (!p.isgrid) {
    p.sz = library.GET_METADATA_I(item, "sz", NO_INDEX);
    for (int k = 1; k <= p.sz; ++k) vis.list_elements.push_back(library.GET_METADATA_I(item, "su", k));
  }
  if (const auto refusal = check_item(s, p, vis.VIS_ITEM_NAME, vis.list_elements)) {
    warn_once(vis, io, item, vis.VIS_ITEM_NAME, *refusal);
    return false;
  }

  // The time record is opened before any value is saved. The first/latest that it may update are
  // stored back, so the item's next record continues from them.
  library.FOR_NEW_TIME(vis.VIS_ITEM_TYPE, time, p.ilow, p.ihigh, p.jlow, p.jhigh, p.klow,
                       p.khigh, p.ext, p.first, p.latest);
  library.SET_METADATA_I(item, "first", p.first);
  library.SET_METADATA_I(item, "latest", p.latest);

  vis.cells.clear();
  // One cell per layer klow..khigh; this stays empty when khigh < klow.
  for (int k = p.klow; k <= p.khigh; ++k) vis.cells.push_back(VIS_CELL_FROM_LAYER(s.subsurface, k));
  const std::span<const int> extra(vis.VIS_EXTRA_ORDER.data(), static_cast<std::size_t>(p.ext));
  auto collect = [&](int i, int j, int grid_row, int element) {
    VIS_COLLECT_ITEM(s, library, vis.VIS_ITEM_NAME, vis.VIS_ITEM_TYPE, i, j, grid_row, element,
                     p.klow, p.khigh, vis.cells, extra, p.latest, p.nsed, p.ncon,
                     vis.real_values, vis.int_values);
  };
  const int ny = s.frame.NY;
  if (p.isgrid) {
    for (int i = p.ilow; i <= p.ihigh; ++i) {
      for (int j = p.jlow; j <= p.jhigh; ++j) {
        if (!library.GET_METADATA_L(item, "on", i, j)) continue;
        // Plan rows count from the opposite side to grid rows, e.g. NY = 10 and j = 1 gives grid
        // row 10. Squares masked off by "on", and squares with element 0, are skipped.
        const int element = ELEMENT_AT_GRID(s.frame, i, ny - j + 1);
        if (element != 0) collect(i, j, ny - j + 1, element);
      }
    }
  } else {
    for (int k = 1; k <= p.sz; ++k) {
      const int element = vis.list_elements[static_cast<std::size_t>(k - 1)];
      // A list item passes its position k as i, and 1 as j and the grid row.
      if (element != 0) collect(k, 1, 1, element);
    }
  }
  return true;
}

// The contaminants are due at `time` but not set up: they start with the run (or by a
// hot start's time) and the next step sets them up, so what they hold now is their
// initial state, which that step gives before it moves anything.
bool contaminants_due_not_set_up(const FrameState& frame, const ContaminantState& contaminant,
                                 double time) {
  // False when contaminants are off or already set up. Otherwise true once the clock reaches the
  // contaminant start, measured from the run start.
  if (!frame.CONTAMINANT_ON || contaminant.initial_state_set) return false;
  return clock_reached(
      time, hours_in_whole_minutes(frame.CONTAMINANT_START_TIME - frame.RUN_START_TIME));
}

// A name not in the table counts as not per contaminant, so such an item is never deferred.
bool per_contaminant(std::string_view name) {
  const VIS_ITEM_RECORD* record = find_vis_item(name);
  return record && record->ITEM_PER_CONTAMINANT;
}

}  // namespace

VisualisationState::VisualisationState() = default;
VisualisationState::VisualisationState(VisualisationState&&) noexcept = default;
VisualisationState& VisualisationState::operator=(VisualisationState&&) noexcept = default;
VisualisationState::~VisualisationState() = default;

void VIS_DRIVER(double time, std::string_view mode, const FrameState& frame,
                const SurfaceState& surface, const SubsurfaceState& subsurface,
                const SedimentState& sediment, const ContaminantState& contaminant,
                const OutputState& output, VisualisationState& vis, RunIo& io) {
  // Without a library every call does nothing.
  if (!vis.VIS_LIBRARY) return;
  VisualisationLibrary& library = *vis.VIS_LIBRARY;
  const VisualisationSources s{frame, surface, subsurface, sediment, contaminant, output};
  // The first call does nothing but metadata part 1 and returns before asking about any item.
  if (vis.VIS_FIRST_CALL_PENDING) {
    vis.VIS_FIRST_CALL_PENDING = false;
    vis.VIS_SECOND_CALL_PENDING = true;
    VIS_SEND_RUN_METADATA(1, s, io.names, library);
    library.SAVE_VISUALISATION_DATA_TO_DISK(1, 0.0);
    return;
  }
  // The second call registers the items and then records in the same call.
  if (vis.VIS_SECOND_CALL_PENDING) {
    vis.VIS_SECOND_CALL_PENDING = false;
    VIS_SEND_RUN_METADATA(2, s, io.names, library);
    register_items(frame, library);
  }
  auto record_if_due = [&](int item, double at) {
    if (!library.TIME_TO_RECORD(item, at)) return;
    if (record_item(item, at, s, vis, io)) library.SAVE_VISUALISATION_DATA_TO_DISK(item, at);
  };
  // Deferred items are recorded before this call's items, each at the time it was last deferred,
  // and only if the plan says it is due then.
  if (contaminant.initial_state_set) {
    for (int item : vis.deferred_items) record_if_due(item, vis.deferred_time);
    vis.deferred_items.clear();
  }
  const bool contaminants_await_setup = contaminants_due_not_set_up(frame, contaminant, time);
  // Plan item 0 holds the item count; items are numbered 1..no_items.
  const int items = library.GET_METADATA_I(0, "no_items", NO_INDEX);
  for (int item = 1; item <= items; ++item) {
    if (contaminants_await_setup && per_contaminant(library.GET_METADATA_C(item, "name"))) {
      vis.deferred_items.push_back(item);
      vis.deferred_time = time;
      continue;
    }
    record_if_due(item, time);
  }
  // Trailing blanks are ignored, so "end   " also closes the output.
  if (trim_trailing_blanks(mode) == "end") VIS_CLOSE(vis);
}

// The flag makes closing happen at most once, whether it comes from VIS_DRIVER or from a direct
// call.
void VIS_CLOSE(VisualisationState& vis) {
  if (vis.VIS_OUTPUT_CLOSED || !vis.VIS_LIBRARY) return;
  vis.VIS_OUTPUT_CLOSED = true;
  vis.VIS_LIBRARY->VISUALISATION_TIDY_UP();
}

}  // namespace quendal
