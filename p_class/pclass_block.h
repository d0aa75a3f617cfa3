// The P-class PMU block: two-cycle windows after each re-tuning, one-cycle
// frequency smoothing and a rate-limited re-tuning frequency.
#pragma once

#include "p_class/block_frame.h"
#include "p_class/pclass_map.h"

namespace tovlex::pclass {

inline constexpr double kWindowOnReset = 2.0;
inline constexpr double kSmoothingOnReset = 1.0;

template <class Build>
struct Block : BlockFrame<Build, Block<Build>, Signals> {
  using R = Rate<Build::kFsamp>;
  static constexpr Platform P = Build::kPlatform;
  static constexpr std::array<DWorkSpec, kNumDWork> kLayout = dwork_layout<R>();
  static constexpr const auto& kInitialValues = pclass::kInitialValues;

  // Every Ring_Buffer and write index; each Pulse_Counter after the last
  // ring before its own.
  static void zero_fill(const Work& w) {
    for (int i = 0; i < kNumRings; ++i) {
      const int n = kFirstRing + i;
      zero_ring(w, ring(n), R::short_ring);
      for (int k = 0; k < 4; ++k) {
        if (n == 143 + 3 * k) w.integer(kPulseCounters[k]) = 0;
      }
    }
  }

  static void update(const Work& w, const Signals& b) {
    store(w, kFrame, b.frame);
    w.real(kRetuneLimiterState) = b.frame.retune_frequency;
    for (int ch = 0; ch < kChannels; ++ch) {
      for (int p = 0; p < kPhases; ++p) {
        for (int k : {kSine, kCosine}) store(w, triangle_chain(ch, p, k), b.chain[ch][p][k]);
      }
      store(w, kFrequency[ch], b.channel_frequency[ch]);
      w.real(kPreviousSmoothed[ch]) = b.channel_frequency[ch].smoothed;
      store(w, kRetune[ch], b.retune[ch]);
    }
  }

  // One pass of mdlOutputs, stage by stage.
  static void step(SimStruct* S, const Work& w, Signals& b) {
    FrameSignals& frame = b.frame;
    const FrontEnd e = front_end<R, P>(S, w, kFrame, kWindowOnReset, frame);
    const int act = e.active;
    const Complex G = phasor_correction(e.phi[act] + e.p, e.k, e.g);

    // Demodulator and Triangle_Filters: the sine chains phase by phase, then
    // the cosine chains. own[ch][phase] is (sine result, cosine result).
    Demodulator demod[kChannels];
    Span span[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      demod[ch] = demodulator(frame.oscillator_phase[ch], frame.channel[ch]);
      span[ch] = prepare_span<R>(frame.channel[ch].T, R::short_delay_max);
    }
    double cosine[kChannels][kPhases];
    Complex own[kChannels][kPhases];
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) {
        const double sine = sine_product(demod[ch], read_input<P>(S, kPhasesIn, ph));
        cosine[ch][ph] = cosine_product(demod[ch], read_input<P>(S, kPhasesIn, ph));
        own[ch][ph].re = triangle_filter(w, triangle_chain(ch, ph, kSine), R::short_ring, sine, e.reset[ch],
                                         span[ch], b.chain[ch][ph][kSine]);
      }
    }
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) {
        own[ch][ph].im = triangle_filter(w, triangle_chain(ch, ph, kCosine), R::short_ring, cosine[ch][ph],
                                         e.reset[ch], span[ch], b.chain[ch][ph][kCosine]);
      }
    }

    // Positive sequence of the active channel's corrected phasors.
    const Complex* sel = own[act];
    const Complex X =
        positive_sequence(form_phasor(G, sel[0].re, sel[0].im), form_phasor(G, sel[1].re, sel[1].im),
                          form_phasor(G, sel[2].re, sel[2].im));
    phasor_outputs<P>(S, w, kFrame, X, e.grid, frame);

    // Frequency of each channel, ROCOF and the reported frequency.
    Frequency freq[kChannels];
    double r[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      freq[ch] = frequency_estimation<R>(w, kFrequency[ch], own[ch], e.phi[ch], e.reset[ch],
                                         kSmoothingOnReset, frame.channel[ch].T, b.channel_frequency[ch]);
    }
    for (int ch = 0; ch < kChannels; ++ch) r[ch] = rocof<R>(freq[ch].smoothed, w.real(kPreviousSmoothed[ch]));
    const double f_out =
        reported_frequency(freq[act].smoothed, freq[act].length, frame.channel[act].T, r[act]);
    frequency_outputs<P>(S, w, kFrame, f_out, r[act], e.grid, frame);

    write_strobe(S, e.grid.strobe);
    frame.edges = edge_flags(w, kFrame.handover, e.handover.active);

    // Re-tuning frequency for the next reset.
    RetuneStep retune[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      retune[ch] = retune_smoother<R>(w, kRetune[ch], freq[ch].smoothed, freq[ch].length, e.reset[ch],
                                      frame.channel[ch].T, b.retune[ch]);
    }
    frame.retune_frequency = retune_limiter<R>(retune_output(retune[act]), w.real(kRetuneLimiterState));

    // Settle timers, then the frequency of the next step's corrections.
    double settle_length[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      settle_length[ch] = (frame.channel[ch].w + freq[ch].length) + retune[ch].effective_length;
    }
    settle_timers<R>(w, kFrame, e, settle_length, frame);
    frame.correction_frequency = freq[act].step;
  }
};

}  // namespace tovlex::pclass
