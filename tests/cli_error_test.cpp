// tovlex-run on bad options, bad files and failing blocks: one line on
// standard error, the exit status, and an output file left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli_support.h"

namespace {

using tovlex::test::TempDir;

// Runs tovlex-run with arguments that must fail and checks what it leaves behind. Most failures
// are rows of this type: badCsv and badOption fill in the parts that rows share, substitute puts
// real paths in place of the placeholders, and one parameterised test runs a row in a fresh folder
// and compares exit status, standard error, standard output and the folder's contents. Bad input
// is expected to give status 2 and a failing block status 1. Separate tests at the end cover what
// a row can't express: a limit on address space, and outputs that refuse the data.
struct ErrorCase {
  const char* name;
  std::optional<std::string> csv;  // written to {csv} when set
  std::vector<std::string> args;   // {dir}, {csv} and {echo} are substituted
  int exitCode;
  std::string prefix;              // of standard error, with the same substitutions
  bool renamedEcho = false;        // copy the echo block to {dir}/renamed.mexa64
  std::string csvName = "in.csv";  // the name of {csv} in {dir}
};
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Used for the arguments and for the expected message alike, so both name the same temporary
// paths. Text without a placeholder comes back unchanged, and a placeholder may occur more than
// once.
std::string substitute(std::string text, const TempDir& dir, const std::string& csvName) {
  // The keys are handled in this order, so a path put in for {dir} is itself searched for {csv}
  // and {echo} afterwards.
  const std::pair<std::string, std::string> names[] = {
      {"{dir}", dir.path().string()},
      {"{csv}", (dir / csvName).string()},
      {"{echo}", tovlex::test::echoBlockPath().string()},
  };
  for (const auto& [key, value] : names) {
    // The search goes on behind the inserted value, so a value that contained its own key could
    // not make the loop run forever.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// Holds no state of its own: the folder and files of a case are made in the test body, so cases do
// not depend on one another.
class CliError : public ::testing::TestWithParam<ErrorCase> {};

// Sets up the folder, runs the program once and then compares. The checks are EXPECTs, so one
// failing case shows all its differences at once, not just the first.
TEST_P(CliError, ReportsOneLineAndLeavesTheOutputAlone) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  const auto output = dir / "out.csv";
  // Gives the output file known contents before the run, so that truncating, replacing or removing
  // it on the error path shows up below.
  tovlex::test::writeText(output, "previous\n");
  // The list is compared element by element with the folder's entries, so its order counts: the
  // input file goes in front of out.csv and the renamed block behind it. A file the program left
  // over would make the lists differ as well.
  std::vector<std::string> expectedEntries{"out.csv"};
  if (c.csv) {
    tovlex::test::writeText(dir / c.csvName, *c.csv);
    expectedEntries.insert(expectedEntries.begin(), c.csvName);
  }
  if (c.renamedEcho) {
    // A copy under another file name, for the case that expects the block to reject a name that is
    // not its own.
    std::filesystem::copy_file(tovlex::test::echoBlockPath(), dir / "renamed.mexa64");
    expectedEntries.push_back("renamed.mexa64");
  }
  // The prepared output file comes first and the case's own arguments follow. UnwritableOutput
  // passes a second --output, expects the message to name that later path, and still requires the
  // first file to be untouched.
  std::vector<std::string> args{"--output", output.string()};
  for (const auto& a : c.args) args.push_back(substitute(a, dir, c.csvName));

  const auto r = tovlex::test::runTovlex(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  // The expected text may stop early, for instance before the folder where deliverables are looked
  // for. If standard error is shorter than the prefix, substr returns just what there is and the
  // comparison fails. A prefix that ends in a newline fixes the message up to the end of its line.
  const std::string prefix = substitute(c.prefix, dir, c.csvName);
  EXPECT_EQ(r.err.substr(0, prefix.size()), prefix);
  // Counting newlines, together with the prefix, rules out a second message or a usage text after
  // the first line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(tovlex::test::readText(output), "previous\n");
  EXPECT_EQ(dir.entries(), expectedEntries);
}

const std::string kHeader = "time_in,phase_a,phase_b,phase_c\n";

// A bad input file read with the echo block.
ErrorCase badCsv(const char* name, std::string csv, std::string prefix) {
  // The positional values leave renamedEcho and csvName at their defaults, so the text is written
  // to in.csv.
  return {name, std::move(csv), {"--block", "{echo}", "--input", "{csv}"}, 2, std::move(prefix)};
}

// Bad options given with the echo block.
ErrorCase badOption(const char* name, std::vector<std::string> options, std::string prefix) {
  // The block goes in front, not behind, because MissingValue needs its bare --input to stay the
  // last argument; anything after it would be taken as its value.
  options.insert(options.begin(), {"--block", "{echo}"});
  // The empty second value leaves csv unset, so no input file is written and none is expected in
  // the folder.
  return {name, {}, std::move(options), 2, std::move(prefix)};
}

// Positions in the messages are line and column, both counted from 1, the column being the byte
// where the field starts. After time_in and three phase names, 8 bytes each with their commas,
// speed starts at column 33. With too few fields the column is one past the line's end: 6 for the
// five bytes of 0,1,2. Long field and option values are cut to 40 bytes, here 0. and 38 sevens,
// while the count in brackets gives the full length, 2 + 100000 + 1 = 100003. LineJustTooLong has
// 6 + 1048576 - 5 = 1048577 bytes before its line end.
INSTANTIATE_TEST_SUITE_P(
    BadInput, CliError,
    ::testing::Values(
        ErrorCase{"UnknownBlock",
                  {},
                  {"--block", "tovlex_nope_sf"},
                  2,
                  "tovlex-run: unknown block 'tovlex_nope_sf'"},
        ErrorCase{"MissingBlockFile",
                  {},
                  {"--block", "{dir}/gone.mexa64"},
                  2,
                  "tovlex-run: cannot load block '{dir}/gone.mexa64': no such file"},
        // Names from the command line are escaped and cut.
        ErrorCase{"UnprintableBlockName",
                  {},
                  {"--block", "bad\xff\x1bname"},
                  2,
                  "tovlex-run: unknown block 'bad\\xff\\x1bname': no such deliverable in '"},
        ErrorCase{"LongBlockNameIsCut",
                  {},
                  {"--block", std::string(300, 'n')},
                  2,
                  "tovlex-run: unknown block '" + std::string(255, 'n') +
                      "'... (300 bytes): no such deliverable in '"},
        ErrorCase{"UnprintableBlockPath",
                  {},
                  {"--block", "{dir}/bad\xff\x1b.mexa64"},
                  2,
                  "tovlex-run: cannot load block '{dir}/bad\\xff\\x1b.mexa64': no such file\n"},
        // The loader's text does not name the file again.
        ErrorCase{"NotALibrary",
                  kHeader,
                  {"--block", "{csv}"},
                  2,
                  "tovlex-run: cannot load block '{csv}': file too short\n"},
        ErrorCase{"UnprintableInputName",
                  kHeader + "0,1,x,3\n",
                  {"--block", "{echo}", "--input", "{csv}"},
                  2,
                  "{dir}/in\\x1b\\xff.csv:2:5: invalid number 'x' in column phase_b\n",
                  false,
                  "in\x1b\xff.csv"},
        ErrorCase{"NoBlock", kHeader, {"--input", "{csv}"}, 2, "tovlex-run: --block is required"},
        ErrorCase{"MissingInput",
                  {},
                  {"--block", "{echo}", "--input", "{dir}/missing.csv"},
                  2,
                  "tovlex-run: cannot read '{dir}/missing.csv': No such file"},
        badCsv("EmptyFile", "", "{csv}:1: empty file"),
        badCsv("MissingColumn", "time_in,phase_a,phase_c\n0,1,2\n", "{csv}:1: missing column 'phase_b'"),
        badCsv("UnknownColumn", "time_in,phase_a,phase_b,phase_c,speed\n",
               "{csv}:1:33: unknown column 'speed'"),
        badCsv("DuplicateColumn", "time_in,phase_a, phase_b,phase_a,phase_c\n",
               "{csv}:1:26: duplicate column 'phase_a'"),
        badCsv("TooManyFields", kHeader + "0,1,2,3\n0,1,2,3,4\n", "{csv}:3:9: expected 4 fields, found 5"),
        badCsv("TooFewFields", kHeader + "0,1,2\n", "{csv}:2:6: expected 4 fields, found 3"),
        badCsv("TooFewFieldsCrlf", "time_in,phase_a,phase_b,phase_c\r\n0,1,2,3\r\n0,1,2\r\n",
               "{csv}:3:6: expected 4 fields, found 3"),
        badCsv("TrailingText", kHeader + "0, 1.5x,2,3\n",
               "{csv}:2:3: invalid number '1.5x' in column phase_a"),
        badCsv("EmptyField", kHeader + "0,1,2,3\n0,1,,3\n", "{csv}:3:5: invalid number '' in column phase_b"),
        badCsv("PlusSign", kHeader + "+0,1,2,3\n", "{csv}:2:1: invalid number '+0' in column time_in"),
        badCsv("OutOfRange", kHeader + "0,1,2,1e999\n",
               "{csv}:2:7: number out of range '1e999' in column phase_c"),
        badCsv("NulByteInField", kHeader + std::string("0,1\0x,2,3\n", 10),
               "{csv}:2:3: invalid number '1\\x00x' in column phase_a\n"),
        badCsv("LongFieldIsCut", kHeader + "0,0,0." + std::string(100000, '7') + "x,3\n",
               "{csv}:2:5: invalid number '0." + std::string(38, '7') +
                   "'... (100003 bytes) in column phase_b\n"),
        badCsv("LineTooLong", kHeader + "0,0," + std::string(std::size_t{3} << 20, '7') + ",3\n",
               "{csv}:2: line longer than 1048576 bytes\n"),
        // One byte of content over the limit; the "\r\n" is not counted.
        badCsv("LineJustTooLong", kHeader + "0,0,0," + std::string((std::size_t{1} << 20) - 5, ' ') + "\r\n",
               "{csv}:2: line longer than 1048576 bytes\n"),
        // Empty lines are skipped and counted.
        badCsv("OnlyEmptyLines", "\n\r\n\n", "{csv}:1: empty file, expected a header row\n"),
        badCsv("BadHeaderAfterEmptyLines", "\n\r\ntime_in,phase_a,phase_b,phase_c,speed\n",
               "{csv}:3:33: unknown column 'speed'\n"),
        badCsv("BadLineAfterEmptyLines", kHeader + "\n0,1,2,3\n\n\n0,1,x,3\n",
               "{csv}:6:5: invalid number 'x' in column phase_b\n"),
        badCsv("BadLineAfterEmptyLinesCrlf",
               "time_in,phase_a,phase_b,phase_c\r\n\r\n0,1,2,3\r\n\r\n0,1,2\r\n",
               "{csv}:5:6: expected 4 fields, found 3\n"),
        badCsv("SpacesAreNotAnEmptyLine", kHeader + "0,1,2,3\n \n",
               "{csv}:3:2: expected 4 fields, found 1\n"),
        badCsv("UnprintableColumnName", "time_in,phase_a,phase_b,phase_c,\x01gain\xc3\xa9\n",
               "{csv}:1:33: unknown column '\\x01gain\\xc3\\xa9'\n"),
        badCsv("ByteOrderMarkInsideTheFile",
               kHeader + "0,1,2,3\n\xef\xbb\xbf"
                         "0,1,2,3\n",
               "{csv}:3:1: invalid number '\\xef\\xbb\\xbf0' in column time_in\n"),
        badCsv("ReportModeValue", "time_in,phase_a,phase_b,phase_c,report_mode\n0,1,2,3,2\n",
               "{csv}:2:9: report_mode must be 0 or 1"),
        badOption("ReportModeOption", {"--report-mode", "yes"}, "tovlex-run: --report-mode must be 0 or 1"),
        badOption("GainCount", {"--gain-coeffs", "1,2"}, "tovlex-run: --gain-coeffs needs three numbers"),
        badOption("PhaseValue", {"--phase-coeffs", "1,x,3"},
                  "tovlex-run: --phase-coeffs: invalid number 'x'"),
        badOption("SignalValue", {"--signal", "freq=abc"}, "tovlex-run: --signal freq: invalid number 'abc'"),
        badOption("SignalInfinite", {"--signal", "amp=inf"},
                  "tovlex-run: --signal amp: invalid number 'inf'"),
        badOption("SignalKey", {"--signal", "freq=50,volts=3"}, "tovlex-run: --signal: unknown key 'volts'"),
        badOption("SignalForm", {"--signal", "seconds"}, "tovlex-run: --signal: expected KEY=VALUE"),
        badOption("NegativeSeconds", {"--signal", "seconds=-1"},
                  "tovlex-run: --signal seconds must not be negative"),
        badOption("SecondsTooManySteps", {"--signal", "seconds=1e300"},
                  "tovlex-run: --signal seconds: too many steps to count (at most 9007199254740992)\n"),
        badOption("SecondsJustTooManySteps", {"--signal", "seconds=9.1e13"},
                  "tovlex-run: --signal seconds: too many steps to count"),
        badOption("SecondsNotANumber", {"--signal", "seconds=nan"},
                  "tovlex-run: --signal seconds: invalid number 'nan'\n"),
        badOption("SecondsInfinite", {"--signal", "seconds=inf"},
                  "tovlex-run: --signal seconds: invalid number 'inf'\n"),
        badOption("FreqNotANumber", {"--signal", "freq=-nan"},
                  "tovlex-run: --signal freq: invalid number '-nan'\n"),
        badOption("FreqNegative", {"--signal", "freq=-50"},
                  "tovlex-run: --signal freq must not be negative\n"),
        badOption("AmpNegative", {"--signal", "amp=-1"}, "tovlex-run: --signal amp must not be negative\n"),
        badOption("OptionValueIsCut", {"--report-mode", std::string(500, 'y')},
                  "tovlex-run: --report-mode must be 0 or 1, got '" + std::string(40, 'y') +
                      "'... (500 bytes)\n"),
        ErrorCase{"SignalWithInput",
                  kHeader,
                  {"--block", "{echo}", "--input", "{csv}", "--signal", "amp=2"},
                  2,
                  "tovlex-run: --signal and --input exclude each other"},
        badOption("UnknownOption", {"--fast"}, "tovlex-run: unknown argument '--fast'"),
        badOption("MissingValue", {"--input"}, "tovlex-run: option --input needs a value"),
        ErrorCase{"UnwritableOutput",
                  {},
                  {"--block", "{echo}", "--output", "{dir}/no/out.csv"},
                  2,
                  "tovlex-run: cannot write '{dir}/no/out.csv'"}),
    tovlex::test::CaseName());

// Failures the block reports while running give exit status 1.
INSTANTIATE_TEST_SUITE_P(
    BlockFailure, CliError,
    ::testing::Values(ErrorCase{"ErrorStatus",
                                kHeader + "0,1,2,3\n0.01,1,2,3\n-1,1,2,3\n0.03,1,2,3\n",
                                {"--block", "{echo}", "--input", "{csv}"},
                                1,
                                "tovlex-run: tovlex_echo_sf: Outputs at step 3: echo: time_in -1\n"},
                      // A step fails before a bad line that was read with it.
                      ErrorCase{"ErrorStatusBeforeABadLine",
                                kHeader + "0,1,2,3\n-1,1,2,3\n0.02,1,2,x\n",
                                {"--block", "{echo}", "--input", "{csv}"},
                                1,
                                "tovlex-run: tovlex_echo_sf: Outputs at step 2: echo: time_in -1\n"},
                      // A bad line after rows that ran is reported as the bad line.
                      ErrorCase{"BadLineAfterRowsThatRan",
                                kHeader + "0,1,2,3\n0.01,1,2,3\n0.02,1,2,x\n",
                                {"--block", "{echo}", "--input", "{csv}"},
                                2,
                                "{csv}:4:10: invalid number 'x' in column phase_c\n"},
                      ErrorCase{"GatewayError",
                                kHeader + "0,1,2,3\n-2,1,2,3\n",
                                {"--block", "{echo}", "--input", "{csv}"},
                                1,
                                "tovlex-run: tovlex_echo_sf: Outputs at step 2: echo: time_in -2\n"},
                      ErrorCase{"TerminateFailure",
                                kHeader + "0,1,2,3\n-3,1,2,3\n0.02,1,2,3\n",
                                {"--block", "{echo}", "--input", "{csv}"},
                                1,
                                "tovlex-run: tovlex_echo_sf: Terminate: echo: time_in -3 seen\n"},
                      ErrorCase{"NameMismatch",
                                {},
                                {"--block", "{dir}/renamed.mexa64"},
                                1,
                                "tovlex-run: renamed: InitializeSizes: S-function name mismatch",
                                true}),
    tovlex::test::CaseName());

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a predefined macro, while Clang answers through
// __has_feature; both branches end in this one macro, which the test below asks for.
#define TOVLEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature query sits in an #if of its own because a compiler without __has_feature could not
// parse the call, even behind a defined() check in the same condition.
#define TOVLEX_ADDRESS_SANITIZER 1
#endif
#endif

// Under an address-space limit that leaves room to load the M-class block
// and print its registration, but not for its 2.2 MB of work vectors: the
// failed allocation is named, with exit status 2.
tovlex::test::Streams limited(rlim_t addressSpace) {
  // Changes the address-space limit and nothing else, so the remaining stream settings keep their
  // defaults.
  tovlex::test::Streams streams;
  streams.addressSpace = addressSpace;
  return streams;
}

// No fixed limit would suit every machine, since the space needed for loading depends on the
// libraries. The test therefore first searches for the smallest limit under which --describe
// works, then runs the block for real just above it.
TEST(CliOutOfMemory, NamesWhatCouldNotBeAllocated) {
#ifdef TOVLEX_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  const std::vector<std::string> describe{"--block", "tovlex_mclass_4000_sf", "--describe"};
  // The search stops once its bounds are 64 KiB apart, a small distance beside the 2.2 MB that
  // must not fit.
  constexpr rlim_t kStep = 64 << 10;
  rlim_t low = 1 << 20;     // too small to start
  rlim_t high = 256 << 20;  // enough
  // The search relies on high being a limit that works, so this is confirmed first; otherwise the
  // result would say nothing about the work vectors.
  ASSERT_EQ(tovlex::test::runTovlex(describe, "/dev/null", limited(high)).exitCode, 0);
  // The distance starts at 255 MiB, or 4080 steps, and halves each time, so 12 runs bring it down
  // to one step or less.
  while (high - low > kStep) {
    // The statement below picks the bound that takes mid: high if the run succeeded, low if it did
    // not. The first mid is 128.5 MiB. High thus keeps naming a limit under which --describe has
    // succeeded.
    const rlim_t mid = low + (high - low) / 2;
    (tovlex::test::runTovlex(describe, "/dev/null", limited(mid)).exitCode == 0 ? high : low) = mid;
  }
  TempDir dir;
  const auto output = dir / "out.csv";
  tovlex::test::writeText(output, "previous\n");
  // One step above the limit found leaves a little slack, so that loading the block succeeds again
  // and the failure falls on the work vectors.
  const auto r = tovlex::test::runTovlex(
      {"--block", "tovlex_mclass_4000_sf", "--signal", "seconds=0.01", "--output", output.string()},
      std::nullopt, limited(high + kStep));
  // Running out of memory shares status 2 with bad input, not the status 1 of a block that reports
  // an error.
  EXPECT_EQ(r.exitCode, 2) << r.err;
  // Just the start is compared, so the test does not depend on which vector is the first that no
  // longer fits.
  EXPECT_TRUE(r.err.starts_with("tovlex-run: out of memory allocating DWork ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(tovlex::test::readText(output), "previous\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.csv"});
}

// Standard output that takes nothing: every path reports the write error.
TEST(CliWriteError, FullStandardOutputIsAnError) {
  // /dev/full can be opened like any file, but writes to it fail with ENOSPC. The runs differ in
  // what they print: the help text, a block's description, the rows of a short run, and reports
  // alone from a longer one.
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"--block", tovlex::test::echoBlockPath().string(), "--describe"},
      {"--block", tovlex::test::echoBlockPath().string(), "--signal", "seconds=0.05"},
      {"--block", "tovlex_pclass_12800_sf", "--signal", "seconds=2", "--reports-only"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto r = tovlex::test::runTovlex(args, "/dev/full");
    EXPECT_EQ(r.exitCode, 2);
    // The message speaks of standard output, not of /dev/full, because the program was handed an
    // open stream and no path.
    EXPECT_EQ(r.err, "tovlex-run: cannot write 'standard output': No space left on device\n");
  }
  // The same device given through --output is a path the program knows, so here the message must
  // name it.
  const auto r = tovlex::test::runTovlex(
      {"--block", tovlex::test::echoBlockPath().string(), "--describe", "--output", "/dev/full"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "tovlex-run: cannot write '/dev/full': No space left on device\n");
}

// A reader that has gone: an error like any other, not a silent death.
TEST(CliWriteError, ClosedPipeIsAnError) {
  // ends[0] is the reading end and ends[1] the writing end.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Closed before the program starts, so there is no reader from the first write on and the result
  // does not depend on timing.
  close(ends[0]);
  // The path refers to the descriptor ends[1] of this process, which therefore has to stay open
  // until the run is over.
  const auto r = tovlex::test::runTovlex({"--block", "tovlex_pclass_12800_sf", "--signal", "seconds=2"},
                                         "/dev/fd/" + std::to_string(ends[1]));
  close(ends[1]);
  // By default SIGPIPE ends a process that writes to a pipe without readers. A signal of 0 shows
  // that the program outlived the write and could report the EPIPE error itself.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "tovlex-run: cannot write 'standard output': Broken pipe\n");
}

}  // namespace
