/*
 * Acts as a visualisation library that sits in front of an output writer: it passes every call on
 * to the writer, and along the way keeps the texts, counts and element maps the run sends and the
 * items it registers. When the last dynamic registration arrives, it reads the optional check file
 * and the plan file. It parses the plan's `item` … `end` blocks, checks each against the
 * registered items and the run's counts, and reports all faults together before one fatal report.
 * The resulting items, numbered from 1 in plan order, answer the metadata queries.
 * `TIME_TO_RECORD` marks the due item, and `FOR_NEW_TIME` then uses that mark for the writer.
 */
#include "output/visualisation/plan_file_library.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "include/output_state.h"
#include "output/visualisation/hdf5_writer.h"
#include "services/error_reporting.h"

namespace quendal {

namespace {

// The header is compared after the first line is split into words and rejoined, so extra spaces or
// a trailing `#` comment still match; a blank or comment line before it does not.
constexpr std::string_view PLAN_HEADER = "QUENDAL-VIS-PLAN 1";
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A line of a plan or check file: its number and its words, comment removed.
struct Line {
  int number = 0;
  std::vector<std::string> words;
};

// Reads a file's lines; `raw`, when given, receives the file as it stands.
bool read_lines(const std::string& file, std::vector<Line>& lines, std::string* raw = nullptr) {
  std::ifstream in(file);
  if (!in) return false;
  std::string text;
  // Every line, blank ones included, gets an entry, so `Line::number` stays the 1-based line in
  // the file; the only failure is a file that cannot be opened.
  for (int number = 1; std::getline(in, text); ++number) {
    // A UTF-8 byte-order mark, as editors on Windows write it, is no part of the text.
    if (number == 1 && text.starts_with(UTF8_BYTE_ORDER_MARK)) {
      text.erase(0, UTF8_BYTE_ORDER_MARK.size());
    }
    // `raw` keeps each line after the mark is removed but before comments are stripped, each
    // ending in "\n", even a last line that had none.
    if (raw) *raw += text + "\n";
    // Everything from the first '#' on is a comment, so no value can contain '#'.
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    Line line{number, {}};
    std::istringstream words(text);
    for (std::string w; words >> w;) line.words.push_back(w);
    lines.push_back(std::move(line));
  }
  return true;
}

// Joins with single spaces; used for messages and for the header comparison.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The whole word must be a decimal int: "12x" fails because parsing stops at 'x', "+5" fails
// because `from_chars` takes no '+', and an out-of-range word sets an error.
bool to_int(const std::string& word, int& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size();
}

// `strtod` also accepts signs, exponents and "inf"/"nan"; `isfinite` rejects the last two.
// Negative hours pass here and are refused in `check_item`.
bool to_hours(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && end == word.c_str() + word.size() && std::isfinite(value);
}

// Only the first word decides, so "01 1x" is taken as a mask row and its bad cell is reported by
// `parse_plan`.
bool is_mask_row(const Line& line) {
  return !line.words.empty() &&
         line.words.front().find_first_not_of("01") == std::string::npos;
}

// The faults found while checking, reported together before the run stops. Each report
// names its line in the message and the file in the line after it (a full path would
// push the fault itself past the message's room).
struct Faults {
  RunIo& io;
  std::string plan_file, check_file;
  // Counts only `error` calls; warnings never make the plan fatal.
  int errors = 0;
  void error(int number, std::string_view where, int line, const std::string& what) {
    ++errors;
    report(SEVERITY_ERROR, number, where, line, what);
  }
  void warning(int line, const std::string& what) {
    report(SEVERITY_WARNING, VIS_PLAN_ITEM_WARNING, "plan", line, what);
  }

