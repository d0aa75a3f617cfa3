// Where the tests find the deliverables, the test fixtures and tovlex-run,
// and a scratch directory per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/block_paths.h"

namespace tovlex::test {

// Names of every deliverable the project builds.
inline std::vector<std::string> buildNames() {
  std::vector<std::string> names;
  std::istringstream list(TOVLEX_BUILD_LIST);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

inline std::filesystem::path echoBlockPath() { return block_path(TOVLEX_FIXTURE_DIR, "tovlex_echo_sf"); }

// Test names for parameterized cases: the case's `name`, or the string itself.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& tested) const {
    if constexpr (std::is_convertible_v<Param, std::string>) {
      return tested.param;
    } else {
      return tested.param.name;
    }
  }
};

// A failing case prints as its name; bring in with `using` beside the case
// type so that the printer finds it.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovlex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // The names of the entries, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tovlex::test
