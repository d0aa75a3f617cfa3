// The S-function frame compiled into every deliverable: the mexFunction
// gateway that dispatches the host's method flags to the block's methods
// and answers the command-line size query.
//
// Calling convention of the gateway:
// - host call: nrhs == 2, prhs[0] a double scalar holding the method flag,
//   prhs[1] a uint64 scalar holding the address of the block's SimStruct;
// - command-line size query: nrhs == 0; plhs[0] receives the sizes record as
//   a 1 x kSizesLength double vector.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/mex.h"
#include "host/simstruc.h"

enum SFunctionMethod : int {
  kMethodInitializeSizes = 0,
  kMethodInitializeSampleTimes = 1,
  kMethodStart = 2,
  kMethodInitializeConditions = 3,
  kMethodOutputs = 4,
  kMethodUpdate = 5,
  kMethodTerminate = 6,
};

namespace sfun_frame {

template <class Block>
void answer_size_query(int nlhs, mxArray* plhs[]) {
  auto S = std::make_unique<SimStruct>();
  S->sfunctionName = Block::kSFunctionName;
  S->simMode = SS_SIMMODE_SIZES_CALL_ONLY;
  S->attachedToBlock = false;
  S->host.offerNumDWork = false;
  S->host.genericService = nullptr;
  Block::mdlInitializeSizes(S.get());
  if (S->errorStatus != nullptr) {
    mexErrMsgTxt(S->errorStatus);
    return;
  }
  if (nlhs < 1) return;
  plhs[0] = mxCreateDoubleMatrix(1, kSizesLength, mxREAL);
  double* out = mxGetPr(plhs[0]);
  for (int i = 0; i < kSizesLength; ++i) out[i] = S->sizes[i];
}

template <class Block>
void gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs == 0) {
    answer_size_query<Block>(nlhs, plhs);
    return;
  }
  static char message[256];
  if (nrhs != 2 || mxGetClassID(prhs[0]) != mxDOUBLE_CLASS || mxGetClassID(prhs[1]) != mxUINT64_CLASS ||
      mxGetNumberOfElements(prhs[1]) != 1) {
    std::snprintf(message, sizeof message, "%s: called with invalid arguments", Block::kSFunctionName);
    mexErrMsgTxt(message);
    return;
  }
  auto* S = reinterpret_cast<SimStruct*>(
      static_cast<std::uintptr_t>(*static_cast<const std::uint64_t*>(mxGetData(prhs[1]))));
  const int flag = static_cast<int>(mxGetScalar(prhs[0]));
  if (flag == kMethodInitializeSizes && std::strcmp(ssGetSFunctionName(S), Block::kSFunctionName) != 0) {
    std::snprintf(message, sizeof message, "S-function name mismatch: loaded as '%s', built as '%s'",
                  ssGetSFunctionName(S), Block::kSFunctionName);
    mexErrMsgTxt(message);
    return;
  }
  switch (flag) {
    case kMethodInitializeSizes:
      Block::mdlInitializeSizes(S);
      break;
    case kMethodInitializeSampleTimes:
      Block::mdlInitializeSampleTimes(S);
      break;
    case kMethodStart:
      Block::mdlStart(S);
      break;
    case kMethodInitializeConditions:
      Block::mdlInitializeConditions(S);
      break;
    case kMethodOutputs:
      Block::mdlOutputs(S, 0);
      break;
    case kMethodUpdate:
      Block::mdlUpdate(S, 0);
      break;
    case kMethodTerminate:
      Block::mdlTerminate(S);
      break;
    default:
      std::snprintf(message, sizeof message, "%s: unknown method flag %d", Block::kSFunctionName, flag);
      mexErrMsgTxt(message);
      break;
  }
}

}  // namespace sfun_frame

// Defines the deliverable's one export. On Windows the module-definition
// file of the platform names the export (builds/mexw64.def, mexw32.def).
#ifdef _WIN32
#define TOVLEX_GATEWAY_VISIBILITY
#else
#define TOVLEX_GATEWAY_VISIBILITY __attribute__((visibility("default")))
#endif
#define TOVLEX_DEFINE_MEX_FUNCTION(Block)                                                    \
  extern "C" TOVLEX_GATEWAY_VISIBILITY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, \
                                                        const mxArray* prhs[]) {             \
    sfun_frame::gateway<Block>(nlhs, plhs, nrhs, prhs);                                      \
  }
