#include "host/run_error.h"

namespace tovlex::run {

namespace {

void appendEscaped(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xf];
}

// The first `limit` bytes of `text` between `open` and `close`, bytes
// outside printable ASCII (and the backslash if `backslash`) escaped; then
// the full length if it was cut.
std::string shown(std::string_view text, std::size_t limit, bool backslash, std::string_view open,
                  std::string_view close) {
  std::string out(open);
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || (backslash && c == '\\')) {
      appendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  out += close;
  if (text.size() > limit) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

OutOfMemory::OutOfMemory(std::string_view what, std::size_t bytes)
    : std::runtime_error("out of memory allocating " + std::string(what) + " (" + std::to_string(bytes) +
                         " bytes)") {}

std::string quote(std::string_view text) { return shown(text, kQuoteLimit, true, "'", "'"); }

std::string quoteName(std::string_view name) { return shown(name, kNameLimit, false, "'", "'"); }

std::string nameText(std::string_view name) { return shown(name, kNameLimit, false, "", ""); }

std::string oneLine(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') {
      out += ' ';
    } else if (byte < 0x20 || byte == 0x7f) {
      appendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tovlex::run
