// The M-class block's work vectors. Each shared stage runs here on the
// vectors that play the role of its P-class ones.
#pragma once

#include <array>

#include "m_class/polar_filter.h"
#include "p_class/demodulator.h"
#include "p_class/frequency.h"
#include "p_class/instance.h"
#include "p_class/rate.h"
#include "p_class/registration.h"
#include "p_class/shared_step.h"

namespace tovlex::mclass {

inline constexpr int kNumDWork = 374;
inline constexpr int kRingIndexOffset = 104;  // write index of a Ring_Buffer: the vector 104 above it

constexpr RingRef ring(int n) { return {n, n + kRingIndexOffset}; }

// The rings of channel A are 157..207 and those of channel B 208..258, each
// run led by the channel's Pulse_Counter in the zero fill.
inline constexpr int kFirstRing[kChannels] = {157, 208};
inline constexpr int kLastRing[kChannels] = {207, 258};
inline constexpr int kPulseCounter[kChannels] = {259, 260};

inline constexpr FrameVectors kFrame{
    .handover = {363, 368, 369, 364, 365, 366, 367},
    .tuning = {{1, 3}, {4, 5}},
    .retune_frequency = 2,
    .correction_frequency = 11,
    .oscillator_phase = {12, 13},
    .settle_timer = {155, 156},
    .grid = {6, 7, 8},
    .time_tag = {0, 9},
    .magnitude = {10, 148},
    .phase_angle = {149, 150},
    .frequency = {151, 152},
    .rocof = {153, 154},
};
inline constexpr int kPreviousSmoothed[kChannels] = {14, 81};  // read by the Rocof_Estimator

inline constexpr FrequencyVectors kFrequency[kChannels] = {
    {15, 78, {259, 370, 371, 76, 77, 79, 80, ring(205), ring(206), ring(207)}},
    {82, 145, {260, 372, 373, 143, 144, 146, 147, ring(256), ring(257), ring(258)}},
};

// The 20 Delay_States and 16 Ring_Buffers of one channel and phase: the
// sine chain, the cosine chain, then the Polar_Filter.
struct GroupVectors {
  TriangleChainVectors sine;
  TriangleChainVectors cosine;
  PolarFilterVectors polar;
};

inline constexpr int kGroupFirstState[kChannels] = {16, 83};

constexpr GroupVectors group(int channel, int phase) {
  const int d = kGroupFirstState[channel] + 20 * phase;
  const int r = kFirstRing[channel] + 16 * phase;
  return {chain_vectors(d, r, kRingIndexOffset),
          chain_vectors(d + 4, r + 4, kRingIndexOffset),
          {.magnitude1 = {d + 8, d + 9, ring(r + 8), ring(r + 9)},
           .magnitude2 = {d + 10, d + 11, ring(r + 10), ring(r + 11)},
           .unwrap1 = {d + 12, d + 13},
           .angle1 = {d + 14, d + 15, ring(r + 12), ring(r + 13)},
           .unwrap2 = {d + 16, d + 17},
           .angle2 = {d + 18, d + 19, ring(r + 14), ring(r + 15)}}};
}

// The same, as a table by channel and phase.
inline constexpr auto kGroups = [] {
  std::array<std::array<GroupVectors, kPhases>, kChannels> groups{};
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int ph = 0; ph < kPhases; ++ph) groups[ch][ph] = group(ch, ph);
  }
  return groups;
}();

inline constexpr InitialValue kInitialValues[] = {
    {1, 2.0}, {4, 2.0}, {2, 50.0}, {3, 50.0}, {5, 50.0}, {11, 50.0}, {363, 1.0}, {364, 1.0},
};

// Width of Ring_Buffer n: in a group, offsets 0-7 are short (Triangle_Filter),
// 8, 9, 12, 13 medium and 10, 11, 14, 15 long (Polar_Filter); the
// Frequency_Smoother rings after the groups are short.
template <class R>
constexpr std::int32_t ring_length(int n) {
  for (int ch = 0; ch < kChannels; ++ch) {
    const int offset = n - kFirstRing[ch];
    if (offset < 0 || offset >= 16 * kPhases) continue;
    const int o = offset % 16;
    if (o < 8) return R::short_ring;
    return (o == 8 || o == 9 || o == 12 || o == 13) ? R::medium_ring : R::long_ring;
  }
  return R::short_ring;
}

template <class R>
constexpr std::array<DWorkSpec, kNumDWork> dwork_layout() {
  std::array<DWorkSpec, kNumDWork> layout{};
  for (int n = 0; n < kNumDWork; ++n) {
    if (n < 157) {
      layout[n] = {1, kNotSet, true};
    } else if (n < 259) {
      layout[n] = {ring_length<R>(n), kNotSet, false};
    } else if (n < 261) {
      layout[n] = {1, SS_INT32, false};
    } else if (n < 363) {
      layout[n] = {1, SS_HOST_INT32, false};
    } else {
      layout[n] = {1, SS_BOOLEAN, true};
    }
  }
  return layout;
}

struct GroupSignals {
  TriangleChainSignals sine;
  TriangleChainSignals cosine;
  PolarFilterSignals polar;
};

template <class R>
struct GroupView {
  TriangleChainView<R::short_ring> sine;
  TriangleChainView<R::short_ring> cosine;
  PolarFilterView<R::medium_ring, R::long_ring> polar;
};

// The views of every vector, bound once per instance.
template <class R>
struct Views {
  FrameView frame;
  double* previous_smoothed[kChannels];
  GroupView<R> group[kChannels][kPhases];
  FrequencyView<R::short_ring> frequency[kChannels];

  // The write index of every ring of each length, as it stands before the
  // step writes any.
  std::int32_t short_index() const { return group[0][0].sine.stage1.sum_ring.index(); }
  std::int32_t medium_index() const { return group[0][0].polar.magnitude1.sum_ring.index(); }
  std::int32_t long_index() const { return group[0][0].polar.magnitude2.sum_ring.index(); }
};

template <class R>
Views<R> bind_views(const WorkBinder& w) {
  Views<R> v;
  v.frame = bind(w, kFrame);
  for (int ch = 0; ch < kChannels; ++ch) {
    v.previous_smoothed[ch] = w.real(kPreviousSmoothed[ch]);
    for (int ph = 0; ph < kPhases; ++ph) {
      const GroupVectors& g = kGroups[ch][ph];
      v.group[ch][ph] = {bind<R::short_ring>(w, g.sine), bind<R::short_ring>(w, g.cosine),
                         bind<R::medium_ring, R::long_ring>(w, g.polar)};
    }
    v.frequency[ch] = bind<R::short_ring>(w, kFrequency[ch]);
  }
  return v;
}

// Block_Signals: this step's values that mdlUpdate keeps.
struct Signals {
  FrameSignals frame;
  GroupSignals group[kChannels][kPhases];
  FrequencySignals channel_frequency[kChannels];
};

}  // namespace tovlex::mclass
