// tovlex-run: runs one block over the rows of a CSV file or over a built-in
// balanced three-phase signal and writes its outputs as CSV.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/sim_host.h"

namespace {

using tovlex::host::BlockError;
using tovlex::host::BlockInstance;
using tovlex::host::Deliverable;

constexpr int kExitBlockFailure = 1;
constexpr int kExitBadInput = 2;

// Bad options, files or input: exit status 2.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A failure the block reported: exit status 1.
struct RunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr std::string_view kUsage = R"(usage: tovlex-run --block NAME|PATH [options]

Runs one block and writes one CSV row per step:
  step,time_tag,magnitude,phase_angle,frequency,rocof,report_strobe

  --block NAME|PATH      a deliverable name (looked up in deliverables/ beside
                         this program) or the path of a .mexa64 file
  --input FILE.csv       input rows: time_in,phase_a,phase_b,phase_c required;
                         gain_0..2, phase_0..2, report_mode optional
  --signal KEY=V,...     built-in signal without --input; keys freq, amp,
                         phase, seconds (default freq=50,amp=1,phase=0,seconds=1)
  --output FILE.csv      write to FILE.csv instead of standard output
  --reports-only         write only the rows whose report_strobe is 1
  --report-mode 0|1      report_mode where the input has no such column
  --gain-coeffs G0,G1,G2 gain_coeffs where the input has no such columns (0,0,1)
  --phase-coeffs P0,P1,P2 phase_coeffs, in radians, likewise (0,0,0)
  --describe             print the block's registration instead of running it
  --help                 print this text

Exit status: 0 success, 1 the block reported an error, 2 bad options or input.
)";

// The values of one step's inputs, indexed by column.
enum Column : int {
  kColTimeIn,
  kColPhaseA,
  kColPhaseB,
  kColPhaseC,
  kColGain0,
  kColGain1,
  kColGain2,
  kColPhase0,
  kColPhase1,
  kColPhase2,
  kColReportMode,
  kColumnCount,
};
constexpr int kRequiredColumns = 4;
constexpr std::array<std::string_view, kColumnCount> kColumnNames = {
    "time_in", "phase_a", "phase_b", "phase_c", "gain_0",      "gain_1",
    "gain_2",  "phase_0", "phase_1", "phase_2", "report_mode",
};
using StepInputs = std::array<double, kColumnCount>;

struct Signal {
  double freq = 50.0;
  double amp = 1.0;
  double phase = 0.0;
  double seconds = 1.0;
};

struct Options {
  std::string block;
  std::optional<std::string> input;
  std::optional<std::string> output;
  std::optional<Signal> signal;
  bool describe = false;
  bool reportsOnly = false;
  StepInputs defaults = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
};

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Parses the whole of `text` (spaces trimmed); returns why it is not a number.
const char* parseNumber(std::string_view text, double& value) {
  text = trim(text);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return "number out of range";
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return "invalid number";
  return nullptr;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

double optionNumber(std::string_view option, std::string_view text) {
  double value = 0.0;
  if (parseNumber(text, value) != nullptr || !std::isfinite(value)) {
    throw InputError("tovlex-run: " + std::string(option) + ": invalid number '" + std::string(text) + "'");
  }
  return value;
}

void parseTriple(std::string_view option, std::string_view text, StepInputs& defaults, int first) {
  const auto parts = split(text, ',');
  if (parts.size() != 3) {
    throw InputError("tovlex-run: " + std::string(option) + " needs three numbers, got '" +
                     std::string(text) + "'");
  }
  for (int k = 0; k < 3; ++k) defaults[first + k] = optionNumber(option, parts[k]);
}

Signal parseSignal(std::string_view text) {
  Signal s;
  for (const std::string_view item : split(text, ',')) {
    const auto eq = item.find('=');
    const std::string_view key = trim(item.substr(0, eq));
    if (eq == std::string_view::npos) {
      throw InputError("tovlex-run: --signal: expected KEY=VALUE, got '" + std::string(item) + "'");
    }
    const double value = optionNumber("--signal " + std::string(key), item.substr(eq + 1));
    if (key == "freq") {
      s.freq = value;
    } else if (key == "amp") {
      s.amp = value;
    } else if (key == "phase") {
      s.phase = value;
    } else if (key == "seconds" && value >= 0.0) {
      s.seconds = value;
    } else if (key == "seconds") {
      throw InputError("tovlex-run: --signal seconds must not be negative");
    } else {
      throw InputError("tovlex-run: --signal: unknown key '" + std::string(key) +
                       "' (keys: freq, amp, phase, seconds)");
    }
  }
  return s;
}

Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw InputError("tovlex-run: option " + std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--block") {
      o.block = value();
    } else if (arg == "--input") {
      o.input = value();
    } else if (arg == "--output") {
      o.output = value();
    } else if (arg == "--signal") {
      o.signal = parseSignal(value());
    } else if (arg == "--reports-only") {
      o.reportsOnly = true;
    } else if (arg == "--describe") {
      o.describe = true;
    } else if (arg == "--report-mode") {
      const std::string_view mode = value();
      if (mode != "0" && mode != "1") {
        throw InputError("tovlex-run: --report-mode must be 0 or 1, got '" + std::string(mode) + "'");
      }
      o.defaults[kColReportMode] = mode == "1" ? 1.0 : 0.0;
    } else if (arg == "--gain-coeffs") {
      parseTriple(arg, value(), o.defaults, kColGain0);
    } else if (arg == "--phase-coeffs") {
      parseTriple(arg, value(), o.defaults, kColPhase0);
    } else {
      throw InputError("tovlex-run: unknown argument '" + std::string(arg) + "' (see --help)");
    }
  }
  if (o.block.empty()) throw InputError("tovlex-run: --block is required (see --help)");
  if (o.input && o.signal) throw InputError("tovlex-run: --signal and --input exclude each other");
  return o;
}