 private:
  void report(int severity, int number, std::string_view where, int line,
              const std::string& what) {
    const std::string message = "Visualisation " + std::string(where) + " line " +
                                std::to_string(line) + ": " + what;
    const std::string& file = where == "plan" ? plan_file : check_file;
    REPORT_ERROR(io, severity, number, PRINT_UNIT, 0, 0, message.substr(0, 132),
                 {"file " + file + (line > 0 ? ", line " + std::to_string(line) : "")});
  }
};

// What a block says, before it is checked against the run.
struct Block {
  VisPlanItem item;
  std::map<std::string, Line> keys;  // each key's (last) line; `elements` may repeat
  std::vector<Line> mask_rows;
};

// Reads the `item` ... `end` blocks; syntax faults are reported as they are found.
std::vector<Block> parse_plan(const std::vector<Line>& lines, Faults& faults) {
  std::vector<Block> blocks;
  auto syntax = [&](int line, const std::string& what) {
    faults.error(VIS_PLAN_SYNTAX_ERROR, "plan", line, what);
  };
  // On a bad header no block is read, so the run gets this single syntax fault for the plan.
  if (lines.empty() || joined(lines.front().words) != PLAN_HEADER) {
    syntax(1, "first line is not \"" + std::string(PLAN_HEADER) + "\": " +
                  (lines.empty() ? std::string("empty file") : joined(lines.front().words)));
    return blocks;
  }
  // How many values follow each key. `mask` takes none because its rows follow on their own lines;
  // `elements` (one or more, may repeat) and `times` (2 or 3) are handled apart.
  static const std::map<std::string, std::size_t, std::less<>> value_counts = {
      {"name", 1},   {"type", 1},       {"columns", 2},     {"rows", 2},        {"mask", 0},
      {"layers", 2}, {"ext", 1},        {"size_group", 1}, {"contaminant", 1}};
  Block* open = nullptr;
  // Starts at 1: index 0 is the header.
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const Line& line = lines[n];
    if (line.words.empty()) continue;
    const std::string& key = line.words.front();
    const std::size_t values = line.words.size() - 1;
    // "item" with values is not an opener; it falls to "expected item" outside a block or "unknown
    // key" inside one.
    if (key == "item" && values == 0) {
      // An unclosed block is reported at its own item line and still kept, so it is checked too.
      if (open) syntax(open->item.line, "item without end");
      blocks.push_back(Block{});
      open = &blocks.back();
      open->item.line = line.number;
      continue;
    }
    if (!open) {
      syntax(line.number, "expected item: " + joined(line.words));
      continue;
    }
    if (key == "end" && values == 0) {
      open = nullptr;
      continue;
    }
    // A repeated mask is reported, but the later one replaces the earlier rows. Rows are taken
    // from the following lines until one does not start with 0s and 1s; "01 10" becomes the single
    // cell word "0110".
    if (key == "mask" && values == 0) {
      if (open->keys.count(key)) syntax(line.number, "repeated key: mask");
      open->keys[key] = line;
      open->mask_rows.clear();
      while (n + 1 < lines.size() && is_mask_row(lines[n + 1])) {
        const Line& row = lines[++n];
        const std::string cells = [&] {
          std::string c;
          for (const std::string& w : row.words) c += w;
          return c;
        }();
        if (cells.find_first_not_of("01") != std::string::npos) {
          syntax(row.number, "mask row not of 0s and 1s: " + joined(row.words));
        }
        open->mask_rows.push_back(Line{row.number, {cells}});
      }
      continue;
    }
    const bool elements = key == "elements";
    const auto known = value_counts.find(key);
    const bool times = key == "times";
    if (!elements && !times && known == value_counts.end()) {
      syntax(line.number, "unknown key: " + joined(line.words));
      continue;
    }
    // A repeated key other than `elements` is reported and skipped, so its first value stands.
    if (!elements && open->keys.count(key)) {
      syntax(line.number, "repeated key: " + joined(line.words));
      continue;
    }
    const bool count_right = elements ? values >= 1
                             : times  ? values == 2 || values == 3
                                      : values == known->second;
    if (!count_right) {
      syntax(line.number, "wrong number of values: " + joined(line.words));
      continue;
    }
    open->keys[key] = line;
    VisPlanItem& item = open->item;
    const std::vector<std::string>& w = line.words;
    bool readable = true;
    if (key == "name") {
      item.name = w[1];
    } else if (key == "type") {
      item.type = w[1];
    } else if (elements) {
      for (std::size_t k = 1; k < w.size(); ++k) {
        int e = 0;
        // Once one word fails, `&&` stops reading, and the rest push 0. "elements 3 x 5" stores 3,
        // 0, 0 and one syntax fault.
        readable = readable && to_int(w[k], e);
        item.elements.push_back(e);
      }
    } else if (key == "columns") {
      // If the low bound fails, the high one is not read.
      readable = to_int(w[1], item.ilow) && to_int(w[2], item.ihigh);
    } else if (key == "rows") {
      readable = to_int(w[1], item.jlow) && to_int(w[2], item.jhigh);
    } else if (key == "layers") {
      readable = to_int(w[1], item.klow) && to_int(w[2], item.khigh);
    } else if (key == "ext") {
      readable = to_int(w[1], item.ext);
    } else if (key == "size_group") {
      readable = to_int(w[1], item.size_group);
    } else if (key == "contaminant") {
      readable = to_int(w[1], item.contaminant);
    } else if (times) {
      // With two values `end` keeps whatever the item already held.
      readable = to_hours(w[1], item.start) && to_hours(w[2], item.interval) &&
                 (values == 2 || to_hours(w[3], item.end));
    }
    if (!readable) syntax(line.number, "unreadable number: " + joined(w));
  }
  // A last block without `end` is reported but still returned and checked.
  if (open) syntax(open->item.line, "item without end");
  return blocks;
}

// The number of extra indexes an item has by nature.
int natural_extent(std::string_view extra_dimensions) {
  // Items by faces have four extra indexes; X_Y or left_right have two; all others have one.
  if (extra_dimensions == "faces") return 4;
  if (extra_dimensions == "X_Y" || extra_dimensions == "left_right") return 2;
  return 1;
}

std::string range_text(int low, int high) {
  return std::to_string(low) + " to " + std::to_string(high);
}

// The element maps of the mesh the run sent: "su" the element at each plan cell (plan
// column fastest), "bank_no" and "river_no" the bank element and the link beside each
// grid square over each face (element fastest; -1 none, 0 for links and banks).
using ElementMaps = std::map<std::string, std::vector<int>, std::less<>>;

// Whether an item of type BS, ES (`banks`) or LS, FS finds any bank element or link beside
// the elements it covers: one that finds none would be recorded as times without values.
bool finds_neighbours(const VisPlanItem& item, bool banks, const ElementMaps& maps, int nx,
                      int nel) {
  const auto grid = maps.find("su");
  const auto beside = maps.find(banks ? "bank_no" : "river_no");
  if (grid == maps.end() || beside == maps.end()) return true;  // nothing to judge by
  // Looks at the element's four face slots at (e-1) + nel×f. With nel 100, element 7 on face 2 is
  // slot 206. Only a value above 0 counts, and an element outside 1..nel finds nothing.
  auto has_neighbour = [&](int e) {
    if (e < 1 || e > nel) return false;
    for (int f = 0; f < 4; ++f) {
      const std::size_t at = static_cast<std::size_t>(e - 1) + static_cast<std::size_t>(nel) * f;
      if (at < beside->second.size() && beside->second[at] > 0) return true;
    }
    return false;
  };
  if (!item.isgrid) {
    for (int e : item.elements) {
      if (has_neighbour(e)) return true;
    }
    return false;
  }
  // Plan rows here are the flipped ones set in `check_item`; cell (i, j) reads "su" at (i-1) +
  // nx×(j-1), so with nx 10, (3, 2) is 12. Masked-off cells are skipped.
  for (int i = item.ilow; i <= item.ihigh; ++i) {
    for (int j = item.jlow; j <= item.jhigh; ++j) {
      const std::size_t at = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nx) * (j - 1);
      if (item.is_on(i, j) && at < grid->second.size() && has_neighbour(grid->second[at])) {
        return true;
      }
    }
  }
  return false;
}

