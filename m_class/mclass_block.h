// The M-class PMU block: six-cycle windows after each re-tuning, half-cycle
// frequency smoothing, Polar_Filters on every phase, the ROCOF angle
// correction and an unlimited re-tuning frequency.
#pragma once

#include <cmath>

#include "m_class/mclass_map.h"
#include "m_class/rocof_angle.h"
#include "p_class/block_frame.h"

namespace tovlex::mclass {

inline constexpr double kWindowOnReset = 6.0;
inline constexpr double kSmoothingOnReset = 0.5;

template <class Build>
struct Block : BlockFrame<Build, Block<Build>, Signals> {
  using R = Rate<Build::kFsamp>;
  static constexpr Platform P = Build::kPlatform;
  static constexpr std::array<DWorkSpec, kNumDWork> kLayout = dwork_layout<R>();
  static constexpr const auto& kInitialValues = mclass::kInitialValues;

  // Each channel's Pulse_Counter, then its Ring_Buffers and write indices.
  static void zero_fill(const Work& w) {
    for (int ch = 0; ch < kChannels; ++ch) {
      w.integer(kPulseCounter[ch]) = 0;
      for (int n = kFirstRing[ch]; n <= kLastRing[ch]; ++n) zero_ring(w, ring(n), ring_length<R>(n));
    }
  }

  static void update(const Work& w, const Signals& b) {
    store(w, kFrame, b.frame);
    for (int ch = 0; ch < kChannels; ++ch) {
      for (int ph = 0; ph < kPhases; ++ph) {
        const GroupVectors& v = kGroups[ch][ph];
        store(w, v.sine, b.group[ch][ph].sine);
        store(w, v.cosine, b.group[ch][ph].cosine);
        store(w, v.polar, b.group[ch][ph].polar);
      }
      store(w, kFrequency[ch], b.channel_frequency[ch]);
      w.real(kPreviousSmoothed[ch]) = b.channel_frequency[ch].smoothed;
    }
  }

  // One pass of mdlOutputs: channel A completely, then channel B, then the
  // active channel's outputs.
  static void step(SimStruct* S, const Work& w, Signals& b) {
    FrameSignals& frame = b.frame;
    const FrontEnd e = front_end<R, P>(S, w, kFrame, kWindowOnReset, frame);

    Complex polar[kChannels][kPhases];
    Frequency freq[kChannels];
    double r[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      const Tuning& c = frame.channel[ch];
      const Demodulator demod = demodulator(frame.oscillator_phase[ch], c);
      const Span span = prepare_span<R>(c.T, R::short_delay_max);
      const PolarSpans spans = polar_spans<R>(c.T);
      for (int ph = 0; ph < kPhases; ++ph) {
        const GroupVectors& v = kGroups[ch][ph];
        GroupSignals& out = b.group[ch][ph];
        const double sine = sine_product(demod, read_input<P>(S, kPhasesIn, ph));
        const double cosine = cosine_product(demod, read_input<P>(S, kPhasesIn, ph));
        const double s = triangle_filter(w, v.sine, R::short_ring, sine, e.reset[ch], span, out.sine);
        const double k = triangle_filter(w, v.cosine, R::short_ring, cosine, e.reset[ch], span, out.cosine);
        polar[ch][ph] = polar_filter<R>(w, v.polar, s, k, e.reset[ch], spans, out.polar);
      }
      freq[ch] = frequency_estimation<R>(w, kFrequency[ch], polar[ch], e.phi[ch], e.reset[ch],
                                         kSmoothingOnReset, c.T, b.channel_frequency[ch]);
      r[ch] = rocof<R>(freq[ch].smoothed, w.real(kPreviousSmoothed[ch]));
    }

    // The active channel's Polar_Filter phasors, corrected with the ROCOF
    // angle term.
    const int act = e.active;
    const Tuning& active = frame.channel[act];
    const double corr = rocof_angle_correction(active.w, active.d, r[act], rocof_angle_coefficients(P));
    const Complex G = phasor_correction((e.phi[act] + e.p) + corr, e.k, e.g);
    const Complex* sel = polar[act];
    const Complex X =
        positive_sequence(form_phasor(G, sel[0].re, sel[0].im), form_phasor(G, sel[1].re, sel[1].im),
                          form_phasor(G, sel[2].re, sel[2].im));
    phasor_outputs<P>(S, w, kFrame, X, e.grid, frame);
    const double f_out = reported_frequency(freq[act].smoothed, freq[act].length, active.T, r[act]);
    frequency_outputs<P>(S, w, kFrame, f_out, r[act], e.grid, frame);
    write_strobe(S, e.grid.strobe);
    frame.edges = edge_flags(w, kFrame.handover, e.handover.active);

    const double settle_length[kChannels] = {frame.channel[0].w + freq[0].length,
                                             frame.channel[1].w + freq[1].length};
    settle_timers<R>(w, kFrame, e, settle_length, frame);
    frame.correction_frequency = freq[act].step;
    // A smoothed frequency that is not a number keeps the previous
    // Retune_Frequency, so that the next reset still tunes to a number.
    const double retune = freq[act].smoothed;
    frame.retune_frequency = std::isnan(retune) ? w.real(kFrame.retune_frequency) : retune;
  }
};

}  // namespace tovlex::mclass