// ---- input -----------------------------------------------------------------

std::string readFile(const std::string& file) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) throw InputError("tovlex-run: cannot read '" + file + "': " + std::strerror(errno));
  std::string content;
  char chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) content.append(chunk, n);
  if (std::ferror(in.get()))
    throw InputError("tovlex-run: cannot read '" + file + "': " + std::strerror(errno));
  return content;
}

class CsvReader {
 public:
  CsvReader(const std::string& file, const StepInputs& defaults) : file_(file), defaults_(defaults) {}

  std::vector<StepInputs> read() {
    const std::string content = readFile(file_);
    std::vector<std::string_view> lines = split(content, '\n');
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    for (auto& line : lines) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (content.empty()) fail(1, 0, "empty file, expected a header row");
    readHeader(lines[0]);
    std::vector<StepInputs> rows;
    rows.reserve(lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(readRow(i + 1, lines[i]));
    return rows;
  }

 private:
  struct Field {
    std::string_view text;
    std::size_t column;  // 1-based position of the field's first character
  };

  // `column` 0 names the whole line.
  [[noreturn]] void fail(std::size_t line, std::size_t column, const std::string& message) const {
    std::string where = file_ + ":" + std::to_string(line) + ":";
    if (column > 0) where += std::to_string(column) + ":";
    throw InputError(where + " " + message);
  }

  static std::vector<Field> fields(std::string_view line) {
    std::vector<Field> out;
    std::size_t column = 1;
    for (const std::string_view text : split(line, ',')) {
      out.push_back({text, column});
      column += text.size() + 1;
    }
    return out;
  }

  void readHeader(std::string_view line) {
    std::array<bool, kColumnCount> seen = {};
    for (const Field& f : fields(line)) {
      const std::string_view name = trim(f.text);
      int c = 0;
      while (c < kColumnCount && kColumnNames[c] != name) ++c;
      if (c == kColumnCount) fail(1, f.column, "unknown column '" + std::string(name) + "'");
      if (seen[c]) fail(1, f.column, "duplicate column '" + std::string(name) + "'");
      seen[c] = true;
      columns_.push_back(static_cast<Column>(c));
    }
    for (int c = 0; c < kRequiredColumns; ++c) {
      if (!seen[c]) fail(1, 0, "missing column '" + std::string(kColumnNames[c]) + "'");
    }
  }

  StepInputs readRow(std::size_t lineNumber, std::string_view line) const {
    const std::vector<Field> row = fields(line);
    if (row.size() != columns_.size()) {
      const std::size_t column = row.size() > columns_.size() ? row[columns_.size()].column : line.size() + 1;
      fail(lineNumber, column,
           "expected " + std::to_string(columns_.size()) + " fields, found " + std::to_string(row.size()));
    }
    StepInputs values = defaults_;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const Column c = columns_[i];
      const std::string_view text = trim(row[i].text);
      if (c == kColReportMode) {
        if (text != "0" && text != "1") {
          fail(lineNumber, row[i].column, "report_mode must be 0 or 1, found '" + std::string(text) + "'");
        }
        values[c] = text == "1" ? 1.0 : 0.0;
      } else if (const char* why = parseNumber(text, values[c])) {
        fail(lineNumber, row[i].column,
             std::string(why) + " '" + std::string(text) + "' in column " + std::string(kColumnNames[c]));
      }
    }
    return values;
  }