// Checks one block against the run; sets `accepted` when it can be recorded.
void check_item(Block& block, const std::vector<VisRegisteredItem>& registered,
                const std::map<std::string, int, std::less<>>& run, const ElementMaps& maps,
                Faults& faults) {
  VisPlanItem& item = block.item;
  // Only faults raised for this block decide `accepted`, not those of earlier blocks or the check
  // file.
  const int errors_before = faults.errors;
  // A fault is placed on the offending key's line, or on the item line when the key was not given.
  auto refuse = [&](const std::string& key, const std::string& what) {
    const auto at = block.keys.find(key);
    const int line = at == block.keys.end() ? item.line : at->second.number;
    faults.error(VIS_PLAN_ITEM_ERROR, "plan", line, what);
  };
  // A count the run never sent reads as 0, which makes every range check on it fail.
  auto count = [&](std::string_view key) {
    const auto at = run.find(key);
    return at == run.end() ? 0 : at->second;
  };
  if (item.name.empty()) {
    faults.error(VIS_PLAN_SYNTAX_ERROR, "plan", item.line, "item without name");
    return;
  }
  const VisRegisteredItem* r = nullptr;
  // The last registration with the name wins; static registrations are not deduplicated.
  for (const VisRegisteredItem& candidate : registered) {
    if (candidate.name == item.name) r = &candidate;
  }
  if (!r) {
    refuse("name", "unknown item: " + item.name);
    return;
  }
  // A warning, not an error: the block returns before `accepted` is set here.
  if (!r->implemented || item.name == "spatial1") {
    faults.warning(item.line, "item " + item.name + " cannot be delivered; not recorded");
    return;
  }
  item.extra_dimensions = r->extra_dimensions;

  // Basis "N" marks an integer item; an untyped block gets IS or MS to match.
  const bool integer = r->basis == "N";
  static const std::set<std::string, std::less<>> real_types = {"GS", "MS", "BS", "LS"};
  static const std::set<std::string, std::less<>> integer_types = {"NS", "IS", "ES", "FS"};
  if (item.type.empty()) item.type = integer ? "IS" : "MS";
  // A type mismatch is reported, and checking goes on so that further faults of the block show in
  // the same run.
  if (!(integer ? integer_types : real_types).count(item.type)) {
    refuse("type", "type " + item.type + " does not fit " +
                       (integer ? "integer" : "real") + " item " + item.name);
  }

  const int nx = count("grid_nx"), ny = count("grid_ny");
  // A block with no `elements` is a grid item.
  item.isgrid = item.elements.empty();
  if (!item.isgrid) {
    for (const char* key : {"columns", "rows", "mask"}) {
      if (block.keys.count(key)) {
        // `count` was checked first, so `operator[]` adds no key here.
        faults.error(VIS_PLAN_SYNTAX_ERROR, "plan", block.keys[key].number,
                     std::string(key) + " on a list item");
      }
    }
    if (item.name == "centroid" || item.name == "grid_dxy") {
      refuse("elements", "item " + item.name + " has no value in a list");
    }
    // Only the first element outside 1..nel is reported; with nel 0 every element is outside.
    for (int e : item.elements) {
      if (e < 1 || e > count("nel")) {
        refuse("elements", "element " + std::to_string(e) + " not in " +
                               range_text(1, count("nel")));
        break;
      }
    }
    // A list item is a window of one row, with one column per listed element.
    item.ilow = 1;
    item.ihigh = static_cast<int>(item.elements.size());
    item.jlow = item.jhigh = 1;
  } else {
    // A missing `columns` or `rows` key defaults to the whole grid.
    if (!block.keys.count("columns")) item.ilow = 1, item.ihigh = nx;
    if (!block.keys.count("rows")) item.jlow = 1, item.jhigh = ny;
    const bool columns_fit = 1 <= item.ilow && item.ilow <= item.ihigh && item.ihigh <= nx;
    const bool rows_fit = 1 <= item.jlow && item.jlow <= item.jhigh && item.jhigh <= ny;
    if (!columns_fit) {
      refuse("columns", "columns " + std::to_string(item.ilow) + " " +
                            std::to_string(item.ihigh) + " not within " + range_text(1, nx));
    }
    if (!rows_fit) {
      refuse("rows", "rows " + std::to_string(item.jlow) + " " + std::to_string(item.jhigh) +
                         " not within " + range_text(1, ny));
    }
    // Grid rows run south to north, plan rows north to south.
    const int grid_jlow = item.jlow, grid_jhigh = item.jhigh;
    // With ny 20, grid rows 3 to 5 become plan rows 16 to 18; the flip is made even when the rows
    // did not fit.
    item.jlow = ny - grid_jhigh + 1;
    item.jhigh = ny - grid_jlow + 1;
    // A mask is judged only against a window that fits: one row per plan row, each as wide as the
    // columns.
    if (block.keys.count("mask") && columns_fit && rows_fit) {
      const std::size_t width = static_cast<std::size_t>(item.ihigh - item.ilow + 1);
      const std::size_t height = static_cast<std::size_t>(item.jhigh - item.jlow + 1);
      if (block.mask_rows.size() != height) {
        refuse("mask", "mask of " + std::to_string(block.mask_rows.size()) +
                           " rows for a window of " + std::to_string(height));
      }
      for (const Line& row : block.mask_rows) {
        if (row.words.front().size() != width) {
          faults.error(VIS_PLAN_ITEM_ERROR, "plan", row.number,
                       "mask row " + row.words.front() + " of " +
                           std::to_string(row.words.front().size()) +
                           " cells for a window of " + std::to_string(width));
        }
        item.mask.push_back(row.words.front());
      }
    }
  }

  // Layers of a per-cell item must lie within 1..top_cell. Layers given for any other item are a
  // warning and become 1..1.
  if (r->per_cell) {
    const int ll = count("top_cell");
    if (!(1 <= item.klow && item.klow <= item.khigh && item.khigh <= ll)) {
      refuse("layers", "layers " + std::to_string(item.klow) + " " +
                           std::to_string(item.khigh) + " not within " + range_text(1, ll));
    }
  } else if (block.keys.count("layers")) {
    faults.warning(block.keys["layers"].number,
                   "item " + item.name + " is not per cell; layers ignored");
    item.klow = item.khigh = 1;
  }

  // `ext` defaults to the item's natural extent; a given one must lie in 1..that.
  const int natural = natural_extent(r->extra_dimensions);
  if (!block.keys.count("ext")) {
    item.ext = natural;
  } else if (item.ext < 1 || item.ext > natural) {
    refuse("ext", "ext " + std::to_string(item.ext) + " not in " + range_text(1, natural));
  }
  if (r->per_size_group && (item.size_group < 1 || item.size_group > count("nsed"))) {
    refuse("size_group", "size_group " + std::to_string(item.size_group) + " not in " +
                             range_text(1, count("nsed")));
  }
  if (r->per_contaminant && (item.contaminant < 1 || item.contaminant > count("ncon"))) {
    refuse("contaminant", "contaminant " + std::to_string(item.contaminant) + " not in " +
                              range_text(1, count("ncon")));
  }
  // Refused when any time is negative or end comes before start.
  if (item.start < 0.0 || item.interval < 0.0 || item.end < 0.0 || item.end < item.start) {
    refuse("times", "times " + joined(std::vector<std::string>(
                                   block.keys["times"].words.begin() + 1,
                                   block.keys["times"].words.end())) +
                        ": negative, or end before start");
  }
  // The first record is due at `start`.
  item.next_mark = item.start;
  item.accepted = faults.errors == errors_before;
  const bool banks = item.type == "BS" || item.type == "ES";
  const bool links = item.type == "LS" || item.type == "FS";
  // The neighbour test runs only for accepted bank or link types. Failing it is a warning, so it
  // adds to no error count, but the item is still not recorded.
  if (item.accepted && (banks || links) &&
      !finds_neighbours(item, banks, maps, nx, count("nel"))) {
    faults.warning(item.line, "item " + item.name + " of type " + item.type + ": no " +
                                  (banks ? "bank element" : "channel link") +
                                  " beside the elements it covers; not recorded");
    item.accepted = false;
  }
}

