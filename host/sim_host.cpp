/*
 * Loads a block's shared library, looks up its gateway and drives the block by passing two
 * arguments per call: a method flag and the address of a host-owned SimStruct. Every method call
 * goes through dispatch, which checks two failure channels, the mex error and the SimStruct's
 * error status; takeFailure turns either into text. What the block registers in the SimStruct
 * determines the buffers that allocate creates. The setters and readers at the end then copy
 * values into and out of those buffers, checking the registered data type first.
 */
#include "host/sim_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/dynamic_library.h"
#include "host/run_error.h"

namespace tovlex::host {

namespace {

// Whether elements of the registered data type are of type T.
template <class T>
bool holds(int_T dataType) {
  if constexpr (std::is_same_v<T, real_T>) {
    // A data type left at kNotSet counts as double, so a block that never sets one can still be
    // used through the real_T accessors.
    return dataType == kNotSet || dataType == SS_DOUBLE;
  } else if constexpr (std::is_same_v<T, int32_T>) {
    return dataType == SS_INT32 || dataType == SS_HOST_INT32;
  } else {
    // A new element type stops compilation here until it gets a branch of its own.
    static_assert(std::is_same_v<T, boolean_T>);
    return dataType == SS_BOOLEAN;
  }
}

std::string portError(const char* direction, int_T port, const char* problem) {
  return std::string(direction) + " port " + std::to_string(port) + " " + problem;
}

}  // namespace

const char* methodName(SFunctionMethod method) {
  switch (method) {
    case kMethodInitializeSizes:
      return "InitializeSizes";
    case kMethodInitializeSampleTimes:
      return "InitializeSampleTimes";
    case kMethodStart:
      return "Start";
    case kMethodInitializeConditions:
      return "InitializeConditions";
    case kMethodOutputs:
      return "Outputs";
    case kMethodUpdate:
      return "Update";
    case kMethodTerminate:
      return "Terminate";
  }
  // Reached only by a value outside the enumerators, which the enum's int base allows.
  return "unknown method";
}

BlockError::BlockError(SFunctionMethod method, const std::string& message)
    : std::runtime_error(message), method_(method) {}

// ---- Deliverable -----------------------------------------------------------

Deliverable::Deliverable(const std::filesystem::path& path) : path_(path), name_(path.stem().string()) {
  const auto failure = [&](std::string_view why) {
    return std::runtime_error("cannot load block " + run::quoteName(path.string()) + ": " + std::string(why));
  };
  // With an error code argument a failing file query returns false instead of throwing, so it too
  // ends in the uniform "cannot load block" message.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw failure("no such file");
  std::string why;
  handle_ = dynamic_library::open(path, why);
  if (handle_ == nullptr) throw failure(why);
  gateway_ = reinterpret_cast<MexFunctionFn>(dynamic_library::find(handle_, dynamic_library::kGatewayExport));
  if (gateway_ == nullptr) {
    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // closed here.
    dynamic_library::close(handle_);
    throw failure(std::string("it exports no ") + dynamic_library::kGatewayExport);
  }
}

Deliverable::~Deliverable() { dynamic_library::close(handle_); }

std::vector<double> Deliverable::sizesQuery() const {
  mxArray* plhs[1] = {nullptr};
  mexClearError();
  gateway_(1, plhs, 0, nullptr);
  // The text is copied into a string before the clear, so the exception does not depend on a
  // pointer owned by the mex layer.
  if (const char* error = mexLastError()) {
    const std::string message = error;
    mexClearError();
    mxDestroyArray(plhs[0]);
    throw std::runtime_error(name_ + ": size query failed: " + message);
  }
  if (plhs[0] == nullptr || mxGetPr(plhs[0]) == nullptr) {
    throw std::runtime_error(name_ + ": size query returned no sizes");
  }
  const double* values = mxGetPr(plhs[0]);
  std::vector<double> sizes(values, values + mxGetNumberOfElements(plhs[0]));
  mxDestroyArray(plhs[0]);
  return sizes;
}

// ---- BlockInstance ----------------------------------------------------------

BlockInstance::BlockInstance(const Deliverable& deliverable, HostOptions options)
    : deliverable_(deliverable),
      gateway_(deliverable.gateway()),
      S_(std::make_unique<SimStruct>()),
      presetErrorStatus_(std::move(options.presetErrorStatus)),
      flagArg_(mxCreateDoubleScalar(0.0)),
      simStructArg_(mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL)) {
  SimStruct& S = *S_;
  // Borrowed from the deliverable's name, one reason the deliverable has to outlive this instance.
  S.sfunctionName = deliverable_.name().c_str();
  // The status points into the member string, not into `options`, which is gone after
  // construction.
  S.errorStatus = presetErrorStatus_ ? presetErrorStatus_->c_str() : nullptr;
  S.simMode = options.simMode;
  S.attachedToBlock = options.attachedToBlock;
  S.sfcnParamsPassed = options.sfcnParamsPassed;
  S.host.refuseNumOutputPorts = options.refuseNumOutputPorts;
  S.host.refuseNumInputPorts = options.refuseNumInputPorts;
  S.host.refuseNumDWork = options.refuseNumDWork;
  S.host.refuseOutputWidth = options.refuseOutputWidth;
  S.host.refuseInputWidth = options.refuseInputWidth;
  S.host.genericService = options.offerGenericService ? &BlockInstance::recordGenericCall : nullptr;
  // The service callback is a static function, so it finds its instance through this pointer.
  S.host.owner = this;
  *static_cast<std::uint64_t*>(mxGetData(simStructArg_)) = reinterpret_cast<std::uintptr_t>(S_.get());
  // The SimStruct's address is written just once, above, so S_ must keep the same object for the
  // whole lifetime; between calls only the flag changes.
  flag_ = mxGetPr(flagArg_);
}

