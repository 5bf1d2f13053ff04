/*
 * Reads Fortran-style input records in two ways. FormattedRead walks the edit descriptors of a
 * FormatSpec and takes fixed-width fields column by column, while ListRead splits records into
 * values separated by blanks or commas, with repeat counts, null values and a closing slash. Both
 * pull records from a RecordSource, add each field they take to the source's FieldLog when it has
 * one, and turn a field that will not convert into an InputError naming the file, record, columns
 * and text. The parse_fortran_* functions do the text-to-value conversion for both readers. A
 * FormattedRead takes its first record when it is built, a ListRead at its first value, and finish
 * ends the statement.
 */
#include "services/record_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <stdexcept>
#include <system_error>

#include "services/stops.h"

namespace quendal {

namespace {

// Only space and tab count as blanks. Any other character, such as a carriage return, is kept and
// makes a numeric field fail to convert.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// The readers use this to refuse a value with no digit at all, because the parsers read an empty
// text or a lone sign as zero.
bool has_digit(std::string_view text) {
  for (char c : text) {
    if (is_digit(c)) return true;
  }
  return false;
}

// Exponents beyond this cannot change the outcome (overflow or zero) and are clamped
// so that the arithmetic on them cannot overflow.
constexpr long kExponentLimit = 100000;

// Gives the descriptor letter used in mismatch messages. Every kind that is not a data descriptor
// prints as "control".
const char* kind_name(EditKind kind) {
  switch (kind) {
    case EditKind::Integer: return "I";
    case EditKind::Fixed: return "F";
    case EditKind::Exponent: return "E/D";
    case EditKind::Scientific: return "ES";
    case EditKind::General: return "G";
    case EditKind::Logical: return "L";
    case EditKind::Alpha: return "A";
    default: return "control";
  }
}

// Throws std::invalid_argument rather than InputError: the fault lies in the format paired with
// the item, not in the data, so no file place is given.
[[noreturn]] void item_mismatch(const FormatSpec& spec, const EditItem& item,
                                const char* item_type) {
  throw std::invalid_argument("format \"" + spec.text() + "\": " + kind_name(item.kind) +
                              " descriptor cannot read " + item_type + " item");
}

// G is included, since it reads reals as well as integers, logicals and characters.
bool is_real_kind(EditKind kind) {
  return kind == EditKind::Fixed || kind == EditKind::Exponent ||
         kind == EditKind::Scientific || kind == EditKind::General;
}

}  // namespace

// ------------------------------------------------------------------------------------
// Conversions

bool parse_fortran_integer(std::string_view text, long& value) {
  unsigned long long magnitude = 0;
  bool negative = false;
  bool sign_allowed = true;
  const unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + 1;
  for (char c : text) {
    if (is_blank(c)) continue;
    if (is_sign(c)) {
      if (!sign_allowed) return false;
      negative = c == '-';
      sign_allowed = false;
      continue;
    }
    if (!is_digit(c)) return false;
    sign_allowed = false;
    magnitude = magnitude * 10 + static_cast<unsigned long long>(c - '0');
    if (magnitude > limit) return false;
  }
  if (!negative && magnitude == limit) return false;
  // A sign with no digits reads as zero, as the usual compilers read such a field.
  value = negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
  return true;
}

bool parse_fortran_real(std::string_view text, int implied_decimals, int scale, double& value) {
  // Non-blank characters only: blanks anywhere in a field are ignored.
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (!is_blank(c)) s += c;
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && is_sign(s[i])) negative = s[i++] == '-';
  if (i == s.size()) {  // empty, or a sign alone
    value = 0.0;
    return true;
  }