// Each key in the check file must be one of the run's counts, given once with one integer equal to
// the run's. Keys left out are not required.
void check_against_run(const std::string& file, const std::map<std::string, int, std::less<>>& run,
                       Faults& faults) {
  std::vector<Line> lines;
  if (!read_lines(file, lines)) {
    faults.error(VIS_PLAN_SYNTAX_ERROR, "check file", 0, "cannot be opened: " + file);
    return;
  }
  std::set<std::string> seen;
  for (const Line& line : lines) {
    if (line.words.empty()) continue;
    const std::string& key = line.words.front();
    const auto expected = run.find(key);
    int value = 0;
    if (expected == run.end()) {
      faults.error(VIS_PLAN_SYNTAX_ERROR, "check file", line.number,
                   "unknown key: " + joined(line.words));
    } else if (!seen.insert(key).second) {
      faults.error(VIS_PLAN_SYNTAX_ERROR, "check file", line.number,
                   "repeated key: " + joined(line.words));
    } else if (line.words.size() != 2 || !to_int(line.words[1], value)) {
      faults.error(VIS_PLAN_SYNTAX_ERROR, "check file", line.number,
                   "unreadable value: " + joined(line.words));
    } else if (value != expected->second) {
      faults.error(VIS_CHECK_MISMATCH_ERROR, "check file", line.number,
                   key + " " + std::to_string(value) + " but the run has " +
                       std::to_string(expected->second));
    }
  }
}

}  // namespace