BlockInstance::~BlockInstance() {
  // Uses call rather than invoke so that a failing terminate does not throw a BlockError out of
  // the destructor; the failure is dropped. It must precede the destruction of the two argument
  // arrays, which dispatch passes on.
  if (started_ && !terminated_) call(kMethodTerminate);
  mxDestroyArray(flagArg_);
  mxDestroyArray(simStructArg_);
}

int_T BlockInstance::recordGenericCall(SimStruct* S, int_T code, int_T arg, void* data) {
  auto* self = static_cast<BlockInstance*>(S->host.owner);
  GenericCall record{code, arg, std::nullopt, std::nullopt};
  // What `data` points to depends on the code, so it is read only for the codes listed; for others
  // both optionals stay empty. Byte and text are copied during the call.
  if (data != nullptr) {
    if (code == GEN_FCN_SUPPORTS_MULTI_EXEC_INSTANCES || code == GEN_FCN_MULTI_EXEC_INSTANCES_CHECKED) {
      record.byte = *static_cast<const unsigned char*>(data);
    } else if (code == GEN_FCN_REGISTER_DIAGNOSTIC) {
      record.text = static_cast<const char*>(data);
    }
  }
  self->genericCalls_.push_back(std::move(record));
  return 1;
}

bool BlockInstance::dispatch(SFunctionMethod method) {
  // Both marks are set before the gateway runs: a start that fails is still terminated by the
  // destructor, and a terminate that fails is not repeated.
  if (method == kMethodStart) started_ = true;
  if (method == kMethodTerminate) terminated_ = true;
  S_->traceCount = 0;
  *flag_ = static_cast<double>(method);
  const mxArray* prhs[2] = {flagArg_, simStructArg_};
  // Only the mex error is cleared beforehand. An error status already present, such as the preset
  // one, stays and makes this call count as failed unless the block resets it.
  mexClearError();
  gateway_(0, nullptr, 2, prhs);
  return mexLastError() == nullptr && ssGetErrorStatus(S_.get()) == nullptr;
}

// Call only after dispatch returned false, since one of the two errors must be set. The gateway
// error wins if both are, and both are cleared, so the next call starts fresh.
std::string BlockInstance::takeFailure() {
  const char* error = mexLastError();
  std::string failure = error != nullptr ? error : ssGetErrorStatus(S_.get());
  mexClearError();
  S_->errorStatus = nullptr;
  return failure;
}

std::optional<std::string> BlockInstance::call(SFunctionMethod method) {
  if (dispatch(method)) [[likely]]
    return std::nullopt;
  return takeFailure();
}

void BlockInstance::invoke(SFunctionMethod method) {
  if (!dispatch(method)) [[unlikely]]
    throw BlockError(method, takeFailure());
}

void BlockInstance::initializeSizes() { invoke(kMethodInitializeSizes); }
void BlockInstance::initializeSampleTimes() { invoke(kMethodInitializeSampleTimes); }
void BlockInstance::start() { invoke(kMethodStart); }
void BlockInstance::initializeConditions() { invoke(kMethodInitializeConditions); }
void BlockInstance::outputs() { invoke(kMethodOutputs); }
void BlockInstance::update() { invoke(kMethodUpdate); }
void BlockInstance::terminate() { invoke(kMethodTerminate); }

void* BlockInstance::newBuffer(int_T width, int_T dataType, const char* what, int_T index) {
  const std::size_t size = ss_element_size(dataType);
  const std::string name = std::string(what) + " " + std::to_string(index);
  if (size == 0) throw std::runtime_error(name + " has unknown data type " + std::to_string(dataType));
  // The type is checked first, so an unknown one throws even for an empty port. A width of zero or
  // less yields null, which the accessors later reject.
  if (width <= 0) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * size;
  // make_unique zero-fills the array. Growth of buffers_ moves the owning pointers, not the
  // blocks, so addresses handed out earlier stay valid.
  buffers_.push_back(run::allocating(name, bytes, [&] { return std::make_unique<std::byte[]>(bytes); }));
  return buffers_.back().get();
}