  std::string digits;  // significant digits of the mantissa, leading zeros dropped
  long after_point = 0;
  bool point = false;
  bool any_digit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (is_digit(c)) {
      any_digit = true;
      if (!digits.empty() || c != '0') digits += c;
      if (point) ++after_point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A point without digits, such as "." or "-.", is refused.
  if (!any_digit) return false;

  // Exponent: a letter E or D with an optional sign, or a bare sign, then digits.
  bool has_exponent = false;
  long exponent = 0;
  if (i < s.size()) {
    char c = s[i];
    bool exponent_negative = false;
    // A D exponent or a bare sign also starts an exponent, so "1.5D-3" and "1.5-3" both read
    // 0.0015.
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      if (i < s.size() && is_sign(s[i])) exponent_negative = s[i++] == '-';
    } else if (is_sign(c)) {
      exponent_negative = c == '-';
      ++i;
    } else {
      return false;
    }
    // An exponent letter or sign with no digits after it, as in "1E" or "2.0E+", is refused.
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return false;
      // Once the exponent reaches kExponentLimit it stops growing, but its remaining characters
      // are still checked to be digits.
      if (exponent < kExponentLimit) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
    has_exponent = true;
  }

  // An all-zero mantissa reads 0 whatever its exponent, so "0E999" is accepted. The sign is
  // dropped here, so "-0.0" reads +0.0.
  if (digits.empty()) {
    value = 0.0;
    return true;
  }
  // value = 0.digits... scaled: the digits as an integer times 10^power.
  long power = exponent - after_point;
  if (!point) power -= implied_decimals;
  if (!has_exponent) power -= scale;
  // This is the decimal order of the leading digit: "12345e-2" has order 5 - 1 - 2 = 2. Above 310
  // the value surely exceeds the largest double and is refused; below -400 it is surely under the
  // smallest subnormal and reads 0. Orders in between are left to from_chars.
  const long magnitude = static_cast<long>(digits.size()) - 1 + power;  // decimal order
  if (magnitude > 310) return false;
  if (magnitude < -400) {
    value = 0.0;
    return true;
  }
  digits += 'e';
  digits += std::to_string(power);
  double v = 0.0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // For an order near the limits from_chars decides: a positive order that is out of range
  // overflows and is refused, while a negative one underflows to 0.
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return false;
    v = 0.0;  // below the smallest double
  } else if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

// Leading blanks and one point are skipped, and the next letter decides; anything after it is
// ignored, so ".TRUE.", "t" and "Fxyz" are all accepted. A blank field reads false, and a field
// holding only blanks and a point is refused.
bool parse_fortran_logical(std::string_view text, bool& value) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i == text.size()) {
    value = false;
    return true;
  }
  if (text[i] == '.') ++i;
  if (i == text.size()) return false;
  switch (text[i]) {
    case 'T':
    case 't': value = true; return true;
    case 'F':
    case 'f': value = false; return true;
    default: return false;
  }
}

// ------------------------------------------------------------------------------------
// FormattedRead

FormattedRead::FormattedRead(RecordSource& source, const FormatSpec& spec)
    : spec_(&spec), source_(source) {
  // The spec is kept by pointer, so it must outlive this read. The first record is read at once,
  // so a read on an exhausted source throws EndOfFileError here.
  start_record();
}

FormattedRead::FormattedRead(RecordSource& source, std::string_view format)
    : spec_(nullptr), owned_spec_(format), source_(source) {
  // spec_ is set after owned_spec_ has been built from the format text, so the rest of the class
  // uses spec_ whichever constructor ran.
  spec_ = &owned_spec_;
  start_record();
}

// column_ is a 0-based offset into record_; messages add 1. Every record change, whether at the
// start, on "/" or on reversion, goes through here and can throw EndOfFileError.
void FormattedRead::start_record() {
  if (!source_.read_record(record_)) {
    throw EndOfFileError(source_.source_name(), source_.record_number());
  }
  column_ = 0;
}

// Columns may move past the record's end, where take_field supplies blanks. T counts columns from
// 1, so T1 and T0 both go to the first column, and TL clamps at the first column: at column_ 10,
// TL4 gives 6 and TL20 gives 0. kP sets the scale used by later real reads until it is changed.
void FormattedRead::apply_control(const EditItem& item) {
  switch (item.kind) {
    case EditKind::Skip: column_ += static_cast<std::size_t>(item.count); break;
    case EditKind::TabTo: column_ = item.count > 0 ? static_cast<std::size_t>(item.count) - 1 : 0; break;
    case EditKind::TabLeft: {
      auto n = static_cast<std::size_t>(item.count);
      column_ = n > column_ ? 0 : column_ - n;
      break;
    }
    case EditKind::NewRecord: start_record(); break;
    case EditKind::Scale: scale_ = item.count; break;
    case EditKind::BlankNull: blank_zero_ = false; break;
    case EditKind::BlankZero: blank_zero_ = true; break;
    case EditKind::Colon: break;  // items remain, so reading goes on
    case EditKind::Literal:
      throw std::invalid_argument("format \"" + spec_->text() +
                                  "\": a literal cannot be used for input");
    default: break;  // data descriptors never reach here
  }
}