// `i` and `j` are plan column and row. The mask's first row is `jlow`, the northernmost, and its
// first cell is `ilow`. With ilow 4, jlow 16 and mask "0110", "1111", (5, 16) reads row 0 cell 1,
// '1', so it is on.
bool VisPlanItem::is_on(int i, int j) const {
  if (i < ilow || i > ihigh || j < jlow || j > jhigh) return false;
  if (mask.empty()) return true;
  return mask[static_cast<std::size_t>(j - jlow)][static_cast<std::size_t>(i - ilow)] == '1';
}

// `plan_writer_` is null when the writer is no `VisualisationPlanWriter`; then `plan_checked` and
// `new_record_of` are skipped.
PlanFileLibrary::PlanFileLibrary(RunIo& io, std::unique_ptr<VisualisationWriter> writer)
    : io_(io),
      writer_(std::move(writer)),
      plan_writer_(dynamic_cast<VisualisationPlanWriter*>(writer_.get())) {}

// Texts, ints and the three element maps are kept (a later send replaces the earlier one), and
// every value goes on to the writer. Other arrays are not kept.
void PlanFileLibrary::SEND_P(std::string_view key, const VisParameterValue& value, int extent1,
                             int extent2) {
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    texts_[std::string(key)] = std::string(*text);
  } else if (const int* n = std::get_if<int>(&value)) {
    counts_[std::string(key)] = *n;
  } else if (const auto* array = std::get_if<std::span<const int>>(&value)) {
    if (key == "su" || key == "bank_no" || key == "river_no") {
      element_maps_[std::string(key)].assign(array->begin(), array->end());
    }
  }
  writer_->SEND_P(key, value, extent1, extent2);
}