  const std::string& file_;
  const StepInputs& defaults_;
  std::vector<Column> columns_;
};

StepInputs signalAt(const Signal& s, long step, double fsamp, StepInputs values) {
  constexpr double kThird = 2.0 * std::numbers::pi / 3.0;
  const double t = static_cast<double>(step - 1) / fsamp;
  const double w = 2.0 * std::numbers::pi * s.freq * t + s.phase;
  values[kColTimeIn] = t;
  values[kColPhaseA] = s.amp * std::cos(w);
  values[kColPhaseB] = s.amp * std::cos(w - kThird);
  values[kColPhaseC] = s.amp * std::cos(w + kThird);
  return values;
}

// ---- output ----------------------------------------------------------------

// Standard output, or a temporary file beside the target that commit()
// renames into place; removed if never committed.
class Sink {
 public:
  explicit Sink(const std::optional<std::string>& target) : target_(target) {
    if (!target_) return;
    temp_ = *target_ + ".tmp-" + std::to_string(getpid());
    file_ = std::fopen(temp_->c_str(), "wx");
    if (file_ == nullptr) fail();
  }
  ~Sink() {
    if (file_ != stdout) std::fclose(file_);
    if (temp_) std::remove(temp_->c_str());
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize) drain();
  }
  void number(double v) {
    char digits[64];
    write(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
  }
  void number(long v) {
    char digits[32];
    write(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
  }

  void commit() {
    drain();
    if (!target_) {
      if (std::fflush(stdout) != 0) fail();
      return;
    }
    std::FILE* f = std::exchange(file_, stdout);
    if (std::fclose(f) != 0 || std::rename(temp_->c_str(), target_->c_str()) != 0) fail();
    temp_.reset();
  }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;

  void drain() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) fail();
    buffer_.clear();
  }
  [[noreturn]] void fail() const {
    throw InputError("tovlex-run: cannot write '" + target_.value_or("standard output") +
                     "': " + std::strerror(errno));
  }

  std::optional<std::string> target_;
  std::optional<std::string> temp_;
  std::FILE* file_ = stdout;
  std::string buffer_;
};

std::string setting(int_T v) { return v == kNotSet ? "-" : std::to_string(v); }