// item_ persists between calls, so each >> resumes the item list where the last one stopped. The
// check for data items comes first because otherwise the loop would revert and read records for
// ever.
const EditItem& FormattedRead::next_data_item() {
  const auto& items = spec_->items();
  if (!spec_->has_data_items()) {
    throw std::invalid_argument("format \"" + spec_->text() +
                                "\" has no data descriptor for the items to read");
  }
  while (true) {
    if (item_ >= items.size()) {
      // Reversion: the items outlast the list; go on from the reversion point on the
      // next record. A reversion part without data would read records for ever.
      bool reverted_part_has_data = false;
      // The reverted part is checked on every reversion: without a data item there, the loop would
      // read records until the end of file.
      for (std::size_t k = spec_->reversion_index(); k < items.size(); ++k) {
        reverted_part_has_data = reverted_part_has_data || items[k].is_data();
      }
      if (!reverted_part_has_data) {
        throw std::invalid_argument("format \"" + spec_->text() +
                                    "\": the group it reverts to has no data descriptor");
      }
      start_record();
      item_ = spec_->reversion_index();
      continue;
    }
    const EditItem& item = items[item_++];
    if (item.is_data()) return item;
    apply_control(item);
  }
}

// Always returns exactly width characters, blank-padded past the record's end, and moves column_
// by the full width even past the end. Example: record "12", column_ 0, width 5 gives "12   " with
// first_column 1 and column_ 5; BN then reads 12 and BZ reads 12000. A negative width takes an
// empty field.
std::string FormattedRead::take_field(int width, int& first_column) {
  first_column = static_cast<int>(column_) + 1;
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  std::string field(w, ' ');  // the record is padded with blanks past its end
  if (column_ < record_.size()) {
    std::size_t n = std::min(w, record_.size() - column_);
    field.replace(0, n, record_, column_, n);
  }
  column_ += w;
  log_field(first_column, width, field);
  return field;
}

void FormattedRead::log_field(int first_column, int width, const std::string& field) const {
  FieldLog* log = source_.field_log();
  if (log == nullptr) return;
  // The last column uses a width of at least 1, so an empty field is logged with its first and
  // last columns equal.
  log->push_back({source_.source_name(), source_.record_number(), first_column,
                  first_column + std::max(width, 1) - 1, trim(field)});
}

// Under BZ the blanks of a numeric field after its first non-blank are zeros (so
// trailing blanks scale the value); under BN they are ignored, which the conversions do.
std::string FormattedRead::numeric_field(const std::string& field) const {
  // Leading blanks are dropped and later ones become zeros: "  1 2 " becomes "1020".
  if (!blank_zero_) return field;
  std::string s;
  bool started = false;
  for (char c : field) {
    if (!started && is_blank(c)) continue;
    started = true;
    s += is_blank(c) ? '0' : c;
  }
  return s;
}

void FormattedRead::conversion_error(int first_column, int width,
                                     const std::string& problem) const {
  // The text as it stands in the record (the padding past its end is not shown).
  std::string text;
  // substr stops at the record's end, and a field lying wholly past the end shows empty text. The
  // last column reported is still first_column + width - 1.
  auto start = static_cast<std::size_t>(first_column - 1);
  if (start < record_.size()) text = record_.substr(start, static_cast<std::size_t>(width));
  throw InputError(source_.source_name(), source_.record_number(), first_column,
                   first_column + width - 1, text, problem);
}