void PlanFileLibrary::REGISTER_STATIC_VISUALISATION_METADATA(
    std::string_view name, std::string_view basis, std::string_view units,
    std::string_view description, int nx, int ny, std::string_view extra_dimensions,
    bool per_cell) {
  // A static item is never per size group or contaminant, and always counts as implemented.
  registered_.push_back({std::string(name), std::string(basis), std::string(extra_dimensions),
                         per_cell, false, false, true});
  writer_->REGISTER_STATIC_VISUALISATION_METADATA(name, basis, units, description, nx, ny,
                                                  extra_dimensions, per_cell);
}

void PlanFileLibrary::REGISTER_DYNAMIC_VISUALISATION_METADATA(
    int pass, bool last, std::string_view name, std::string_view basis, std::string_view units,
    std::string_view description, std::string_view extra_dimensions, bool per_cell,
    bool per_size_group, bool per_contaminant, bool implemented) {
  // A later pass registers the dynamic items anew: its record replaces the earlier one.
  std::erase_if(registered_, [&](const VisRegisteredItem& r) { return r.name == name; });
  registered_.push_back({std::string(name), std::string(basis), std::string(extra_dimensions),
                         per_cell, per_size_group, per_contaminant, implemented});
  writer_->REGISTER_DYNAMIC_VISUALISATION_METADATA(pass, last, name, basis, units, description,
                                                   extra_dimensions, per_cell, per_size_group,
                                                   per_contaminant, implemented);
  // Plan checking runs here. The plan name, counts and maps must therefore be sent before the last
  // pass is registered.
  if (last) read_and_check();
}

