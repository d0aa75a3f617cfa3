// tovlex-run on good input: the built-in signal, CSV input in any column
// order, the number format, the output file and --describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "host/simstruc.h"
#include "tests/cli_support.h"

namespace {

using tovlex::test::lines;
using tovlex::test::runTovlex;
using tovlex::test::TempDir;

// Echo-block tests index rows by these columns: 2 to 4 carry phase_a, phase_b and phase_c back, 5
// the coefficients and 6 the report mode. A change in column order breaks those indices as well as
// the header checks.
const std::string kOutputHeader = "step,time_tag,magnitude,phase_angle,frequency,rocof,report_strobe";

// Splits at every comma and knows no quoting. Empty cells are kept, so "a,,b" gives three fields
// and an empty line gives one empty field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(',', start)) != std::string::npos; start = at + 1) {
    out.push_back(line.substr(start, at - start));
  }
  // The last field has no comma after it, so the loop never adds it.
  out.push_back(line.substr(start));
  return out;
}

// The whole text must be one number: a leading space or trailing characters fail the test. The
// failure is not fatal, and text that does not parse at all returns 0.
double number(const std::string& text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
  return v;
}

// Runs the echo block over `csv` with extra options; the output rows.
std::vector<std::vector<std::string>> echo(const std::string& csv, std::vector<std::string> options = {}) {
  TempDir dir;
  tovlex::test::writeText(dir / "in.csv", csv);
  std::vector<std::string> args{"--block", tovlex::test::echoBlockPath().string(), "--input",
                                (dir / "in.csv").string()};
  args.insert(args.end(), options.begin(), options.end());
  const auto r = runTovlex(args);
  // ASSERT_ macros need a function returning void, so these checks let echo() carry on after a
  // failure. Callers that index the rows check their number first.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto text = lines(r.out);
  EXPECT_FALSE(text.empty());
  // The conditional keeps text[0] from being read when the run printed nothing.
  EXPECT_EQ(text.empty() ? "" : text[0], kOutputHeader);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 1; i < text.size(); ++i) rows.push_back(fields(text[i]));
  return rows;
}