FormattedRead& FormattedRead::operator>>(long& value) {
  const EditItem& item = next_data_item();
  if (item.kind != EditKind::Integer && item.kind != EditKind::General) {
    item_mismatch(*spec_, item, "an integer");
  }
  int first = 0;
  std::string field = take_field(item.width, first);
  long v = 0;
  if (!parse_fortran_integer(numeric_field(field), v)) {
    conversion_error(first, item.width, "Cannot read an integer");
  }
  value = v;
  return *this;
}

FormattedRead& FormattedRead::operator>>(int& value) {
  long v = 0;
  *this >> v;
  // The long read has already moved column_ past the field, so the field's first column is column_
  // - width + 1. Example: I12 holding "  3000000000" reads as a long but exceeds INT_MAX and is
  // refused.
  if (v < INT_MIN || v > INT_MAX) {
    // The field just read ends at the current column.
    int width = spec_->items()[item_ - 1].width;
    conversion_error(static_cast<int>(column_) - width + 1, width, "Cannot read an integer");
  }
  value = static_cast<int>(v);
  return *this;
}

FormattedRead& FormattedRead::operator>>(double& value) {
  const EditItem& item = next_data_item();
  if (!is_real_kind(item.kind)) item_mismatch(*spec_, item, "a real");
  int first = 0;
  std::string field = take_field(item.width, first);
  double v = 0.0;
  // The descriptor's digits count gives the implied decimals; a negative count is read as none.
  // scale_ is the last kP seen in this read.
  if (!parse_fortran_real(numeric_field(field), item.digits < 0 ? 0 : item.digits, scale_, v)) {
    conversion_error(first, item.width, "Cannot read a real number");
  }
  value = v;
  return *this;
}

FormattedRead& FormattedRead::operator>>(bool& value) {
  const EditItem& item = next_data_item();
  if (item.kind != EditKind::Logical && item.kind != EditKind::General) {
    item_mismatch(*spec_, item, "a logical");
  }
  int first = 0;
  std::string field = take_field(item.width, first);
  bool v = false;
  // Logical fields skip numeric_field, because BZ only affects numbers.
  if (!parse_fortran_logical(field, v)) {
    conversion_error(first, item.width, "Cannot read a logical value");
  }
  value = v;
  return *this;
}

FormattedRead& FormattedRead::operator>>(std::string& value) {
  const EditItem& item = next_data_item();
  if (item.kind != EditKind::Alpha && item.kind != EditKind::General) {
    item_mismatch(*spec_, item, "a character");
  }
  // An A descriptor without a width takes the rest of the record unpadded, then leaves column_ at
  // the record's end, or where it was if already past it.
  if (item.width < 0) {
    // A without a width: the rest of the record as it is, without padding.
    value = column_ < record_.size() ? record_.substr(column_) : std::string();
    log_field(static_cast<int>(column_) + 1, static_cast<int>(value.size()), value);
    column_ = std::max(column_, record_.size());
    return *this;
  }
  int first = 0;
  value = take_field(item.width, first);
  return *this;
}

// Applies the control items that follow the last data item read, so a format ending in "/" or X
// still moves on. It stops at a colon or at the next data item, and never reverts.
void FormattedRead::finish() {
  const auto& items = spec_->items();
  while (item_ < items.size()) {
    const EditItem& item = items[item_];
    if (item.is_data() || item.kind == EditKind::Colon) break;
    ++item_;
    apply_control(item);
  }
}

// ------------------------------------------------------------------------------------
// ListRead

ListRead::ListRead(RecordSource& source) : source_(source) {}

void ListRead::read_record() {
  if (!source_.read_record(record_)) {
    throw EndOfFileError(source_.source_name(), source_.record_number());
  }
  // first_record_ keeps the number of the first record this statement read. A value of 0 means
  // none has been read yet.
  if (first_record_ == 0) first_record_ = source_.record_number();
  have_record_ = true;
  column_ = 0;
}

