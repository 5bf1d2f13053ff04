/*
 * Fills LAYER_FACE_CONNECTION(element, layer, face) with the layers of the neighbouring column
 * that each layer connects to, packed as lowest*21+highest, 0 meaning none.
 * VSS_SET_UP_AQUIFER_CONNECTIONS first reports IAQCON entries that pair no two matched columns,
 * then hands each neighbouring pair once to a Matcher. For each pair the Matcher clears its two
 * range tables and fills them from the IAQCON entries naming the pair, reporting out-of-range or
 * contradicting entries as error 1038 and counting them in VSS_ERROR_COUNT. It then walks both
 * columns down from their top aquifer layers, writing the given groups and pairing the remaining
 * layers by soil type.
 */
#include "subsurface/aquifer_connections.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "include/dimensions.h"
#include "services/error_reporting.h"
#include "services/formatted_writer.h"
#include "services/records.h"
#include "services/units.h"

namespace quendal {
namespace {

// The connection of one layer to the layers of a neighbour: not given, given as none,
// or a range of the neighbour's layers.
struct Range {
  int lowest = -1;  // -1 unset, 0 none, else the first layer
  int highest = 0;
  int entry = 0;  // the IAQCON entry that set it first
  bool unset() const { return lowest < 0; }
  bool none() const { return lowest == 0; }
  bool layers() const { return lowest > 0; }
  // Layers 3 to 5 give 3*21+5 = 68; a single layer n gives n*22, as the soil-type rule writes it;
  // none and unset both give 0.
  int code() const { return layers() ? lowest * 21 + highest : 0; }
};

using Ranges = std::array<Range, NLYREE + 1>;  // layers 1..NLYREE

std::string i_text(long long v, int w) { return edit_integer(v, w); }

class Matcher {
 public:
  Matcher(const FrameState& frame, SubsurfaceState& vss, RunIo& io)
      : f_(frame), v_(vss), io_(io) {}

  void pair(int i, int d, int h, int m);

 private:
  const FrameState& f_;
  SubsurfaceState& v_;
  RunIo& io_;
  // ri_ is indexed by a layer of i and holds layers of h, rh_ the reverse; pair clears both for
  // every pair.
  Ranges ri_, rh_;
  int earlier_ = 0;  // the entry a contradicting one contradicts