void PlanFileLibrary::read_and_check() {
  // `operator[]` gives an empty name for an unsent key. With no plan, no items are read and
  // `items_` stays empty.
  const std::string plan = texts_["planfile"];
  const std::string check = texts_["checkfile"];
  if (!plan.empty() && texts_["hdf5fname"].empty()) {
    REPORT_ERROR(io_, SEVERITY_FATAL, VIS_PLAN_WITHOUT_OUTPUT_FATAL, PRINT_UNIT, 0, 0,
                 "Visualisation plan named without a visualisation output file (unit 50)");
  }
  Faults faults{io_, plan, check};
  std::map<std::string, int, std::less<>> run;
  // Counts the run never sent become 0 here.
  for (const char* key : {"grid_nx", "grid_ny", "nel", "top_cell", "nsed", "ncon"}) {
    run[key] = counts_[key];
  }
  // The check file is read first, so its faults are reported before the plan's.
  if (!check.empty()) check_against_run(check, run, faults);
  std::string plan_text;
  if (!plan.empty()) {
    std::vector<Line> lines;
    if (!read_lines(plan, lines, &plan_text)) {
      faults.error(VIS_PLAN_SYNTAX_ERROR, "plan", 0, "cannot be opened: " + plan);
    } else {
      std::vector<Block> blocks = parse_plan(lines, faults);
      for (Block& block : blocks) {
        check_item(block, registered_, run, element_maps_, faults);
        // Every block is kept, accepted or not, so item number n is the nth block in the plan.
        items_.push_back(std::move(block.item));
      }
    }
  }
  // The writer starts its output even for a plan that stops the run, so that no output
  // of an earlier run is left looking like this one's.
  if (plan_writer_) plan_writer_->plan_checked(plan_text, items_);
  if (faults.errors > 0) {
    REPORT_ERROR(io_, SEVERITY_FATAL, VIS_PLAN_FATAL, PRINT_UNIT, 0, 0,
                 "Error(s) detected while checking visualisation plan");
  }
}

// Item numbers count from 1; an out-of-range or refused item gives null, so every query on it
// returns its empty default.
const VisPlanItem* PlanFileLibrary::accepted(int item) const {
  if (item < 1 || item > static_cast<int>(items_.size())) return nullptr;
  const VisPlanItem& p = items_[static_cast<std::size_t>(item - 1)];
  return p.accepted ? &p : nullptr;
}
VisPlanItem* PlanFileLibrary::accepted(int item) {
  // Shares the const lookup. The const is cast away only because `*this` itself is not const here.
  return const_cast<VisPlanItem*>(std::as_const(*this).accepted(item));
}

int PlanFileLibrary::GET_METADATA_I(int item, std::string_view key, std::optional<int> index) {
  // Item 0 asks about the plan: "no_items" counts all blocks, refused ones included.
  if (item == 0) return key == "no_items" ? static_cast<int>(items_.size()) : 0;
  const VisPlanItem* p = accepted(item);
  if (!p) return 0;
  if (key == "ilow") return p->ilow;
  if (key == "ihigh") return p->ihigh;
  if (key == "jlow") return p->jlow;
  if (key == "jhigh") return p->jhigh;
  if (key == "klow") return p->klow;
  if (key == "khigh") return p->khigh;
  if (key == "ext") return p->ext;
  if (key == "nsed") return p->size_group;
  if (key == "ncon") return p->contaminant;
  if (key == "sz") return static_cast<int>(p->elements.size());
  // "su" gives the element at a 1-based list position; any other position gives 0.
  if (key == "su" && index && *index >= 1 && *index <= static_cast<int>(p->elements.size())) {
    return p->elements[static_cast<std::size_t>(*index - 1)];
  }
  return 0;
}

std::string PlanFileLibrary::GET_METADATA_C(int item, std::string_view key) {
  const VisPlanItem* p = accepted(item);
  if (!p) return {};
  if (key == "name") return p->name;
  if (key == "typ") return p->type;
  if (key == "extra_dimensions") return p->extra_dimensions;
  return {};
}

bool PlanFileLibrary::GET_METADATA_L(int item, std::string_view key,
                                     std::optional<int> plan_column, std::optional<int> plan_row) {
  const VisPlanItem* p = accepted(item);
  if (!p) return false;
  if (key == "isgrid") return p->isgrid;
  // "on" answers only for grid items and only when both plan column and plan row are given.
  if (key != "on" || !p->isgrid || !plan_column || !plan_row) return false;
  return p->is_on(*plan_column, *plan_row);
}

