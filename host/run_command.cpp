#include "host/run_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/builtin_signal.h"
#include "host/csv_input.h"
#include "host/csv_output.h"
#include "host/describe.h"
#include "host/os.h"
#include "host/run_error.h"
#include "host/run_options.h"
#include "host/sim_host.h"

namespace tovlex::run {

namespace {

using host::BlockError;
using host::BlockInstance;
using host::Deliverable;

std::filesystem::path resolveBlock(const std::string& block) {
  if (block.find_first_of(os::kPathSeparators) != std::string::npos ||
      block.ends_with(os::kDeliverableSuffix)) {
    return block;
  }
  const auto path = os::executableDir() / "deliverables" / (block + std::string(os::kDeliverableSuffix));
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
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

RunError blockFailure(const BlockInstance& block, const BlockError& e, std::int64_t step) {
  std::string where = block.deliverable().name() + ": " + host::methodName(e.method());
  if (step > 0) where += " at step " + std::to_string(step);
  return RunError("tovlex-run: " + where + ": " + e.what());
}

// Writes the inputs of a step. The coefficients and report_mode, constant in
// most runs, are written only when they differ from the previous step's:
// the block only reads its input ports.
void setInputs(BlockInstance& block, const StepInputs& in, const StepInputs* previous) {
  block.setPhases(in[kColPhaseA], in[kColPhaseB], in[kColPhaseC]);
  block.setTimeIn(in[kColTimeIn]);
  const auto* first = &in[kColGain0];
  const std::size_t size = sizeof(double) * (kColumnCount - kColGain0);
  if (previous != nullptr && std::memcmp(first, &(*previous)[kColGain0], size) == 0) return;
  block.setGainCoeffs(in[kColGain0], in[kColGain1], in[kColGain2]);
  block.setPhaseCoeffs(in[kColPhase0], in[kColPhase1], in[kColPhase2]);
  block.setReportMode(in[kColReportMode] != 0.0 ? 1 : 0);
}

// The output ports' signals, checked by their accessors (in the order of a
// row) and bound once.
class OutputSignals {
 public:
  explicit OutputSignals(const BlockInstance& block) {
    block.timeTag();  // each accessor checks its port's registration
    block.magnitude();
    block.phaseAngle();
    block.frequency();
    block.rocof();
    block.reportStrobe();
    const SimStruct* S = block.simStruct();
    for (int_T p = 0; p < kDoublePorts; ++p) values_[p] = static_cast<const real_T*>(S->outputs[p].signal);
    strobe_ = static_cast<const boolean_T*>(S->outputs[kStrobeOut].signal);
  }

  OutputRow row() const {
    return {*values_[kTimeTagOut],   *values_[kMagnitudeOut], *values_[kPhaseAngleOut],
            *values_[kFrequencyOut], *values_[kRocofOut],     *strobe_ != 0};
  }

 private:
  static constexpr int_T kDoublePorts = kStrobeOut;
  const real_T* values_[kDoublePorts];
  const boolean_T* strobe_;
};

// Rows are read, stepped and written in batches, so that the reader, the
// block and the formatter each run over many rows at a time. Every row read
// before a failure (a bad line, a block error) is stepped and written first.
constexpr int kBatch = 64;

struct Batch {
  StepInputs in[kBatch];
  OutputRow out[kBatch];
  std::int64_t step[kBatch];
  int read = 0;
  int written = 0;
};

// The steps, one per input row or per step of the built-in signal.
void steps(const Options& o, BlockInstance& block, CsvReader* reader, TextOutput& out) {
  const double fsamp = 1.0 / block.simStruct()->sampleTimes[0];
  const Signal signal = o.signal.value_or(Signal{});
  std::int64_t count = kMaxSteps;
  if (reader == nullptr) {
    if (!(std::isfinite(fsamp) && fsamp > 0.0)) {
      throw RunError("tovlex-run: " + block.deliverable().name() + " has no positive sample time");
    }
    count = stepCount(signal, fsamp);
  }
  out.text(kOutputHeader);
  std::optional<OutputSignals> outputs;  // bound where the first row is written
  StepInputs previous = o.defaults;
  std::int64_t step = 1;
  auto batch = std::make_unique<Batch>();
  const auto writeRows = [&] {
    for (int i = 0; i < batch->written; ++i) out.row(batch->step[i], batch->out[i]);
    batch->written = 0;
  };
  const auto stepRows = [&] {
    for (int i = 0; i < batch->read; ++i, ++step) {
      const StepInputs& in = batch->in[i];
      setInputs(block, in, step > 1 ? &previous : nullptr);
      previous = in;
      try {
        block.outputs();
        if (!o.reportsOnly || block.reportStrobe() != 0) {
          if (!outputs) outputs.emplace(block);
          batch->step[batch->written] = step;
          batch->out[batch->written++] = outputs->row();
        }
        block.update();
      } catch (const BlockError& e) {
        writeRows();
        throw blockFailure(block, e, step);
      }
    }
    batch->read = 0;
    writeRows();
  };
  bool more = true;
  while (more) {
    try {
      while (batch->read < kBatch) {
        StepInputs& in = batch->in[batch->read];
        if (reader != nullptr ? !reader->next(in) : step + batch->read > count) {
          more = false;
          break;
        }
        if (reader == nullptr) {
          in = o.defaults;  // the reader fills a row over the defaults itself
          signalAt(signal, step + batch->read, fsamp, in);
        }
        ++batch->read;
      }
    } catch (...) {
      stepRows();
      throw;
    }
    stepRows();
  }
}

int run(const Options& o) {
  const std::unique_ptr<Deliverable> deliverable = load(resolveBlock(o.block));
  std::optional<os::InputFile> inputFile;
  std::optional<CsvReader> reader;
  if (o.input) {
    inputFile.emplace(*o.input);
    reader.emplace(*o.input, *inputFile, o.defaults);
  }
  std::optional<os::OutputFile> file;
  if (o.output) {
    file.emplace(*o.output, inputFile ? inputFile->id() : std::nullopt);
  } else {
    file.emplace();
  }
  TextOutput out(*file);
  BlockInstance block(*deliverable);
  block.simStruct()->traceAccesses = false;  // the stand-in host's test aid
  try {
    if (o.describe) {
      block.initializeSizes();
      block.initializeSampleTimes();
      describe(out, block);
    } else {
      block.setUp();
      steps(o, block, reader ? &*reader : nullptr, out);
    }
  } catch (const BlockError& e) {
    out.drainQuietly();
    throw blockFailure(block, e, 0);
  } catch (...) {
    out.drainQuietly();
    throw;
  }
  out.finish();
  return 0;
}

void printUsage() {
  os::OutputFile file;
  TextOutput out(file);
  out.text(usage());
  out.finish();
}

void report(const char* message) { std::fprintf(stderr, "%s\n", oneLine(message).c_str()); }

}  // namespace

int runCommand(std::span<const std::string_view> args) {
  try {
    const Options options = parseOptions(args);
    if (!options.help) return run(options);
    printUsage();
    return 0;
  } catch (const InputError& e) {
    report(e.what());
    return kExitBadInput;
  } catch (const std::exception& e) {
    report(e.what());
    return kExitBlockFailure;
  }
}

}  // namespace tovlex::run