void BlockInstance::allocate() {
  SimStruct& S = *S_;
  // Frees the buffers of an earlier allocate, so spans taken from dwork before this point dangle.
  buffers_.clear();
  inputData_ = {};
  for (int_T p = 0; p < S.numOutputPorts; ++p) {
    PortRecord& port = S.outputs[p];
    port.signal = newBuffer(port.width, port.dataType, "output port", p);
  }
  for (int_T p = 0; p < S.numInputPorts; ++p) {
    PortRecord& port = S.inputs[p];
    // Checked before the loop below stores one pointer per element in signalPtrs.
    if (port.width > kMaxPortWidth) throw std::runtime_error(portError("input", p, "is too wide"));
    std::fill(std::begin(port.signalPtrs), std::end(port.signalPtrs), nullptr);
    auto* data = static_cast<std::byte*>(newBuffer(port.width, port.dataType, "input port", p));
    inputData_[p] = data;
    // The elements are contiguous: with width 3 and 8-byte elements the pointers are data, data +
    // 8 and data + 16. The block therefore sees through them whatever writeInput copies to the
    // start of the buffer.
    for (int_T k = 0; data != nullptr && k < port.width; ++k) {
      port.signalPtrs[k] = data + k * ss_element_size(port.dataType);
    }
  }
  for (int_T i = 0; i < S.numDWork; ++i) {
    DWorkRecord& record = S.dwork[i];
    record.array = newBuffer(record.width, record.dataType, "DWork", i);
  }
}

// allocate needs the widths and types from registration, and start and the initial conditions may
// already use the work vectors. A failure in one step throws and skips the rest.
void BlockInstance::setUp() {
  initializeSizes();
  initializeSampleTimes();
  allocate();
  start();
  initializeConditions();
}

void BlockInstance::step() {
  outputs();
  update();
}

template <class T>
std::span<T> BlockInstance::dwork(int_T index) {
  if (index < 0 || index >= S_->numDWork) {
    throw std::logic_error("DWork " + std::to_string(index) + " is not registered");
  }
  const DWorkRecord& record = S_->dwork[index];
  // The type must match before the cast below. A null array means that allocate has not run or
  // that the width is not positive.
  if (!holds<T>(record.dataType) || record.array == nullptr) {
    throw std::logic_error("DWork " + std::to_string(index) + " is not allocated with the requested type");
  }
  // The span is the block's own memory, so writes through it change the block's state.
  return {static_cast<T*>(record.array), static_cast<std::size_t>(record.width)};
}

std::span<real_T> BlockInstance::dworkDouble(int_T index) { return dwork<real_T>(index); }
std::span<int32_T> BlockInstance::dworkInt32(int_T index) { return dwork<int32_T>(index); }
std::span<boolean_T> BlockInstance::dworkBool(int_T index) { return dwork<boolean_T>(index); }

template <class T, std::size_t N>
void BlockInstance::writeInput(int_T port, const std::array<T, N>& values) {
  // The width must match exactly: three phases sent to a port of width 1 throw instead of copying
  // 24 bytes into 8.
  if (port >= S_->numInputPorts || inputData_[port] == nullptr || !holds<T>(S_->inputs[port].dataType) ||
      S_->inputs[port].width != static_cast<int_T>(N)) {
    throw std::logic_error(portError("input", port, "does not have the registered width and type"));
  }
  std::memcpy(inputData_[port], values.data(), sizeof(T) * N);
}

void BlockInstance::setPhases(real_T a, real_T b, real_T c) {
  writeInput(kPhasesIn, std::array<real_T, 3>{a, b, c});
}
void BlockInstance::setTimeIn(real_T t) { writeInput(kTimeIn, std::array<real_T, 1>{t}); }
void BlockInstance::setGainCoeffs(real_T g0, real_T g1, real_T g2) {
  writeInput(kGainCoeffs, std::array<real_T, 3>{g0, g1, g2});
}
void BlockInstance::setPhaseCoeffs(real_T p0, real_T p1, real_T p2) {
  writeInput(kPhaseCoeffs, std::array<real_T, 3>{p0, p1, p2});
}
// The boolean_T element type requires a port registered as SS_BOOLEAN; an unset type is rejected
// here.
void BlockInstance::setReportMode(boolean_T mode) { writeInput(kReportMode, std::array<boolean_T, 1>{mode}); }

template <class T>
T BlockInstance::readOutput(int_T port) const {
  // The width is not compared: a wider port yields its first element.
  if (port >= S_->numOutputPorts || S_->outputs[port].signal == nullptr ||
      !holds<T>(S_->outputs[port].dataType)) {
    throw std::logic_error(portError("output", port, "does not have the registered type"));
  }
  T value;
  std::memcpy(&value, S_->outputs[port].signal, sizeof(T));
  return value;
}

// The readers return what the block last wrote, or zero if it has written nothing since allocate.
real_T BlockInstance::timeTag() const { return readOutput<real_T>(kTimeTagOut); }
real_T BlockInstance::magnitude() const { return readOutput<real_T>(kMagnitudeOut); }
real_T BlockInstance::phaseAngle() const { return readOutput<real_T>(kPhaseAngleOut); }
real_T BlockInstance::frequency() const { return readOutput<real_T>(kFrequencyOut); }
real_T BlockInstance::rocof() const { return readOutput<real_T>(kRocofOut); }
boolean_T BlockInstance::reportStrobe() const { return readOutput<boolean_T>(kStrobeOut); }

}  // namespace tovlex::host
