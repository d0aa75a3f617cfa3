// The simulation host: loads deliverables and drives one block through its
// methods over a host-owned SimStruct, with host-allocated ports and work
// vectors.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/mex.h"
#include "host/sfun_frame.h"
#include "host/simstruc.h"
#include "p_class/port_layout.h"

namespace tovlex::host {

const char* methodName(SFunctionMethod method);

// A failure a method reported: a gateway error or the block's error status.
class BlockError : public std::runtime_error {
 public:
  BlockError(SFunctionMethod method, const std::string& message);
  SFunctionMethod method() const { return method_; }

 private:
  SFunctionMethod method_;
};

// A deliverable loaded into this process; its S-function name is the file stem.
class Deliverable {
 public:
  // Throws std::runtime_error naming the file if it is missing, cannot be
  // loaded or exports no mexFunction.
  explicit Deliverable(const std::filesystem::path& path);
  ~Deliverable();
  Deliverable(const Deliverable&) = delete;
  Deliverable& operator=(const Deliverable&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::string& name() const { return name_; }
  MexFunctionFn gateway() const { return gateway_; }

  // The command-line size query (nrhs == 0): the sizes record as reported.
  std::vector<double> sizesQuery() const;

 private:
  std::filesystem::path path_;
  std::string name_;
  void* handle_ = nullptr;
  MexFunctionFn gateway_ = nullptr;
};

// How the host behaves towards the block; applied before registration.
struct HostOptions {
  bool refuseNumOutputPorts = false;
  bool refuseNumInputPorts = false;
  bool refuseNumDWork = false;
  int_T refuseOutputWidth = kNotSet;  // index of the output port whose width is refused
  int_T refuseInputWidth = kNotSet;
  int_T sfcnParamsPassed = 0;
  std::optional<std::string> presetErrorStatus;
  bool offerGenericService = true;
  bool attachedToBlock = true;
  int_T simMode = SS_SIMMODE_NORMAL;
};

// One call the block made to the generic service.
struct GenericCall {
  int_T code;
  int_T arg;
  std::optional<unsigned char> byte;  // codes 197 and 207: the byte the data pointed to
  std::optional<std::string> text;    // code 268: the diagnostic text
};

// One block in a simulation. Keeps a reference to the deliverable, which
// must outlive it.
class BlockInstance {
 public:
  explicit BlockInstance(const Deliverable& deliverable, HostOptions options = {});
  // Terminates the block if it was started and not terminated.
  ~BlockInstance();
  BlockInstance(const BlockInstance&) = delete;
  BlockInstance& operator=(const BlockInstance&) = delete;

  // Calls one method with the trace cleared; returns the failure it
  // reported. An error status is cleared once reported.
  std::optional<std::string> call(SFunctionMethod method);

  // The methods; each throws BlockError on failure.
  void initializeSizes();
  void initializeSampleTimes();
  void start();
  void initializeConditions();
  void outputs();
  void update();
  void terminate();

  // After registration: zero-filled buffers for every port and work vector
  // from their registered widths and data types.
  void allocate();

  // Sizes, sample times, allocate, start, initial conditions.
  void setUp();
  // Outputs, then update.
  void step();

  SimStruct* simStruct() { return S_.get(); }
  const SimStruct* simStruct() const { return S_.get(); }
  const Deliverable& deliverable() const { return deliverable_; }
  const std::vector<GenericCall>& genericCalls() const { return genericCalls_; }

  // Work vectors by index; std::logic_error if the data type differs.
  std::span<real_T> dworkDouble(int_T index);
  std::span<int32_T> dworkInt32(int_T index);  // int32 or host int32
  std::span<boolean_T> dworkBool(int_T index);

  void setPhases(real_T a, real_T b, real_T c);
  void setTimeIn(real_T t);
  void setGainCoeffs(real_T g0, real_T g1, real_T g2);
  void setPhaseCoeffs(real_T p0, real_T p1, real_T p2);
  void setReportMode(boolean_T mode);

  real_T timeTag() const;
  real_T magnitude() const;
  real_T phaseAngle() const;
  real_T frequency() const;
  real_T rocof() const;
  boolean_T reportStrobe() const;

 private:
  static int_T recordGenericCall(SimStruct* S, int_T code, int_T arg, void* data);
  // Calls the gateway with the method flag, the trace cleared; true when
  // neither the gateway nor the block reported a failure.
  bool dispatch(SFunctionMethod method);
  // The failure that dispatch saw, cleared.
  std::string takeFailure();
  void invoke(SFunctionMethod method);
  void* newBuffer(int_T width, int_T dataType, const char* what, int_T index);
  template <class T>
  std::span<T> dwork(int_T index);
  template <class T, std::size_t N>
  void writeInput(int_T port, const std::array<T, N>& values);
  template <class T>
  T readOutput(int_T port) const;

  const Deliverable& deliverable_;
  MexFunctionFn gateway_;
  std::unique_ptr<SimStruct> S_;
  std::optional<std::string> presetErrorStatus_;
  std::vector<GenericCall> genericCalls_;
  std::vector<std::unique_ptr<std::byte[]>> buffers_;
  std::array<void*, kMaxPorts> inputData_ = {};
  mxArray* flagArg_;
  mxArray* simStructArg_;
  double* flag_;  // the flag argument's one element
  bool started_ = false;
  bool terminated_ = false;
};

}  // namespace tovlex::host
