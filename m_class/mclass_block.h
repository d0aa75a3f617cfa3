// The M-class PMU block: six-cycle windows after each re-tuning, half-cycle
// frequency smoothing, Polar_Filters on every phase, the ROCOF angle
// correction and an unlimited re-tuning frequency.
#pragma once

#include <cmath>

#include "m_class/mclass_map.h"
#include "m_class/rocof_angle.h"
#include "p_class/sfunction_methods.h"

namespace tovlex::mclass {

inline constexpr double kWindowOnReset = 6.0;
inline constexpr double kSmoothingOnReset = 0.5;

template <class Build>
struct Block : SFunctionMethods<Build, Block<Build>, mclass::Signals, mclass::Views<Rate<Build::kFsamp>>> {
  using R = Rate<Build::kFsamp>;
  static constexpr Platform P = Build::kPlatform;
  using Signals = mclass::Signals;
  using Views = mclass::Views<R>;
  static constexpr std::array<DWorkSpec, kNumDWork> kLayout = dwork_layout<R>();
  static constexpr const auto& kInitialValues = mclass::kInitialValues;

  static Views bind_views(const WorkBinder& w) { return mclass::bind_views<R>(w); }

  // Each channel's Pulse_Counter, then its Ring_Buffers and write indices in
  // vector order.
  static void zero_fill(const Views& v) {
    for (int ch = 0; ch < kChannels; ++ch) {
      *v.frequency[ch].smoother.counter = 0;
      for (const GroupView<R>& g : v.group[ch]) {
        clear(g.sine);
        clear(g.cosine);
        clear(g.polar);
      }
      clear(v.frequency[ch].smoother);
    }
  }

  static void update(const Views& v, const Signals& b) {
    store(v.frame, b.frame);
    for (int ch = 0; ch < kChannels; ++ch) {
      for (int ph = 0; ph < kPhases; ++ph) {
        const GroupView<R>& g = v.group[ch][ph];
        store(g.sine, b.group[ch][ph].sine);
        store(g.cosine, b.group[ch][ph].cosine);
        store(g.polar, b.group[ch][ph].polar);
      }
      store(v.frequency[ch], b.channel_frequency[ch]);
      *v.previous_smoothed[ch] = b.channel_frequency[ch].smoothed;
    }
  }

  // One pass of mdlOutputs: channel A completely, then channel B, then the
  // active channel's outputs.
  [[gnu::flatten]] static void step(const Ports<P>& ports, const Views& v, Signals& b) {
    FrameSignals& frame = b.frame;
    const std::int32_t short_index = v.short_index();
    const std::int32_t medium_index = v.medium_index();
    const std::int32_t long_index = v.long_index();
    FrontEnd e;
    tune_channels<R>(ports, v.frame, kWindowOnReset, frame, e);
    time_tag_and_corrections(ports, v.frame, frame, e);

    // Both channels' products and Triangle_Filters, the inputs read in the
    // order channel A's phases a, b, c, then channel B's; then the six
    // Polar_Filter units together, which overlaps their long chains; then
    // each channel's frequency and ROCOF. No value depends on this order.
    const Complex rotation[kChannels] = {reference_rotation(e.phi[0]), reference_rotation(e.phi[1])};
    Span span[kChannels];
    PolarSpans spans[kChannels];
    Smoothing smoothing[kChannels];
    PolarUnit<R::medium_ring, R::long_ring> units[kChannels * kPhases];
    for (int ch = 0; ch < kChannels; ++ch) {
      const Tuning& c = frame.channel[ch];
      const Demodulator demod = demodulator(frame.oscillator_phase[ch], c);
      span[ch] = prepare_span<R, R::short_ring>(c.T, R::short_delay_max, short_index);
      spans[ch] = polar_spans<R>(c.T, medium_index, long_index);
      smoothing[ch] =
          frequency_smoothing<R>(v.frequency[ch], e.reset[ch], kSmoothingOnReset, c.T, short_index);
      for (int ph = 0; ph < kPhases; ++ph) {
        const GroupView<R>& g = v.group[ch][ph];
        GroupSignals& out = b.group[ch][ph];
        const double sine = sine_product(demod, ports.read(kPhasesIn, ph));
        const double cosine = cosine_product(demod, ports.read(kPhasesIn, ph));
        const double s = triangle_filter(g.sine, sine, e.reset[ch], span[ch], out.sine);
        const double k = triangle_filter(g.cosine, cosine, e.reset[ch], span[ch], out.cosine);
        units[ch * kPhases + ph] = {&g.polar, s, k, e.reset[ch], &spans[ch], &out.polar};
      }
    }
    Complex phasors[kChannels * kPhases];
    polar_filters(units, phasors);
    const Complex* polar[kChannels] = {&phasors[0], &phasors[kPhases]};  // each channel's three
    Frequency freq[kChannels];
    frequency_estimation<R>(
        {{&v.frequency[0], channel_angle(rotation[0], polar[0]), &smoothing[0], &b.channel_frequency[0]},
         {&v.frequency[1], channel_angle(rotation[1], polar[1]), &smoothing[1], &b.channel_frequency[1]}},
        freq);
    double r[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) r[ch] = rocof<R>(freq[ch].smoothed, *v.previous_smoothed[ch]);

    // The active channel's Polar_Filter phasors, corrected with the ROCOF
    // angle term.
    const int act = e.active;
    const Tuning& active = frame.channel[act];
    const double corr = rocof_angle_correction(active.w, active.d, r[act], rocof_angle_coefficients(P));
    const Complex G = phasor_correction((e.phi[act] + e.p) + corr, e.k, e.g);
    const Complex X = turned_sequence(G, polar[act]);
    phasor_outputs(ports, v.frame, X, e.grid, frame);
    const double f_out = reported_frequency(freq[act].smoothed, freq[act].length, active.T, r[act]);
    frequency_outputs(ports, v.frame, f_out, r[act], e.grid, frame);
    ports.write_strobe(e.grid.strobe);
    frame.edges = edge_flags(v.frame.handover, e.handover.active);

    const double settle_length[kChannels] = {frame.channel[0].w + freq[0].length,
                                             frame.channel[1].w + freq[1].length};
    settle_timers<R>(v.frame, e, settle_length, frame);
    frame.correction_frequency = freq[act].step;
    // A smoothed frequency that is not a number keeps the previous
    // Retune_Frequency, so that the next reset still tunes to a number.
    const double retune = freq[act].smoothed;
    frame.retune_frequency = std::isnan(retune) ? *v.frame.retune_frequency : retune;
  }
};

}  // namespace tovlex::mclass
