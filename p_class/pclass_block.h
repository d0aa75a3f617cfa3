// The P-class PMU block: two-cycle windows after each re-tuning, one-cycle
// frequency smoothing and a rate-limited re-tuning frequency.
#pragma once

#include "p_class/pclass_map.h"
#include "p_class/sfunction_methods.h"

namespace tovlex::pclass {

inline constexpr double kWindowOnReset = 2.0;
inline constexpr double kSmoothingOnReset = 1.0;

template <class Build>
struct Block : SFunctionMethods<Build, Block<Build>, pclass::Signals, pclass::Views<Rate<Build::kFsamp>>> {
  using R = Rate<Build::kFsamp>;
  static constexpr Platform P = Build::kPlatform;
  using Signals = pclass::Signals;
  using Views = pclass::Views<R>;
  static constexpr std::array<DWorkSpec, kNumDWork> kLayout = dwork_layout<R>();
  static constexpr const auto& kInitialValues = pclass::kInitialValues;

  static Views bind_views(const WorkBinder& w) { return pclass::bind_views<R>(w); }

  // Every Ring_Buffer and write index in vector order; each Pulse_Counter
  // after the last ring before its own.
  static void zero_fill(const Views& v) {
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) clear(v.chain[ch][ph][kSine]);
    }
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) clear(v.chain[ch][ph][kCosine]);
    }
    *v.frequency[0].smoother.counter = 0;
    clear(v.frequency[0].smoother);
    *v.frequency[1].smoother.counter = 0;
    clear(v.frequency[1].smoother);
    *v.retune[0].smoother.counter = 0;
    clear(v.retune[0].smoother);
    *v.retune[1].smoother.counter = 0;
    clear(v.retune[1].smoother);
  }

  static void update(const Views& v, const Signals& b) {
    store(v.frame, b.frame);
    *v.retune_limiter_state = b.frame.retune_frequency;
    for (int ch = 0; ch < kChannels; ++ch) {
      for (int p = 0; p < kPhases; ++p) {
        for (int k : {kSine, kCosine}) store(v.chain[ch][p][k], b.chain[ch][p][k]);
      }
      store(v.frequency[ch], b.channel_frequency[ch]);
      *v.previous_smoothed[ch] = b.channel_frequency[ch].smoothed;
      store(v.retune[ch], b.retune[ch]);
    }
  }

  // One pass of mdlOutputs, stage by stage. What needs no input (the
  // demodulators, spans, smoothing lengths and rotations) is formed before
  // the Time_Tag, so that its long chains overlap the stages that follow;
  // no value depends on this order.
  [[gnu::flatten]] static void step(const Ports<P>& ports, const Views& v, Signals& b) {
    FrameSignals& frame = b.frame;
    const std::int32_t write_index = v.write_index();
    FrontEnd e;
    tune_channels<R>(ports, v.frame, kWindowOnReset, frame, e);

    Demodulator demod[kChannels];
    Span span[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      demod[ch] = demodulator(frame.oscillator_phase[ch], frame.channel[ch]);
      span[ch] = prepare_span<R, R::short_ring>(frame.channel[ch].T, R::short_delay_max, write_index);
    }
    Smoothing smoothing[kChannels];
    RetuneSmoothing retuning[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      const double T = frame.channel[ch].T;
      smoothing[ch] = frequency_smoothing<R>(v.frequency[ch], e.reset[ch], kSmoothingOnReset, T, write_index);
      retuning[ch] = retune_smoothing<R>(v.retune[ch], e.reset[ch], smoothing[ch].length, T, write_index);
    }
    const Complex rotation[kChannels] = {reference_rotation(e.phi[0]), reference_rotation(e.phi[1])};
    time_tag_and_corrections(ports, v.frame, frame, e);
    const int act = e.active;
    const Complex G = phasor_correction(e.phi[act] + e.p, e.k, e.g);

    // Demodulator and Triangle_Filters: the products first, one input read
    // each, so that the reads follow one another; then the sine chains phase
    // by phase, then the cosine chains. own[ch][phase] is (sine result,
    // cosine result).
    double sine[kChannels][kPhases];
    double cosine[kChannels][kPhases];
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) {
        sine[ch][ph] = sine_product(demod[ch], ports.read(kPhasesIn, ph));
        cosine[ch][ph] = cosine_product(demod[ch], ports.read(kPhasesIn, ph));
      }
    }
    Complex own[kChannels][kPhases];
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) {
        own[ch][ph].re = triangle_filter(v.chain[ch][ph][kSine], sine[ch][ph], e.reset[ch], span[ch],
                                         b.chain[ch][ph][kSine]);
      }
    }
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) {
        own[ch][ph].im = triangle_filter(v.chain[ch][ph][kCosine], cosine[ch][ph], e.reset[ch], span[ch],
                                         b.chain[ch][ph][kCosine]);
      }
    }

    // Positive sequence of the active channel's corrected phasors, and each
    // channel's own angle.
    const Complex X = turned_sequence(G, own[act]);
    const double theta[kChannels] = {channel_angle(rotation[0], own[0]), channel_angle(rotation[1], own[1])};
    phasor_outputs(ports, v.frame, X, e.grid, frame);

    // Frequency of each channel, ROCOF and the reported frequency.
    Frequency freq[kChannels];
    double r[kChannels];
    frequency_estimation<R>({{&v.frequency[0], theta[0], &smoothing[0], &b.channel_frequency[0]},
                             {&v.frequency[1], theta[1], &smoothing[1], &b.channel_frequency[1]}},
                            freq);
    for (int ch = 0; ch < kChannels; ++ch) r[ch] = rocof<R>(freq[ch].smoothed, *v.previous_smoothed[ch]);
    const double f_out =
        reported_frequency(freq[act].smoothed, freq[act].length, frame.channel[act].T, r[act]);
    frequency_outputs(ports, v.frame, f_out, r[act], e.grid, frame);

    ports.write_strobe(e.grid.strobe);
    frame.edges = edge_flags(v.frame.handover, e.handover.active);

    // Re-tuning frequency for the next reset.
    RetuneStep retune[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      retune_smoother<R>(v.retune[ch], freq[ch].smoothed, retuning[ch], b.retune[ch], retune[ch]);
    }
    frame.retune_frequency = retune_limiter<R>(retune_output(retune[act]), *v.retune_limiter_state);

    // Settle timers, then the frequency of the next step's corrections.
    double settle_length[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      settle_length[ch] = (frame.channel[ch].w + freq[ch].length) + retuning[ch].effective.length;
    }
    settle_timers<R>(v.frame, e, settle_length, frame);
    frame.correction_frequency = freq[act].step;
  }
};

}  // namespace tovlex::pclass