  // Adds layer `value` of the other element to `r`; false (with the error text) when
  // it contradicts what was given before.
  bool add(Range& r, int value, int own, int layer, int other, int entry, std::string& error) {
    if (r.unset()) {
      r.lowest = value == 0 ? 0 : value;
      r.highest = value;
      r.entry = entry;
      return true;
    }
    // A null connection shares its layer with no other entry, so a zero after anything, or
    // anything after a zero, including a second zero, is refused.
    if (r.none() || value == 0) {
      const int x = r.none() ? value : r.highest;
      error = "Invalid null connection, element" + i_text(own, 5) + ":" + " layer" +
              i_text(layer, 3) + " already connected to layer" + i_text(x, 3) + ", element" +
              i_text(other, 5) + " (see IAQCON entry" + i_text(entry, 3) + ")";
      earlier_ = r.entry;
      return false;
    }
    // Further entries widen the range: 4 then 2 gives 2..4.
    r.lowest = std::min(r.lowest, value);
    r.highest = std::max(r.highest, value);
    return true;
  }
  void apply_entries(int i, int h);
  int top_aquifer_layer(int e) const;
  void walk(int i, int d, int h, int m);
};

void Matcher::apply_entries(int i, int h) {
  const int ni = v_.NLYR(i), nh = v_.NLYR(h);
  // Each entry is turned so that g is i's layer and hl is h's, whichever order it names the
  // elements in.
  for (int j = 1; j <= v_.IAQCON_COUNT; ++j) {
    int g, hl;
    if (v_.IAQCON(1, j) == i && v_.IAQCON(3, j) == h) {
      g = v_.IAQCON(2, j);
      hl = v_.IAQCON(4, j);
    } else if (v_.IAQCON(1, j) == h && v_.IAQCON(3, j) == i) {
      g = v_.IAQCON(4, j);
      hl = v_.IAQCON(2, j);
    } else {
      continue;
    }
    std::string error;
    earlier_ = 0;
    auto out_of_range = [&](int layer, int e, int n) {
      error = "Layer" + i_text(layer, 3) + " out of range, IAQCON entry" + i_text(j, 3) +
              " (element" + i_text(e, 5) + " has" + i_text(n, 3) + " layers)";
    };
    int named = i;
    // Layer 0 is allowed on either side and means no connection; only the first fault of an entry
    // is reported.
    if (g < 0 || g > ni) {
      out_of_range(g, i, ni);
    } else if (hl < 0 || hl > nh) {
      out_of_range(hl, h, nh);
      named = h;
    } else if (g > 0 && !add(ri_[g], hl, i, g, h, j, error)) {
    } else if (hl > 0 && !add(rh_[hl], g, h, hl, i, j, error)) {
      named = h;
    }
    if (!error.empty()) {
      std::vector<std::string> details;
      if (const FieldPlace* at = io_.places.find(":VS10a", j, 0)) {
        details.push_back("IAQCON entry " + std::to_string(j) + " was read from " +
                          describe_place(*at));
        // Only the place of the first error of the run is kept.
        if (v_.VSS_FIRST_ERROR_PLACE.file.empty()) v_.VSS_FIRST_ERROR_PLACE = *at;
      }
      if (earlier_ > 0 && earlier_ != j) {
        if (const FieldPlace* at = io_.places.find(":VS10a", earlier_, 0)) {
          details.push_back("entry " + std::to_string(earlier_) + ", which it contradicts, from " +
                            describe_place(*at));
        }
      }
      REPORT_ERROR(io_, SEVERITY_ERROR, 1038, PRINT_UNIT, named, 0, error, details);
      ++v_.VSS_ERROR_COUNT;
    }
  }
}

// The highest layer whose bottom lies below the near-surface zone; 0 when none does.
int Matcher::top_aquifer_layer(int e) const {
  const double limit = f_.ZGRUND(e) - 1e-6 - v_.VSS_SURFACE_ZONE_DEPTH;
  // The scan starts at NLYR, the top layer, so the first layer it finds is the highest one below
  // the zone; the 1e-6 keeps a bottom lying exactly at the zone's base out.
  for (int w = v_.NLYR(e); w >= 1; --w) {
    if (v_.LAYER_BOTTOM_LEVEL(e, w) < limit) return w;
  }
  return 0;
}

void Matcher::walk(int i, int d, int h, int m) {
  Array3<int>& code = v_.LAYER_FACE_CONNECTION;
  auto soil = [&](int e, int layer) {
    return layer >= 1 && layer <= v_.NLYR(e) ? v_.NTSOIL(e, layer) : 0;
  };
  int w = top_aquifer_layer(i), n = top_aquifer_layer(h);
  // Layers passed over keep their 0, as do all layers above the top aquifer layers.
  while (w > 0 && n > 0) {
    if (ri_[w].none()) {
      --w;
    } else if (rh_[n].none() || (rh_[n].unset() && !ri_[w].unset())) {
      --n;
    } else if (ri_[w].unset() && !rh_[n].unset()) {
      --w;
    } else if (!ri_[w].unset()) {
      // A group given by the IAQCON entries.
      int lo_i = ri_[w].lowest, lo_h = rh_[n].lowest;
      // The group grows until it closes: i's layers down to lo_h may name lower h layers, whose
      // ranges may name lower i layers, and so on, until lo_h no longer reaches below w.
      do {
        if (w >= lo_h) {
          for (int layer = w; layer >= lo_h; --layer) {
            code(i, layer, d) = ri_[layer].code();
            if (ri_[layer].layers()) lo_i = std::min(lo_i, ri_[layer].lowest);
          }
          w = lo_h - 1;
        }
        if (n >= lo_i) {
          for (int layer = n; layer >= lo_i; --layer) {
            code(h, layer, m) = rh_[layer].code();
            if (rh_[layer].layers()) lo_h = std::min(lo_h, rh_[layer].lowest);
          }
          n = lo_i - 1;
        }
      } while (lo_h <= w);
    } else {
      // Default rule: follow the soil types down both columns.
      const int j_soil = soil(i, w), k_soil = soil(h, n);
      // With the same soil the two layers pair one to one.
      if (j_soil == k_soil) {
        code(i, w, d) = n * 22;
        code(h, n, m) = w * 22;
        --w;
        --n;
        continue;
      }
      int wi = 0;
      // Each side looks down for the nearest layer with the other side's soil; it also stops at a
      // layer that an entry set.
      for (int layer = w - 1; layer >= 1 && wi == 0; --layer) {
        if (soil(i, layer) == k_soil || !ri_[layer].unset()) wi = layer;
      }
      int nh = 0;
      for (int layer = n - 1; layer >= 1 && nh == 0; --layer) {
        if (soil(h, layer) == j_soil || !rh_[layer].unset()) nh = layer;
      }
      const int di = w - wi, dh = n - nh;
      // Example: w=5 with soil 2 and n=5 with soil 3; i has soil 3 at layer 3 (di=2) and h has
      // soil 2 at layer 4 (dh=1), so n becomes 4 and the next pass pairs 5 with 4. On a tie, the
      // layers above w and n decide.
      const bool prefer_h =
          nh > 0 && (dh < di || (dh == di && (j_soil == soil(i, w + 1) || k_soil != soil(h, n + 1))));
      if (prefer_h && rh_[nh].unset()) {
        n = nh;
      } else if (wi > 0 && ri_[wi].unset()) {
        w = wi;
      } else {
        --w;
        --n;
      }
    }
  }
}

void Matcher::pair(int i, int d, int h, int m) {
  ri_.fill(Range{});
  rh_.fill(Range{});
  apply_entries(i, h);
  walk(i, d, h, m);
}

// An entry pairs the layers of two neighbouring columns; one that names elements that
// share no face, or that are not both columns matched here, would be passed over
// without a word and its layers paired by soil type.
void refuse_entries_of_no_pair(const FrameState& frame, SubsurfaceState& vss, RunIo& io,
                               int first) {
  const auto is_link = [&](int e) { return frame.ICMREF(e, 1, 1) == KIND_CHANNEL_LINK; };
  for (int j = 1; j <= vss.IAQCON_COUNT; ++j) {
    const int a = vss.IAQCON(1, j), b = vss.IAQCON(3, j);
    if (a < 1 || a > frame.NEL || b < 1 || b > frame.NEL) continue;  // refused as read
    bool neighbours = false;
    for (int d = 1; d <= 4; ++d) neighbours |= frame.ICMREF(a, d, 2) == b;
    std::string why;
    int named = a;
    // With banks off, first is NLF+1 and every element below it is a link.
    if (a < first || b < first) {
      named = a < first ? a : b;
      why = "element" + i_text(named, 5) + " is a channel link, which has no column without "
                                           "banks";
    } else if (!neighbours) {
      why = "elements" + i_text(a, 5) + " and" + i_text(b, 5) +
            " share no face: an entry pairs the layers of neighbouring columns";
    } else if (is_link(a) != is_link(b)) {
      named = is_link(a) ? a : b;
      why = "channel link" + i_text(named, 5) + " and its bank element" +
            i_text(named == a ? b : a, 5) +
            ": a link's cells face its banks' cell for cell, not by layers";
    } else {
      // Entries for matched pairs pass here; their layer numbers are checked in apply_entries.
      continue;
    }
    std::vector<std::string> details;
    if (const FieldPlace* at = io.places.find(":VS10a", j, 0)) {
      details.push_back("IAQCON entry " + std::to_string(j) + " was read from " +
                        describe_place(*at));
      if (vss.VSS_FIRST_ERROR_PLACE.file.empty()) vss.VSS_FIRST_ERROR_PLACE = *at;
    }
    REPORT_ERROR(io, SEVERITY_ERROR, 1038, PRINT_UNIT, named, 0,
                 "IAQCON entry" + i_text(j, 3) + " pairs nothing: " + why, details);
    ++vss.VSS_ERROR_COUNT;
  }
}

}  // namespace

void VSS_SET_UP_AQUIFER_CONNECTIONS(const FrameState& frame, SubsurfaceState& vss, RunIo& io) {
  const int nel = frame.NEL;
  // Links 1..NLF are matched as columns only when banks are on.
  const int first = frame.BANKS_ON ? 1 : frame.NLF + 1;
  // Every code starts at 0, and layers and faces that no pair reaches keep it.
  vss.LAYER_FACE_CONNECTION.resize(nel, NLYREE, 4, 0);
  Array1<char> done(nel, 0);
  refuse_entries_of_no_pair(frame, vss, io, first);
  Matcher matcher(frame, vss, io);
  for (int i = first; i <= nel; ++i) {
    const bool i_link = frame.ICMREF(i, 1, 1) == KIND_CHANNEL_LINK;
    for (int d = 1; d <= 4; ++d) {
      const int h = frame.ICMREF(i, d, 2);
      if (h < first) continue;
      // Links pair only with links; a bank's face towards a link is skipped by done(h), because
      // the links, numbered first, are already done.
      if (i_link && frame.ICMREF(h, 1, 1) != KIND_CHANNEL_LINK) continue;
      // Each pair is matched once, from its lower-numbered element.
      if (done(h)) continue;
      // ICMREF(i, d, 3) is the face of h under which h's codes for this pair are written.
      matcher.pair(i, d, h, frame.ICMREF(i, d, 3));
    }
    done(i) = 1;
  }
}

}  // namespace quendal