std::int64_t PlanFileLibrary::GET_METADATA_I_FIRST(int item, std::string_view key) {
  const VisPlanItem* p = accepted(item);
  if (!p) return 0;
  // Keeps the record numbers the caller passes back through `SET_METADATA_I`.
  if (key == "first") return p->first;
  if (key == "latest") return p->latest;
  return 0;
}

void PlanFileLibrary::SET_METADATA_I(int item, std::string_view key, std::int64_t value) {
  VisPlanItem* p = accepted(item);
  if (!p) return;
  if (key == "first") p->first = value;
  if (key == "latest") p->latest = value;
}

// Due when the time lies in start..end, is later than the item's last record, and has
// reached the next mark start + n x interval. A step that passes several marks gives one
// record; the next mark is the first one after this time.
bool PlanFileLibrary::TIME_TO_RECORD(int item, double time) {
  VisPlanItem* p = accepted(item);
  if (!p) return false;
  constexpr double tol = CLOCK_TOLERANCE_HOURS;
  // All comparisons allow `CLOCK_TOLERANCE_HOURS` of slack, so a time just short of a mark still
  // counts.
  if (time < p->start - tol || time > p->end + tol) return false;
  if (p->has_record && time <= p->last_record + tol) return false;
  if (time < p->next_mark - tol) return false;
  p->has_record = true;
  p->last_record = time;
  // Remembered so that the next `FOR_NEW_TIME` tells the plan writer which item the record belongs
  // to.
  due_item_ = item;
  if (p->interval > 0.0) {
    // With start 0, interval 6 and time 13, two marks have passed, so the next mark is 18. An
    // interval of 0 leaves the mark at start, so every later time in range is due.
    const double marks_passed = std::floor((time - p->start + tol) / p->interval);
    p->next_mark = p->start + (marks_passed + 1.0) * p->interval;
  }
  return true;
}

// "latest" numbers an item's time records from 1; "first" is the number of its first
// record (1 once it has one).
void PlanFileLibrary::FOR_NEW_TIME(std::string_view type, double time, int ilow, int ihigh,
                                   int jlow, int jhigh, int klow, int khigh, int ext,
                                   std::int64_t& first, std::int64_t& latest) {
  // From first 0 and latest 0, one call gives latest 1 and first 1, and the next gives latest 2
  // with first still 1.
  latest += 1;
  if (first == 0) first = latest;
  // The writer gets copies, so nothing it does to them reaches the caller's counters.
  std::int64_t writer_first = first, writer_latest = latest;
  if (plan_writer_) plan_writer_->new_record_of(due_item_);
  writer_->FOR_NEW_TIME(type, time, ilow, ihigh, jlow, jhigh, klow, khigh, ext, writer_first,
                        writer_latest);
}

void PlanFileLibrary::SAVE_ITEMS_WORTH_R(std::string_view part, std::string_view type, int i,
                                         int j, int klow, int khigh, int extra_position,
                                         int neighbour_position, std::span<const float> values,
                                         std::int64_t latest) {
  // Passed on unchanged; the plan adds nothing to the values.
  writer_->SAVE_ITEMS_WORTH_R(part, type, i, j, klow, khigh, extra_position, neighbour_position,
                              values, latest);
}

void PlanFileLibrary::SAVE_ITEMS_WORTH_I(std::string_view part, std::string_view type, int i,
                                         int j, int klow, int khigh, int extra_position,
                                         int neighbour_position, std::span<const int> values,
                                         std::int64_t latest) {
  writer_->SAVE_ITEMS_WORTH_I(part, type, i, j, klow, khigh, extra_position, neighbour_position,
                              values, latest);
}

void PlanFileLibrary::SAVE_VISUALISATION_DATA_TO_DISK(int item, double time) {
  // Passed on unchanged, as is the tidy-up below.
  writer_->SAVE_VISUALISATION_DATA_TO_DISK(item, time);
}

void PlanFileLibrary::VISUALISATION_TIDY_UP() { writer_->VISUALISATION_TIDY_UP(); }

std::unique_ptr<VisualisationLibrary> make_plan_file_library(RunIo& io, const FrameState& frame) {
  // Wraps the HDF5 writer for the frame, so each output call reaches it through the plan checks
  // above.
  return std::make_unique<PlanFileLibrary>(io, make_hdf5_writer(io, frame));
}

}  // namespace quendal