// Returns false for a null value and after a slash, leaving the caller's variable unchanged.
// Example: "3*1.5, ,2*" gives 1.5 three times, then one null from the comma after a comma, then
// two nulls from "2*".
bool ListRead::next_value(Value& value) {
  if (slash_seen_) return false;
  if (repeat_left_ > 0) {
    --repeat_left_;
    if (repeat_is_null_) return false;
    value = repeat_value_;
    return true;
  }
  if (!have_record_) read_record();

  // Find the start of the next value: blanks and record ends separate values, a comma
  // right after another comma (or at the start of the statement) is a null value.
  while (true) {
    while (column_ < record_.size() && is_blank(record_[column_])) ++column_;
    // A record end separates values, so values run on into the following records. A statement
    // whose items outlast the file ends in EndOfFileError.
    if (column_ >= record_.size()) {
      read_record();
      continue;
    }
    char c = record_[column_];
    if (c == ',') {
      ++column_;
      if (after_comma_) return false;
      after_comma_ = true;  // the comma ends the value before the blanks
      continue;
    }
    if (c == '/') {
      slash_seen_ = true;
      return false;
    }
    break;
  }

  // r*value or r*
  long repeat = 1;
  bool repeated = false;
  std::size_t p = column_;
  while (p < record_.size() && is_digit(record_[p])) ++p;
  // Digits followed by "*" are a repeat count. A count of 0 is refused, and a sign cannot appear
  // because only digits are scanned.
  if (p > column_ && p < record_.size() && record_[p] == '*') {
    Value count;
    count.first_column = static_cast<int>(column_) + 1;
    count.last_column = static_cast<int>(p) + 1;
    count.raw = record_.substr(column_, p + 1 - column_);
    if (!parse_fortran_integer(std::string_view(record_).substr(column_, p - column_), repeat) ||
        repeat <= 0) {
      conversion_error(count, "Cannot read a repeat count");
    }
    repeated = true;
    column_ = p + 1;
  }
  // "r*" followed by a blank, comma, slash or record end stands for r null values.
  const bool is_null =
      repeated && (column_ >= record_.size() || is_blank(record_[column_]) ||
                   record_[column_] == ',' || record_[column_] == '/');
  Value v;
  if (!is_null) scan_value(v);
  skip_separator();

  repeat_left_ = repeat - 1;
  repeat_is_null_ = is_null;
  // The value is kept only when copies remain. repeat_left_ then serves them at the top of later
  // calls without reading the record.
  if (repeat_left_ > 0 && !is_null) repeat_value_ = v;
  if (is_null) return false;
  value = std::move(v);
  return true;
}

// A quoted value must close on the same record, a doubled quote inside it stands for one quote,
// and a separator must follow it: 'it''s' gives text "it's" with raw text keeping the quotes.
// first_column and last_column are 1-based and inclusive, because column_ ends one past the value.
void ListRead::scan_value(Value& value) {
  const std::size_t start = column_;
  value.first_column = static_cast<int>(start) + 1;
  const char quote = record_[start];
  if (quote == '\'' || quote == '"') {
    value.quoted = true;
    ++column_;
    while (true) {
      if (column_ >= record_.size()) {
        value.raw = record_.substr(start);
        value.last_column = static_cast<int>(record_.size());
        conversion_error(value, "Character value without its closing quote");
      }
      char c = record_[column_++];
      if (c == quote) {
        if (column_ < record_.size() && record_[column_] == quote) {
          value.text += quote;
          ++column_;
          continue;
        }
        break;
      }
      value.text += c;
    }
    value.raw = record_.substr(start, column_ - start);
    value.last_column = static_cast<int>(column_);
    if (column_ < record_.size() && !is_blank(record_[column_]) && record_[column_] != ',' &&
        record_[column_] != '/') {
      conversion_error(value, "No separator after a character value");
    }
    return;
  }
  // An unquoted value runs to a blank, comma, slash or record end, so in "2/" the slash ends both
  // the value and the statement.
  while (column_ < record_.size() && !is_blank(record_[column_]) && record_[column_] != ',' &&
         record_[column_] != '/') {
    ++column_;
  }
  value.text = record_.substr(start, column_ - start);
  value.raw = value.text;
  value.last_column = static_cast<int>(column_);
}