TEST(CliRun, PclassBlockRunsOutOfTheBoxOnTheBuiltInSignal) {
  const auto r = runTovlex({"--block", "tovlex_pclass_12800_sf"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto text = lines(r.out);
  // 12800 data rows and the header, from a run given neither --signal nor --input.
  ASSERT_EQ(text.size(), 12801u);
  EXPECT_EQ(text[0], kOutputHeader);
  for (std::size_t n = 1; n < text.size(); ++n) {
    const auto row = fields(text[n]);
    ASSERT_EQ(row.size(), 7u) << text[n];
    // Steps count from 1. With the header at text[0], the step equals the line's index.
    ASSERT_EQ(row[0], std::to_string(n));
    ASSERT_TRUE(row[6] == "0" || row[6] == "1") << text[n];
  }
}

TEST(CliRun, ReportsOnlyKeepsExactlyTheStrobeRows) {
  const auto all = runTovlex({"--block", "tovlex_pclass_12800_sf", "--signal", "freq=49.5,seconds=0.5"});
  const auto reports =
      runTovlex({"--block", "tovlex_pclass_12800_sf", "--signal", "freq=49.5,seconds=0.5", "--reports-only"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  ASSERT_EQ(reports.exitCode, 0) << reports.err;
  std::vector<std::string> expected;
  for (const auto& line : lines(all.out)) {
    // The header ends in ",report_strobe", so it has to be matched by itself. The comma in ",1"
    // makes the last field exactly 1.
    if (line == kOutputHeader || line.ends_with(",1")) expected.push_back(line);
  }
  // These two bounds keep the final comparison meaningful: at least one row has the strobe set,
  // and at least one row has to be dropped.
  EXPECT_GT(expected.size(), 1u);
  EXPECT_LT(expected.size(), lines(all.out).size());
  EXPECT_EQ(lines(reports.out), expected);
}

TEST(CliRun, ColumnsInAnyOrderReachTheirInputs) {
  // In the first row gain_1 is 5 and phase_0 is 4. The other coefficients keep their defaults, of
  // which only gain_2 is nonzero (1), so the digits are 0 5 1 4 0 0, printed as the number 51400.
  // The second row also has spaces around its cells, which must not change the values.
  const auto rows = echo(
      "phase_c,report_mode,phase_0,time_in,gain_1,phase_b,phase_a\n"
      "3.5,1,4,0.25,5,-2,1\n"
      " 7 ,0 ,0, 0.5 ,0,8,9\n");
  ASSERT_EQ(rows.size(), 2u);
  // rocof echoes the coefficients g0 g1 g2 p0 p1 p2 as digits.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "0.25", "1", "-2", "3.5", "51400", "1"}));
  // Both given coefficients are 0 here, which leaves 0 0 1 0 0 0. Leading zeros vanish in a
  // number, hence 1000.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "0.5", "9", "8", "7", "1000", "0"}));
}

// The same samples in two column orders give the same rows from a real block.
TEST(CliRun, PclassBlockReadsColumnsByName) {
  TempDir dir;
  std::string forward = "time_in,phase_a,phase_b,phase_c,gain_2,report_mode\n";
  std::string backward = "report_mode,gain_2,phase_c,phase_b,phase_a,time_in\n";
  // Shortest text that reads back to the same double. std::to_chars writes no terminating null, so
  // the string is built from the start of the buffer and the returned end.
  const auto text = [](double v) {
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
  };
  for (int n = 0; n < 3000; ++n) {
    const double t = n / 12800.0;
    const double w = 2 * std::numbers::pi * 50.5 * t;
    // Phase b lags a by a third of a turn and phase c leads it by the same, at 0.9 of the
    // amplitude. The three columns therefore differ, and mixing them up would change the block's
    // input. The report mode switches from 0 to 1 halfway, at row 1500.
    const std::string a = text(std::cos(w)), b = text(std::cos(w - 2 * std::numbers::pi / 3)),
                      c = text(0.9 * std::cos(w + 2 * std::numbers::pi / 3)), mode = n < 1500 ? "0" : "1";
    // Both files get the same strings, so the values read are identical to the last bit and the
    // outputs can be compared exactly.
    forward += text(t) + "," + a + "," + b + "," + c + ",1," + mode + "\n";
    backward += mode + ",1," + c + "," + b + "," + a + "," + text(t) + "\n";
  }
  tovlex::test::writeText(dir / "forward.csv", forward);
  tovlex::test::writeText(dir / "backward.csv", backward);
  const auto one =
      runTovlex({"--block", "tovlex_pclass_12800_sf", "--input", (dir / "forward.csv").string()});
  const auto two =
      runTovlex({"--block", "tovlex_pclass_12800_sf", "--input", (dir / "backward.csv").string()});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(two.exitCode, 0) << two.err;
  EXPECT_EQ(lines(one.out).size(), 3001u);
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both outputs of 3001
  // lines.
  EXPECT_TRUE(one.out == two.out);
}

// The host writes unchanged coefficients once; every change still reaches
// the block.
TEST(CliRun, CoefficientsThatChangeBetweenRowsReachTheBlock) {
  // Row 2 changes only the report mode, row 3 gain_0, row 4 nothing, row 5 phase_2, and row 6 sets
  // all three back to 0.
  const auto rows = echo(
      "time_in,phase_a,phase_b,phase_c,gain_0,phase_2,report_mode\n"
      "0,1,2,3,1,0,0\n0,1,2,3,1,0,1\n0,1,2,3,2,0,1\n0,1,2,3,2,0,1\n0,1,2,3,2,5,1\n0,1,2,3,0,0,0\n");
  std::vector<std::string> seen;
  for (const auto& row : rows) seen.push_back(row[5] + "/" + row[6]);
  // Row 5 has gain_0 2, the default gain_2 1 and phase_2 5, so 201005. Had the block kept its old
  // coefficients in the last row, that row would show 201005 again instead of 1000.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"101000/0", "101000/1", "201000/1", "201000/1", "201005/1", "1000/0"}));
}

// Spreadsheet programs write a UTF-8 byte-order mark before the header.
TEST(CliRun, AcceptsAByteOrderMarkBeforeTheHeader) {
  const auto plain = echo("time_in,phase_a,phase_b,phase_c\n0.5,1,2,3\n");
  const auto marked = echo(
      "\xef\xbb\xbf"
      "time_in,phase_a,phase_b,phase_c\n0.5,1,2,3\n");
  // Without this, two runs that both gave no rows would compare equal.
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked, plain);
}

// Empty lines (nothing, or a lone '\r') are skipped wherever they are; a
// line may hold 1 MiB of content, its line end not counted.
TEST(CliRun, EmptyLinesAndLineEndsLeaveTheRowsAsTheyAre) {
  const std::string header = "time_in,phase_a,phase_b,phase_c";
  // "0.5,4,5," takes 8 bytes and the final 6 takes one, so 2^20 - 9 spaces make exactly 2^20
  // bytes. The padding stands before the 6 and must not alter its value.
  const std::string longest = "0.5,4,5," + std::string((std::size_t{1} << 20) - 9, ' ') + "6";
  const std::pair<const char*, std::string> cases[] = {
      {"TrailingEmptyLine", header + "\n0,1,2,3\n0.5,4,5,6\n\n"},
      {"TrailingEmptyLines", header + "\n0,1,2,3\n0.5,4,5,6\n\n\n\n"},
      {"TrailingEmptyLineCrlf", header + "\r\n0,1,2,3\r\n0.5,4,5,6\r\n\r\n"},
      {"TrailingLoneCarriageReturn", header + "\n0,1,2,3\n0.5,4,5,6\n\r"},
      {"InnerEmptyLines", header + "\n\n0,1,2,3\n\n\n0.5,4,5,6\n"},
      {"InnerEmptyLinesCrlf", header + "\r\n\r\n0,1,2,3\r\n\r\n\r\n0.5,4,5,6\r\n"},
      {"InnerLoneCarriageReturn", header + "\n0,1,2,3\n\r\n0.5,4,5,6\n"},
      {"EmptyLinesBeforeTheHeader", "\n\r\n" + header + "\n0,1,2,3\n0.5,4,5,6\n"},
      {"ByteOrderMarkThenEmptyLine", "\xef\xbb\xbf\n" + header + "\n0,1,2,3\n0.5,4,5,6\n"},
      {"NoFinalLineEnd", header + "\n0,1,2,3\n\n0.5,4,5,6"},
      {"LongestLine", header + "\n0,1,2,3\n" + longest + "\n"},
      {"LongestLineCrlf", header + "\r\n0,1,2,3\r\n" + longest + "\r\n"},
      {"LongestLineAtTheEnd", header + "\n0,1,2,3\n" + longest},
  };
  const auto plain = echo(header + "\n0,1,2,3\n0.5,4,5,6\n");
  ASSERT_EQ(plain.size(), 2u);
  for (const auto& [name, csv] : cases) {
    SCOPED_TRACE(name);
    // The step column is compared too, so a skipped line must not use up a step number: the rows
    // stay 1 and 2.
    EXPECT_EQ(echo(csv), plain);
  }
}

// One input row plus command line options, with the coefficients and strobe expected back. header
// and values are appended to the fixed columns, so each is empty or starts with a comma, and both
// must add the same number of cells.
struct DefaultCase {
  const char* header;  // beyond time_in,phase_a,phase_b,phase_c
  const char* values;
  std::vector<std::string> options;
  const char* rocof;
  const char* strobe;
};

TEST(CliRun, OptionsFillOnlyTheColumnsTheInputLacks) {
  // A column in the input wins over the option for that coefficient alone. In the fifth case
  // gain_1 is 5 from the file while 7 and 9 come from the option, giving 759123. In the last,
  // phase_2 is 4 instead of 3 and report_mode stays 0 although the option says 1.
  const DefaultCase cases[] = {
      {"", "", {}, "1000", "0"},
      {"", "", {"--gain-coeffs", "1,2,3"}, "123000", "0"},
      {"", "", {"--phase-coeffs", "4,5,6"}, "1456", "0"},
      {"", "", {"--report-mode", "1"}, "1000", "1"},
      {",gain_1", ",5", {"--gain-coeffs", "7,8,9", "--phase-coeffs", "1,2,3"}, "759123", "0"},
      {",phase_2,report_mode", ",4,0", {"--phase-coeffs", "1,2,3", "--report-mode", "1"}, "1124", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " " + ::testing::PrintToString(c.options));
    const auto rows = echo(
        std::string("time_in,phase_a,phase_b,phase_c") + c.header + "\n0,1,2,3" + c.values + "\n", c.options);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][5], c.rocof);
    EXPECT_EQ(rows[0][6], c.strobe);
  }
}

// Outputs are printed in the shortest form that reads back to the same bits.
TEST(CliRun, NumbersKeepEveryBit) {
  // Text given as phase_a, then the text expected back. The long integer is printed in fixed form
  // because that takes 21 characters, against 22 for 1.2345678901234568e+20.
  const std::pair<const char*, const char*> cases[] = {
      {"0.1", "0.1"},
      {" 0.30000000000000004 ", "0.30000000000000004"},
      {"1e-300", "1e-300"},
      {"4.9406564584124654e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"-0", "-0"},
      {"123456789012345680000", "123456789012345683968"},  // fixed form: the exact value
      {"nan", "nan"},
      {"-nan", "-nan"},
      {"inf", "inf"},
      {"-inf", "-inf"},
  };
  std::string csv = "time_in,phase_a,phase_b,phase_c\n";
  for (const auto& [in, out] : cases) csv += std::string("0,") + in + ",0,0\n";
  const auto rows = echo(csv);
  // Also keeps cases[i] in range in the loop below.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][2], cases[i].second) << "input '" << cases[i].first << "'";
    const double printed = number(rows[i][2]);
    // strtod skips leading spaces and stops at trailing ones, so it takes the padded case, which
    // number() would reject.
    const double given = std::strtod(cases[i].first, nullptr);
    // Compares bits because == would accept 0 for -0 and would reject nan even against itself.
    EXPECT_EQ(std::memcmp(&printed, &given, sizeof printed), 0) << cases[i].first;
  }
}

TEST(CliRun, BuiltInSignalIsABalancedThreePhaseSet) {
  const auto r = runTovlex({"--block", tovlex::test::echoBlockPath().string(), "--signal",
                            "freq=25,amp=2,phase=0.5,seconds=0.125"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto text = lines(r.out);
  // The echo block's sample time is 0.01, so 0.125 s is 12.5 steps.
  ASSERT_EQ(text.size(), 1u + 13u);  // 12.5 steps round to 13
  for (std::size_t n = 1; n < text.size(); ++n) {
    const auto row = fields(text[n]);
    const double t = number(row[1]);
    // The first row is at time 0, one step behind its step number.
    EXPECT_NEAR(t, (n - 1) * 0.01, 1e-15);
    const double w = 2 * std::numbers::pi * 25 * t + 0.5;
    EXPECT_NEAR(number(row[2]), 2 * std::cos(w), 1e-12) << n;
    EXPECT_NEAR(number(row[3]), 2 * std::cos(w - 2 * std::numbers::pi / 3), 1e-12) << n;
    EXPECT_NEAR(number(row[4]), 2 * std::cos(w + 2 * std::numbers::pi / 3), 1e-12) << n;
    EXPECT_EQ(row[5], "1000");
  }
}

TEST(CliRun, OutputFileReplacesTheOldOneAndLeavesNothingElse) {
  TempDir dir;
  const auto output = dir / "out.csv";
  tovlex::test::writeText(output, "previous\n");
  const std::vector<std::string> args{"--block", tovlex::test::echoBlockPath().string(), "--signal",
                                      "seconds=0.05"};
  // The same run without --output gives the text the file must hold.
  const auto toStdout = runTovlex(args);
  auto toFile = args;
  toFile.insert(toFile.end(), {"--output", output.string()});
  const auto r = runTovlex(toFile);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // 0.05 s at 0.01 s a step is 5 rows, plus the header.
  EXPECT_EQ(lines(toStdout.out).size(), 6u);
  EXPECT_EQ(tovlex::test::readText(output), toStdout.out);
  // runTovlex() captures into a directory of its own, so anything else found here would have been
  // left by the run itself.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.csv"});
}

TEST(CliDescribe, PrintsTheRegistrationAsRecorded) {
  const auto r = runTovlex({"--block", tovlex::test::echoBlockPath().string(), "--describe"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The part shared by all input ports, and below it the one shared by all output ports. Only the
  // port number, width and data type differ from port to port.
  const std::string in = ", sample time 0, offset 0, direct feedthrough 1, optim opts 1, flags 0x00000011\n";
  const std::string out =
      ", sample time 0.01, offset 0, direct feedthrough -, optim opts 0, flags 0x00000001\n";
  // The whole text is compared, so the order of the sections and of the entries within them counts
  // too.
  EXPECT_EQ(
      r.out,
      "block tovlex_echo_sf\n"
      "sizes 0 0 1 6 5 5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0\n"
      "sample time 0.01, offset 0\n"
      "options 0x00000204\n"
      "input 0: width 3, data type 0 (double)" +
          in + "input 1: width 1, data type 0 (double)" + in + "input 2: width 3, data type 0 (double)" + in +
          "input 3: width 3, data type 0 (double)" + in + "input 4: width 1, data type 8 (boolean)" + in +
          "output 0: width 1, data type 0 (double)" + out + "output 1: width 1, data type 0 (double)" + out +
          "output 2: width 1, data type 0 (double)" + out + "output 3: width 1, data type 0 (double)" + out +
          "output 4: width 1, data type 0 (double)" + out + "output 5: width 1, data type 8 (boolean)" + out +
          "dwork 0: name last, width 3, data type 0 (double), usage 1, complexity 0\n"
          "dwork 1: name steps, width 2, data type 6 (int32), usage 1, complexity 0\n"
          "dwork 2: name index, width 1, data type 10 (host int32), usage 1, complexity 0\n"
          "dwork 3: name seen, width 5, data type 8 (boolean), usage 1, complexity 0\n"
          "dwork 4: name -, width 2, data type -, usage -, complexity -\n"
          "generic 197: arg 0, data 1\n"
          "generic 268: arg 1, text echo: sim mode 0, attached 1\n"
          "generic 207: arg 0, data 0\n");
}

TEST(CliDescribe, ListsThePclassWorkVectorsAndGenericCalls) {
  const auto r = runTovlex({"--block", "tovlex_pclass_12800_sf", "--describe"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int dwork = 0;
  std::vector<std::string> generic;
  for (const auto& line : lines(r.out)) {
    if (line.starts_with("dwork ")) ++dwork;
    if (line.starts_with("generic ")) generic.push_back(line);
    if (line.starts_with("sizes ")) {
      // Each value follows one space, so the number of spaces is the number of values.
      EXPECT_EQ(std::count(line.begin(), line.end(), ' '), kSizesLength) << line;
    }
  }
  EXPECT_EQ(dwork, 235);
  // Stops the test before generic[0] to generic[2] are read from a shorter list.
  ASSERT_EQ(generic.size(), 3u) << r.out;
  // The calls must appear in the order 197, 268, 207. The colon and space after the number rule
  // out a longer number with the same first digits.
  EXPECT_TRUE(generic[0].starts_with("generic 197: ")) << generic[0];
  EXPECT_TRUE(generic[1].starts_with("generic 268: ")) << generic[1];
  EXPECT_NE(generic[1].find(", text "), std::string::npos) << generic[1];
  EXPECT_TRUE(generic[2].starts_with("generic 207: ")) << generic[2];
}

TEST(CliHelp, PrintsUsageAndSucceeds) {
  // No --block is given, so help must work without one.
  const auto r = runTovlex({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--block"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

}  // namespace
