// libmex: the gateway's error and warning channel.
#include <cstdio>
#include <optional>
#include <string>

#include "host/mex.h"

namespace {
std::optional<std::string> last_error;
}  // namespace

extern "C" {

void mexErrMsgTxt(const char* msg) { last_error = msg != nullptr ? msg : ""; }

void mexWarnMsgTxt(const char* msg) { std::fprintf(stderr, "Warning: %s\n", msg != nullptr ? msg : ""); }

const char* mexLastError(void) { return last_error ? last_error->c_str() : nullptr; }

void mexClearError(void) { last_error.reset(); }

}  // extern "C"
