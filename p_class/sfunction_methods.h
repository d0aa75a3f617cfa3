// The S-function methods of a block, the same for both blocks: a block
// supplies its work-vector layout, initial values, views and zero fill, its
// step and update, and its Block_Signals.
#pragma once

#include "p_class/instance.h"
#include "p_class/ports.h"
#include "p_class/rate.h"
#include "p_class/registration.h"

// mdlOutputs and mdlUpdate, with all the stage code inlined, compiled for
// x86-64-v3 processors (AVX2; the three-operand forms save register copies)
// and for any x86-64; the loader binds the one the processor runs. Both
// evaluate the same scalar IEEE operations in the same order, so the bits
// are the same.
#if defined(TOVLEX_ISA_CLONES)
#define TOVLEX_STEP_METHOD __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#else
#define TOVLEX_STEP_METHOD
#endif

namespace tovlex {

// What one instance allocates: the signals mdlUpdate copies, and the views
// of its work vectors, bound once in mdlStart.
template <class Signals, class Views>
struct BlockInstanceData {
  Signals signals;
  Views views;
};

template <class Build, class Block, class Signals, class Views>
struct SFunctionMethods {
  using R = Rate<Build::kFsamp>;
  using Instance = BlockInstanceData<Signals, Views>;
  static constexpr const char* kSFunctionName = Build::kSFunctionName;

  static void mdlInitializeSizes(SimStruct* S) { register_block<Build>(S, Block::kLayout); }
  static void mdlInitializeSampleTimes(SimStruct* S) { initialize_sample_times<Build>(S); }

  static void mdlStart(SimStruct* S) {
    initialize_non_finites();
    if (!model_allocate<Instance>(S, Build::kChecksum)) return;
    if (ssGetErrorStatus(S) != nullptr) return;
    Instance& in = block_instance<Instance>(S);
    const WorkBinder binder(S);
    in.views = Block::bind_views(binder);
    // A host that allocated a ring with another width than registered.
    if (!binder.widths_match()) {
      ssSetErrorStatus(S, kRingWidthError);
      return;
    }
    Block::zero_fill(in.views);
  }

  static void mdlInitializeConditions(SimStruct* S) {
    initialize_delay_states(WorkBinder(S), Block::kLayout, Block::kInitialValues);
  }

  TOVLEX_STEP_METHOD static void mdlOutputs(SimStruct* S, int_T /*tid*/) {
    Instance& in = block_instance<Instance>(S);
    Block::step(Ports<Build::kPlatform>(S), in.views, in.signals);
  }
  TOVLEX_STEP_METHOD static void mdlUpdate(SimStruct* S, int_T /*tid*/) {
    const Instance& in = block_instance<Instance>(S);
    Block::update(in.views, in.signals);
  }
  static void mdlTerminate(SimStruct* S) { release_instance(S); }
};

}  // namespace tovlex