std::string hex(uint32_T v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

std::string dataType(int_T id) {
  switch (id) {
    case kNotSet:
      return "-";
    case SS_DOUBLE:
      return "0 (double)";
    case SS_INT32:
      return "6 (int32)";
    case SS_BOOLEAN:
      return "8 (boolean)";
    case SS_HOST_INT32:
      return "10 (host int32)";
    default:
      return std::to_string(id);
  }
}

void describePort(Sink& out, const char* direction, int_T index, const PortRecord& port) {
  out.write(std::string(direction) + " " + std::to_string(index) + ": width " + setting(port.width) +
            ", data type " + dataType(port.dataType) + ", sample time ");
  out.number(port.sampleTime);
  out.write(", offset ");
  out.number(port.offsetTime);
  out.write(", direct feedthrough " + setting(port.directFeedThrough) + ", optim opts " +
            std::to_string(ssGetPortOptimOpts(port)) + ", flags " + hex(port.flags) + "\n");
}

// The registration as the host recorded it, one item a line.
void describe(Sink& out, const BlockInstance& block) {
  const SimStruct& S = *block.simStruct();
  out.write("block " + block.deliverable().name() + "\nsizes");
  for (const int_T v : S.sizes) out.write(" " + std::to_string(v));
  out.write("\nsample time ");
  out.number(S.sampleTimes[0]);
  out.write(", offset ");
  out.number(S.offsetTimes[0]);
  out.write("\noptions " + hex(S.options) + "\n");
  for (int_T p = 0; p < S.numInputPorts; ++p) describePort(out, "input", p, S.inputs[p]);
  for (int_T p = 0; p < S.numOutputPorts; ++p) describePort(out, "output", p, S.outputs[p]);
  for (int_T i = 0; i < S.numDWork; ++i) {
    const DWorkRecord& d = S.dwork[i];
    out.write("dwork " + std::to_string(i) + ": name " + (d.name[0] != '\0' ? d.name : "-") + ", width " +
              setting(d.width) + ", data type " + dataType(d.dataType) + ", usage " + setting(d.usage) +
              ", complexity " + setting(d.complexity) + "\n");
  }
  for (const auto& call : block.genericCalls()) {
    out.write("generic " + std::to_string(call.code) + ": arg " + std::to_string(call.arg));
    if (call.byte) out.write(", data " + std::to_string(*call.byte));
    if (call.text) out.write(", text " + *call.text);
    out.write("\n");
  }
}

void writeRow(Sink& out, long step, const BlockInstance& block) {
  out.number(step);
  for (const double v :
       {block.timeTag(), block.magnitude(), block.phaseAngle(), block.frequency(), block.rocof()}) {
    out.write(",");
    out.number(v);
  }
  out.write(block.reportStrobe() != 0 ? ",1\n" : ",0\n");
}

// ---- run -------------------------------------------------------------------

std::filesystem::path resolveBlock(const std::string& block) {
  if (block.find('/') != std::string::npos || block.ends_with(".mexa64")) return block;
  std::error_code ec;
  const auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "deliverables";
  auto path = dir / (block + ".mexa64");
  if (ec || !std::filesystem::exists(path, ec)) {
    throw InputError("tovlex-run: unknown block '" + block + "' (no " + path.string() + ")");
  }
  return path;
}

std::unique_ptr<Deliverable> load(const std::filesystem::path& path) {
  try {
    return std::make_unique<Deliverable>(path);
  } catch (const std::runtime_error& e) {
    throw InputError(std::string("tovlex-run: ") + e.what());
  }
}

RunError blockFailure(const BlockInstance& block, const BlockError& e, long step) {
  std::string where = block.deliverable().name() + ": " + tovlex::host::methodName(e.method());
  if (step > 0) where += " at step " + std::to_string(step);
  return RunError("tovlex-run: " + where + ": " + e.what());
}

int run(const Options& o) {
  const std::unique_ptr<Deliverable> deliverable = load(resolveBlock(o.block));
  std::vector<StepInputs> rows;
  if (o.input) rows = CsvReader(*o.input, o.defaults).read();
  Sink out(o.output);
  BlockInstance block(*deliverable);
  long step = 0;
  try {
    if (o.describe) {
      block.initializeSizes();
      block.initializeSampleTimes();
      describe(out, block);
      out.commit();
      return 0;
    }
    block.setUp();
    const Signal signal = o.signal.value_or(Signal{});
    const double fsamp = 1.0 / block.simStruct()->sampleTimes[0];
    if (!o.input && !(std::isfinite(fsamp) && fsamp > 0.0)) {
      throw RunError("tovlex-run: " + deliverable->name() + " has no positive sample time");
    }
    const long steps = o.input ? static_cast<long>(rows.size()) : std::lround(signal.seconds * fsamp);
    out.write("step,time_tag,magnitude,phase_angle,frequency,rocof,report_strobe\n");
    for (step = 1; step <= steps; ++step) {
      const StepInputs in = o.input ? rows[step - 1] : signalAt(signal, step, fsamp, o.defaults);
      block.setPhases(in[kColPhaseA], in[kColPhaseB], in[kColPhaseC]);
      block.setTimeIn(in[kColTimeIn]);
      block.setGainCoeffs(in[kColGain0], in[kColGain1], in[kColGain2]);
      block.setPhaseCoeffs(in[kColPhase0], in[kColPhase1], in[kColPhase2]);
      block.setReportMode(in[kColReportMode] != 0.0 ? 1 : 0);
      block.outputs();
      if (!o.reportsOnly || block.reportStrobe() != 0) writeRow(out, step, block);
      block.update();
    }
    out.commit();
  } catch (const BlockError& e) {
    throw blockFailure(block, e, step);
  }
  return 0;
}

// One line, whatever the message holds.
void report(const char* message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
  }
  try {
    return run(parseArgs(argc, argv));
  } catch (const InputError& e) {
    report(e.what());
    return kExitBadInput;
  } catch (const std::exception& e) {
    report(e.what());
    return kExitBlockFailure;
  }
}
