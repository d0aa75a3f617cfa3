#include "host/run_error.h"

namespace tovlex::run {

namespace {

void appendEscaped(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xf];
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text.substr(0, kQuoteLimit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || c == '\\') {
      appendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  out += "'";
  if (text.size() > kQuoteLimit) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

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
