// quendal: runs one catchment simulation from its run-data file.
//   quendal -f path/rundata_<name>.txt
//   quendal -c <catchment>      (looked up in catchments.txt)
// Exit status: 0 normal end, 1 fatal error, 2 stop without summary (command line,
// run files, date checks), 3 unreadable input value, 4 internal error. Memory that runs
// out is fatal error 1092 (status 1).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "frame/main_program.h"
#include "include/model.h"

namespace {

// Descriptors 0, 1 and 2 are held before any file is opened: a run started with one of
// them closed (">&-", as some launchers leave it) would otherwise have its first opened
// file take that number, and the console would be written into a result. A closed one
// is opened on the null device. False when that cannot be done.
bool hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    // The lower ones are open by now, so the null device takes this number; should it
    // not, it is moved there.
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!hold_standard_descriptors()) {
    std::fputs("quendal: cannot open /dev/null for a closed standard input or output\n", stderr);
    return 2;
  }
  // A write past the process's limit on the size of files would otherwise end the
  // program with a signal, before it can say which file and close the others; ignored,
  // the write fails with "File too large" and the run stops with its own error.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string current_dir;
  if (char* cwd = getcwd(nullptr, 0)) {
    current_dir = cwd;
    free(cwd);
  }
  try {
    quendal::Model model;
    return quendal::run_program(args, current_dir, model);
  } catch (const std::bad_alloc&) {
    // Before the run's own report could be made (the run reports 1092 itself).
    std::fputs("quendal: FATAL ERROR 1092: MEMORY RAN OUT before the run could start\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quendal: internal error: %s\n", e.what());
    return 4;
  }
}
