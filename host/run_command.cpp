#include "host/run_command.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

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
  if (block.find_first_of(os::kPathSeparators) != std::string::npos || os::hasDeliverableSuffix(block)) {
    return block;
  }
  const auto folder = os::executableDir() / "deliverables";
  const auto path = folder / (block + std::string(os::kDeliverableSuffix));
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    throw InputError("tovlex-run: unknown block " + quoteName(block) + ": no such deliverable in " +
                     quoteName(folder.string()));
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
  std::string where = nameText(block.deliverable().name()) + ": " + host::methodName(e.method());
  if (step > 0) where += " at step " + std::to_string(step);
  return RunError("tovlex-run: " + where + ": " + e.what());
}

// Writes the inputs of a step. The coefficients and report_mode, constant in
// most runs, are written only when they differ from the previous step's:
// the block only reads its input ports. They are compared as one run of
// doubles, from kColGain0 to the end of the row.
static_assert(std::is_same_v<StepInputs, std::array<double, kColumnCount>>);
static_assert(kColGain1 == kColGain0 + 1 && kColGain2 == kColGain0 + 2 && kColPhase0 == kColGain0 + 3 &&
              kColPhase1 == kColGain0 + 4 && kColPhase2 == kColGain0 + 5 && kColReportMode == kColGain0 + 6 &&
              kColumnCount == kColReportMode + 1);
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

// The steps, one per input row or per step of the built-in signal. Rows
// are read into a batch, stepped, and written, kBatch at a time, so that
// the reader, the block and the formatter each run over many rows at once.
// When reading fails (a bad line, an unreadable file), the rows read before
// the failure are stepped and written first. The failure reported is the
// first in the order of the rows: a block error at one of those rows came
// before the bad line and is reported instead of it; the reading failure is
// reported when they all ran.
class RowLoop {
 public:
  RowLoop(const Options& o, BlockInstance& block, CsvReader* reader, TextOutput& out)
      : o_(o),
        block_(block),
        reader_(reader),
        out_(out),
        signal_(o.signal.value_or(Signal{})),
        fsamp_(1.0 / block.simStruct()->sampleTimes[0]),
        previous_(o.defaults),
        batch_(allocating("the row batch", sizeof(Batch), [] { return std::make_unique<Batch>(); })) {
    if (reader_ == nullptr) {
      if (!(std::isfinite(fsamp_) && fsamp_ > 0.0)) {
        throw RunError("tovlex-run: " + nameText(block.deliverable().name()) +
                       " has no positive sample time");
      }
      count_ = stepCount(signal_, fsamp_);
    }
  }

  void run() {
    out_.text(kOutputHeader);
    for (bool more = true; more;) {
      std::exception_ptr readFailure;
      try {
        more = read();
      } catch (...) {
        readFailure = std::current_exception();
      }
      stepAndWrite();  // a block error here is at a row before the failure
      if (readFailure) std::rethrow_exception(readFailure);
    }
  }

 private:
  static constexpr int kBatch = 64;
  struct Batch {
    StepInputs in[kBatch];
    OutputRow out[kBatch];
    std::int64_t step[kBatch];
    int read = 0;     // rows in `in`
    int written = 0;  // rows in `out` and `step`
  };

  // Fills the batch; false once the rows have ended.
  bool read() {
    while (batch_->read < kBatch) {
      StepInputs& in = batch_->in[batch_->read];
      if (reader_ != nullptr) {
        if (!reader_->next(in)) return false;  // the reader fills a row over the defaults itself
      } else {
        const std::int64_t step = step_ + batch_->read;
        if (step > count_) return false;
        in = o_.defaults;
        signalAt(signal_, step, fsamp_, in);
      }
      ++batch_->read;
    }
    return true;
  }

  // Steps the rows read and writes the rows kept; on a block error, writes
  // the rows before it and throws it.
  void stepAndWrite() {
    for (int i = 0; i < batch_->read; ++i, ++step_) {
      try {
        stepRow(batch_->in[i]);
      } catch (const BlockError& e) {
        write();
        throw blockFailure(block_, e, step_);
      }
    }
    batch_->read = 0;
    write();
  }

  void stepRow(const StepInputs& in) {
    setInputs(block_, in, step_ > 1 ? &previous_ : nullptr);
    previous_ = in;
    block_.outputs();
    if (!o_.reportsOnly || block_.reportStrobe() != 0) {
      if (!outputs_) outputs_.emplace(block_);  // bound where the first row is written
      batch_->step[batch_->written] = step_;
      batch_->out[batch_->written++] = outputs_->row();
    }
    block_.update();
  }

  void write() {
    for (int i = 0; i < batch_->written; ++i) out_.row(batch_->step[i], batch_->out[i]);
    batch_->written = 0;
  }

  const Options& o_;
  BlockInstance& block_;
  CsvReader* reader_;  // null: the built-in signal
  TextOutput& out_;
  const Signal signal_;
  const double fsamp_;
  std::int64_t count_ = kMaxSteps;  // steps of the built-in signal
  std::optional<OutputSignals> outputs_;
  StepInputs previous_;
  std::int64_t step_ = 1;  // of the next row to step
  std::unique_ptr<Batch> batch_;
};

int run(const Options& o) {
  const std::unique_ptr<Deliverable> deliverable = load(resolveBlock(o.block));
  std::optional<os::InputFile> inputFile;
  std::optional<CsvReader> reader;
  if (o.input) {
    inputFile.emplace(*o.input);
    reader.emplace(inputFile->name(), *inputFile, o.defaults);
  }
  std::optional<os::OutputFile> file;
  file.emplace(o.output.value_or(std::string(os::kStandardStream)),
               inputFile ? inputFile->id() : std::nullopt);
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
      RowLoop(o, block, reader ? &*reader : nullptr, out).run();
      block.terminate();  // a failure here fails the run: the output is not committed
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

// Out of memory where no buffer of the run was being allocated: nothing to
// allocate for the message either.
void reportOutOfMemory() { std::fputs("tovlex-run: out of memory\n", stderr); }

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
  } catch (const OutOfMemory& e) {
    report((std::string("tovlex-run: ") + e.what()).c_str());
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    return kExitBadInput;
  } catch (const std::exception& e) {
    report(e.what());
    return kExitBlockFailure;
  }
}

}  // namespace tovlex::run
