/*
 * Turns each shown Shift-JIS line into escaped UTF-8 on stdout and flushes it at once; the first
 * write or flush that fails is reported on stderr and sets the shared WriteFailed flag, which
 * silences every later call and which TraceWriteFailed returns.
 */
#include "app/author/TextTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/Printable.h"
#include "platform/text/Cp932.h"

namespace {

bool WriteFailed = false;

}  // namespace

void WriteTraceLine(const std::string& line) {
  if (WriteFailed) return;
  const std::string text = platform::Printable(platform::Cp932ToUtf8(line)) + "\n";
  // Cleared first, so that a failure that sets no errno is reported as "write error" rather than
  // with a stale message.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    const int error = errno;
    WriteFailed = true;
    std::fprintf(stderr, "morvi: cannot write the --trace output: %s; the story plays on\n",
                 error != 0 ? std::strerror(error) : "write error");
    std::fflush(stderr);
  }
}

bool TraceWriteFailed() {
  return WriteFailed;
}
