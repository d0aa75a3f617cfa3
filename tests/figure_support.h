// What the measurement programs behind the README's figures share: the six
// deliverables and a small command-line reader.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tovlex::figures {

// A deliverable's name and sampling rate. The class is read from the name, so a name without
// "mclass" counts as P-class.
struct Block {
  const char* name;
  int fsamp;
  bool mclass() const { return std::string_view(name).find("mclass") != std::string_view::npos; }
  const char* block_class() const { return mclass() ? "M-class" : "P-class"; }
};

// Arguments::block() returns references into this table, which stay valid for the whole program.
inline constexpr Block kBlocks[] = {
    {"tovlex_pclass_12800_sf", 12800}, {"tovlex_pclass_10000_sf", 10000}, {"tovlex_pclass_4000_sf", 4000},
    {"tovlex_mclass_12800_sf", 12800}, {"tovlex_mclass_10000_sf", 10000}, {"tovlex_mclass_4000_sf", 4000},
};

// Never returns, which lets callers such as block() end without a return statement.
[[noreturn]] inline void usage_error(const std::string& message, const char* usage) {
  std::fprintf(stderr, "%s\nusage: %s\n", message.c_str(), usage);
  std::exit(2);
}

// The arguments after the program name, taken one option at a time.
class Arguments {
 public:
  // Keeps views into argv, not copies, and skips argv[0], so argc must be at least 1.
  Arguments(int argc, char** argv, const char* usage) : args_(argv + 1, argv + argc), usage_(usage) {}

  bool done() const { return next_ == args_.size(); }
  // Does not check the end, so call it only while done() is false.
  std::string_view option() { return args_[next_++]; }

  // Takes the next argument whatever it looks like, even one that starts with dashes.
  std::string_view text(std::string_view option) {
    if (done()) usage_error(std::string(option) + ": missing value", usage_);
    return args_[next_++];
  }

  // The whole text must be consumed: "1.5x" stops at the x and is refused, as is a value out of
  // range.
  double number(std::string_view option) {
    const std::string_view v = text(option);
    double x = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
      usage_error(std::string(option) + ": not a number: '" + std::string(v) + "'", usage_);
    }
    return x;
  }

  long count(std::string_view option) {
    const double x = number(option);
    // The negated range test also refuses NaN and runs before the cast, which keeps the cast in
    // range. 1e3 passes as 1000, while 2.5 becomes 2 and is refused.
    if (!(x >= 1 && x <= 1e9) || x != static_cast<double>(static_cast<long>(x))) {
      usage_error(std::string(option) + ": not a count from 1", usage_);
    }
    return static_cast<long>(x);
  }

  const Block& block(std::string_view option) {
    const std::string_view v = text(option);
    for (const Block& b : kBlocks) {
      if (v == b.name) return b;
    }
    usage_error(std::string(option) + ": unknown block '" + std::string(v) + "'", usage_);
  }

  [[noreturn]] void unknown(std::string_view option) const {
    usage_error("unknown option '" + std::string(option) + "'", usage_);
  }

 private:
  std::vector<std::string_view> args_;
  std::size_t next_ = 0;
  const char* usage_;
};

}  // namespace tovlex::figures