// Consumes the separator after a value: blanks and at most one comma. A "/" is left for
// the next value to find; a record end is a separator of its own.
void ListRead::skip_separator() {
  while (column_ < record_.size() && is_blank(record_[column_])) ++column_;
  // after_comma_ records whether a comma was consumed. A second comma met next then stands for a
  // null value.
  if (column_ < record_.size() && record_[column_] == ',') {
    ++column_;
    after_comma_ = true;
  } else {
    after_comma_ = false;
  }
}

bool ListRead::next_logged_value(Value& value) {
  const bool found = next_value(value);
  // A null value is logged too, with columns 0 and empty text, so the log has one entry for every
  // item.
  log_value(found ? &value : nullptr);
  return found;
}

void ListRead::log_value(const Value* value) const {
  FieldLog* log = source_.field_log();
  if (log == nullptr) return;
  if (value == nullptr) {
    log->push_back({source_.source_name(), source_.record_number(), 0, 0, ""});
  } else {
    log->push_back({source_.source_name(), source_.record_number(), value->first_column,
                    value->last_column, value->raw});
  }
}

void ListRead::conversion_error(const Value& value, const std::string& problem) const {
  throw InputError(source_.source_name(), source_.record_number(), value.first_column,
                   value.last_column, value.raw, problem);
}

ListRead& ListRead::operator>>(long& value) {
  Value v;
  if (!next_logged_value(v)) return *this;
  long x = 0;
  // has_digit refuses a lone sign, which the parser would read as 0, and a point makes parsing
  // fail, so "1.0" is refused as an integer.
  if (v.quoted || !has_digit(v.text) || !parse_fortran_integer(v.text, x)) {
    conversion_error(v, "Cannot read an integer");
  }
  value = x;
  return *this;
}

ListRead& ListRead::operator>>(int& value) {
  Value v;
  if (!next_logged_value(v)) return *this;
  long x = 0;
  if (v.quoted || !has_digit(v.text) || !parse_fortran_integer(v.text, x) || x < INT_MIN ||
      x > INT_MAX) {
    conversion_error(v, "Cannot read an integer");
  }
  value = static_cast<int>(x);
  return *this;
}

ListRead& ListRead::operator>>(double& value) {
  Value v;
  if (!next_logged_value(v)) return *this;
  double x = 0.0;
  // List input uses no implied decimals and no scale factor.
  if (v.quoted || !has_digit(v.text) || !parse_fortran_real(v.text, 0, 0, x)) {
    conversion_error(v, "Cannot read a real number");
  }
  value = x;
  return *this;
}

ListRead& ListRead::operator>>(bool& value) {
  Value v;
  if (!next_logged_value(v)) return *this;
  bool x = false;
  // Only the letter after an optional point counts, so an unquoted "Tuesday" reads true.
  if (v.quoted || !parse_fortran_logical(v.text, x)) {
    conversion_error(v, "Cannot read a logical value");
  }
  value = x;
  return *this;
}

ListRead& ListRead::operator>>(std::string& value) {
  Value v;
  // No conversion is done: a quoted or unquoted value is taken as text, and a null leaves the
  // string unchanged.
  if (next_logged_value(v)) value = std::move(v.text);
  return *this;
}

// Takes the first token after leading blanks and commas, ending at a blank, comma or slash, and
// tests it as a real number with at least one digit. Example: "  ,12.5 abc" gives "12.5", which is
// true, while "abc 1" and "/x" give false.
bool begins_with_number(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && (is_blank(text[first]) || text[first] == ',')) ++first;
  std::size_t end = first;
  while (end < text.size() && !is_blank(text[end]) && text[end] != ',' && text[end] != '/') ++end;
  const std::string_view token = text.substr(first, end - first);
  double value = 0.0;
  return !token.empty() && has_digit(token) && parse_fortran_real(token, 0, 0, value);
}

bool ListSpan::ran_into_next_item() const {
  // Both conditions must hold: the span reached a record after its first, and left begins with a
  // number as begins_with_number reads it.
  return last_record > first_record && begins_with_number(left);
}

// A statement that asked for no value still takes one record, so the next statement starts on the
// following record; this can throw EndOfFileError.
void ListRead::finish() {
  // Every statement uses at least one record; what is left on it is skipped.
  if (!have_record_) read_record();
}

}  // namespace quendal
