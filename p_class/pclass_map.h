// The P-class block's work vectors: what each stage reads and writes.
#pragma once

#include <array>

#include "p_class/demodulator.h"
#include "p_class/frequency.h"
#include "p_class/instance.h"
#include "p_class/rate.h"
#include "p_class/registration.h"
#include "p_class/retune.h"
#include "p_class/shared_step.h"

namespace tovlex::pclass {

inline constexpr int kNumDWork = 235;
enum Product : int { kSine = 0, kCosine = 1 };

// Every Ring_Buffer's write index is the vector 64 above it.
constexpr RingRef ring(int n) { return {n, n + 64}; }

inline constexpr int kFirstRing = 96;
inline constexpr int kNumRings = 60;
inline constexpr int kPulseCounters[4] = {156, 157, 158, 159};

inline constexpr FrameVectors kFrame{
    .handover = {220, 225, 226, 221, 222, 223, 224},
    .tuning = {{1, 3}, {4, 5}},
    .retune_frequency = 2,
    .correction_frequency = 11,
    .oscillator_phase = {12, 13},
    .settle_timer = {94, 95},
    .grid = {6, 7, 8},
    .time_tag = {0, 9},
    .magnitude = {10, 62},
    .phase_angle = {63, 64},
    .frequency = {65, 80},
    .rocof = {81, 82},
};
inline constexpr int kRetuneLimiterState = 93;
inline constexpr int kPreviousSmoothed[kChannels] = {78, 79};  // read by the Rocof_Estimator

// Chain c = 1..12 (A a sine, B a sine, A b sine, ..., B c cosine) owns the
// Delay_States 10+4c..13+4c and the Ring_Buffers 92+4c..95+4c.
constexpr TriangleChainVectors triangle_chain(int channel, int phase, int product) {
  const int c = 1 + channel + 2 * phase + 6 * product;
  return chain_vectors(10 + 4 * c, 92 + 4 * c, 64);
}

inline constexpr FrequencyVectors kFrequency[kChannels] = {
    {66, 69, {156, 227, 228, 67, 68, 70, 71, ring(144), ring(145), ring(146)}},
    {72, 75, {157, 229, 230, 73, 74, 76, 77, ring(147), ring(148), ring(149)}},
};

inline constexpr RetuneVectors kRetune[kChannels] = {
    {85, {158, 231, 232, 83, 84, 86, 87, ring(150), ring(151), ring(152)}},
    {90, {159, 233, 234, 88, 89, 91, 92, ring(153), ring(154), ring(155)}},
};

inline constexpr InitialValue kInitialValues[] = {
    {1, 2.0}, {4, 2.0}, {2, 50.0}, {3, 50.0}, {5, 50.0}, {11, 50.0}, {93, 50.0}, {220, 1.0}, {221, 1.0},
};

template <class R>
constexpr std::array<DWorkSpec, kNumDWork> dwork_layout() {
  std::array<DWorkSpec, kNumDWork> layout{};
  for (int n = 0; n < kNumDWork; ++n) {
    if (n < 96) {
      layout[n] = {1, kNotSet, true};
    } else if (n < 156) {
      layout[n] = {R::short_ring, kNotSet, false};
    } else if (n < 160) {
      layout[n] = {1, SS_INT32, false};
    } else if (n < 220) {
      layout[n] = {1, SS_HOST_INT32, false};
    } else {
      layout[n] = {1, SS_BOOLEAN, true};
    }
  }
  return layout;
}

// The views of every vector, bound once per instance; every ring is short.
template <class R>
struct Views {
  static constexpr std::int32_t kRing = R::short_ring;
  FrameView frame;
  double* retune_limiter_state;
  double* previous_smoothed[kChannels];
  TriangleChainView<kRing> chain[kChannels][kPhases][2];
  FrequencyView<kRing> frequency[kChannels];
  RetuneView<kRing> retune[kChannels];

  // The write index of every ring, as it stands before the step writes any.
  std::int32_t write_index() const { return chain[0][0][kSine].stage1.sum_ring.index(); }
};

template <class R>
Views<R> bind_views(const WorkBinder& w) {
  constexpr std::int32_t kRing = Views<R>::kRing;
  Views<R> v;
  v.frame = bind(w, kFrame);
  v.retune_limiter_state = w.real(kRetuneLimiterState);
  for (int ch = 0; ch < kChannels; ++ch) {
    v.previous_smoothed[ch] = w.real(kPreviousSmoothed[ch]);
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int k : {kSine, kCosine}) v.chain[ch][ph][k] = bind<kRing>(w, triangle_chain(ch, ph, k));
    }
    v.frequency[ch] = bind<kRing>(w, kFrequency[ch]);
    v.retune[ch] = bind<kRing>(w, kRetune[ch]);
  }
  return v;
}

// Block_Signals: this step's values that mdlUpdate keeps.
struct Signals {
  FrameSignals frame;
  TriangleChainSignals chain[kChannels][kPhases][2];
  FrequencySignals channel_frequency[kChannels];
  RetuneSignals retune[kChannels];
};

}  // namespace tovlex::pclass
