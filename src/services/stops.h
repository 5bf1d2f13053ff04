// The ways a run stops before its normal end.
//
// Nothing below main() calls exit(): a stop is an exception that main() turns into the
// exit status, so a test can run a failing case and read what was reported.
//   FatalError     fatal REPORT_ERROR (summary already printed)        exit 1
//   ImmediateStop  a stop without summary ("ABNORMAL END", date traps) exit 2
//   InputError     a number or field that cannot be read from a file  exit 3
//   OutputWriteError  a write or flush of an output file failed; the run reports it
//                  as a fatal error (exit 1)
//   std::bad_alloc (OutOfMemory)  memory ran out; the run reports it as fatal error
//                  1092 (exit 1)
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendal {

struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& what) : std::runtime_error(what) {}
};

struct ImmediateStop : std::runtime_error {
  explicit ImmediateStop(const std::string& what) : std::runtime_error(what) {}
};

struct InputError : std::runtime_error {
  InputError(const std::string& file, long record, int first_column, int last_column,
             const std::string& text, const std::string& problem);
  std::string file;
  long record;
  int first_column;
  int last_column;
  std::string text;
  // Lines that say more than the message (the item being read, the count of another
  // file that the reading followed): a reader adds them as the error passes on its way
  // out, and whoever reports the error writes them after its message.
  std::vector<std::string> details;
};

// A read that reached the end of its file. Readers that treat the end of a file as a
// normal event (met data, series) catch this; anywhere else it ends the run as an
// input error.
struct EndOfFileError : InputError {
  EndOfFileError(const std::string& file, long record);
};

// A write or a flush of an output file failed (a full disk, an I/O error): `file` and
// the system's `reason`. Thrown by the unit that failed, turned by the run into a fatal
// report that names both.
struct OutputWriteError : std::runtime_error {
  OutputWriteError(const std::string& file, const std::string& reason)
      : std::runtime_error(file + ": " + reason), file(file), reason(reason) {}
  std::string file;
  std::string reason;
};

// Memory ran out while `sized` was being made (a std::bad_alloc with what was being
// sized, when a step says so). The text is held in the exception itself: making it must
// not ask for memory when there is none.
struct OutOfMemory : std::bad_alloc {
  explicit OutOfMemory(std::string_view what_sized) noexcept {
    const std::size_t n = std::min(what_sized.size(), sizeof sized - 1);
    std::memcpy(sized, what_sized.data(), n);
    sized[n] = '\0';
  }
  const char* what() const noexcept override { return sized; }
  char sized[240];
};

// Runs `step`, which sizes `what_sized` ("the subsurface cells, 812 elements x 40
// cells"); an allocation that fails within it leaves as OutOfMemory naming that. A step
// sized within another keeps its own, nearer name.
template <class Step>
decltype(auto) sizing(std::string_view what_sized, Step&& step) {
  try {
    return step();
  } catch (const OutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(what_sized);
  }
}

constexpr int EXIT_NORMAL = 0;
constexpr int EXIT_FATAL_ERROR = 1;
constexpr int EXIT_IMMEDIATE_STOP = 2;
constexpr int EXIT_INPUT_ERROR = 3;

}  // namespace quendal
