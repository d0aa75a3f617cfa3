// tovlex-run streams its input: memory does not grow with the input, and a
// bad line late in the input ends a run to standard output after the rows
// before it.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>

#include "tests/cli_support.h"

namespace {

using tovlex::test::runTovlex;
using tovlex::test::TempDir;

// `rows` rows of full-precision numbers, about 70 bytes each.
void writeCsv(const std::filesystem::path& path, long rows, const std::string& last = "") {
  std::ofstream out(path, std::ios::binary);
  out << "time_in,phase_a,phase_b,phase_c\n";
  char line[160];
  for (long n = 0; n < rows; ++n) {
    const double t = static_cast<double>(n) / 12800.0;
    char* at = line;
    for (const double v : {t, 0.1 + t, -0.7 * t, t / 3.0}) {
      at = std::to_chars(at, line + sizeof line, v).ptr;
      *at++ = ',';
    }
    at[-1] = '\n';
    out.write(line, at - line);
  }
  out << last;
}

tovlex::test::RunResult echoTo(const std::filesystem::path& csv, const std::string& output) {
  return runTovlex(
      {"--block", tovlex::test::echoBlockPath().string(), "--input", csv.string(), "--output", output});
}

TEST(CliStream, MemoryDoesNotGrowWithTheInput) {
  TempDir dir;
  writeCsv(dir / "small.csv", 1000);
  writeCsv(dir / "large.csv", 1'000'000);
  const auto largeBytes = std::filesystem::file_size(dir / "large.csv");
  ASSERT_GT(largeBytes, 50u << 20);
  const auto small = echoTo(dir / "small.csv", (dir / "small.out").string());
  const auto large = echoTo(dir / "large.csv", (dir / "large.out").string());
  ASSERT_EQ(small.exitCode, 0) << small.err;
  ASSERT_EQ(large.exitCode, 0) << large.err;
  EXPECT_GT(std::filesystem::file_size(dir / "large.out"), largeBytes);
  // A copy of the input would alone be 50 MB more.
  EXPECT_LT(large.maxRssKb - small.maxRssKb, 8 * 1024)
      << "small " << small.maxRssKb << " kB, large " << large.maxRssKb << " kB";
}

TEST(CliStream, LateBadLineEndsStandardOutputAfterTheRowsBeforeIt) {
  TempDir dir;
  writeCsv(dir / "in.csv", 5000, "0,1,2,x\n");
  const auto r =
      runTovlex({"--block", tovlex::test::echoBlockPath().string(), "--input", (dir / "in.csv").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, (dir / "in.csv").string() + ":5002:7: invalid number 'x' in column phase_c\n");
  const auto text = tovlex::test::lines(r.out);
  ASSERT_EQ(text.size(), 5001u);
  EXPECT_TRUE(text.back().starts_with("5000,")) << text.back();
}

// A bad line read in one batch with the rows before it: those rows run and
// are written first, and the failure reported is the first in row order.
TEST(CliStream, FirstFailureInRowOrderIsReportedAfterTheRowsBeforeIt) {
  struct Case {
    const char* name;
    const char* rows;
    int exitCode;
    const char* err;  // after the input file's name, or in full
    std::size_t written;
  };
  const Case cases[] = {
      {"BadLineAfterGoodRows", "0,1,2,3\n0.01,1,2,3\n0.02,1,2,x\n0.03,1,2,3\n", 2,
       ":4:10: invalid number 'x' in column phase_c\n", 2},
      {"BlockErrorBeforeABadLine", "0,1,2,3\n-1,1,2,3\n0.02,1,2,x\n", 1,
       "tovlex-run: tovlex_echo_sf: Outputs at step 2: echo: time_in -1\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    tovlex::test::writeText(dir / "in.csv", std::string("time_in,phase_a,phase_b,phase_c\n") + c.rows);
    const auto r =
        runTovlex({"--block", tovlex::test::echoBlockPath().string(), "--input", (dir / "in.csv").string()});
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string err = c.err[0] == ':' ? (dir / "in.csv").string() + c.err : c.err;
    EXPECT_EQ(r.err, err);
    const auto text = tovlex::test::lines(r.out);
    ASSERT_EQ(text.size(), 1 + c.written) << r.out;
    for (std::size_t n = 1; n <= c.written; ++n) EXPECT_TRUE(text[n].starts_with(std::to_string(n) + ","));
  }
}

TEST(CliStream, LateBadLineLeavesAnOutputFileAsItWas) {
  TempDir dir;
  writeCsv(dir / "in.csv", 5000, "0,1,2,x\n");
  tovlex::test::writeText(dir / "out.csv", "previous\n");
  const auto r = echoTo(dir / "in.csv", (dir / "out.csv").string());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(tovlex::test::readText(dir / "out.csv"), "previous\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.csv", "out.csv"}));
}

}  // namespace
