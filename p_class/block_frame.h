// The S-function methods of a block, the same for both blocks: a block
// supplies its work-vector layout, initial values, zero fill, step and
// update, and its Block_Signals type.
#pragma once

#include "p_class/instance.h"
#include "p_class/rate.h"
#include "p_class/registration.h"

namespace tovlex {

template <class Build, class Block, class Signals>
struct BlockFrame {
  using R = Rate<Build::kFsamp>;
  static constexpr const char* kSFunctionName = Build::kSFunctionName;

  static void mdlInitializeSizes(SimStruct* S) { register_block<Build>(S, Block::kLayout); }
  static void mdlInitializeSampleTimes(SimStruct* S) { initialize_sample_times<Build>(S); }

  static void mdlStart(SimStruct* S) {
    initialize_non_finites();
    model_allocate<Signals>(S, Build::kChecksum);
    if (ssGetErrorStatus(S) != nullptr) return;
    Block::zero_fill(Work(S));
  }

  static void mdlInitializeConditions(SimStruct* S) {
    initialize_delay_states(Work(S), Block::kLayout, Block::kInitialValues);
  }

  static void mdlOutputs(SimStruct* S, int_T /*tid*/) { Block::step(S, Work(S), block_signals<Signals>(S)); }
  static void mdlUpdate(SimStruct* S, int_T /*tid*/) { Block::update(Work(S), block_signals<Signals>(S)); }
  static void mdlTerminate(SimStruct* S) { release_instance(S); }
};

}  // namespace tovlex
