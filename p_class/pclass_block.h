// The P-class PMU block: two-cycle windows after each re-tuning, one-cycle
// frequency smoothing and a rate-limited re-tuning frequency.
#pragma once

#include "p_class/corrections.h"
#include "p_class/pclass_map.h"
#include "p_class/settle.h"

namespace tovlex::pclass {

inline constexpr double kWindowOnReset = 2.0;
inline constexpr double kSmoothingOnReset = 1.0;

template <class Build>
struct Block {
  using R = Rate<Build::kFsamp>;
  static constexpr const char* kSFunctionName = Build::kSFunctionName;
  static constexpr std::array<DWorkSpec, kNumDWork> kLayout = dwork_layout<R>();

  static void mdlInitializeSizes(SimStruct* S) { register_block<Build>(S, kLayout); }
  static void mdlInitializeSampleTimes(SimStruct* S) { initialize_sample_times<Build>(S); }

  static void mdlStart(SimStruct* S) {
    initialize_non_finites();
    model_allocate<Signals>(S, Build::kChecksum);
    if (ssGetErrorStatus(S) != nullptr) return;
    const Work w(S);
    for (int i = 0; i < kNumRings; ++i) {
      const int n = kFirstRing + i;
      zero_ring(w, ring(n), R::short_ring);
      // Each Pulse_Counter is cleared after the last ring before its own.
      for (int k = 0; k < 4; ++k) {
        if (n == 143 + 3 * k) w.integer(kPulseCounters[k]) = 0;
      }
    }
  }

  static void mdlInitializeConditions(SimStruct* S) {
    initialize_delay_states(Work(S), kLayout, kInitialValues);
  }

  static void mdlOutputs(SimStruct* S, int_T /*tid*/) { step(S, Work(S), block_signals<Signals>(S)); }

  static void mdlUpdate(SimStruct* S, int_T /*tid*/) {
    const Work w(S);
    const Signals& b = block_signals<Signals>(S);
    w.flag(kHandover.active) = b.active;
    w.flag(kHandover.active_for_reset_a) = b.active;
    w.flag(kHandover.inactive_for_reset_b) = b.edges.inactive;
    w.flag(kHandover.settled_a) = b.settled[0];
    w.flag(kHandover.not_settled_a) = b.edges.not_settled_a;
    w.flag(kHandover.settled_b) = b.settled[1];
    w.flag(kHandover.not_settled_b) = b.edges.not_settled_b;
    w.real(kRetuneFrequency) = b.retune_frequency;
    w.real(kRetuneLimiterState) = b.retune_frequency;
    w.real(kCorrectionFrequency) = b.correction_frequency;
    store(w, kGrid, b.grid_offset, b.time_tag);
    store(w, kTimeTagReport, b.time_tag_report);
    store(w, kMagnitudeReport, b.magnitude);
    store(w, kPhaseAngleReport, b.phase_angle);
    store(w, kFrequencyReport, b.frequency);
    store(w, kRocofReport, b.rocof);
    for (int ch = 0; ch < kChannels; ++ch) {
      store(w, kTuning[ch], b.channel[ch]);
      w.real(kOscillatorPhase[ch]) = b.oscillator_phase[ch];
      w.real(kSettleTimer[ch]) = b.settle_timer[ch];
      for (int p = 0; p < kPhases; ++p) {
        for (int k : {kSine, kCosine}) store(w, triangle_chain(ch, p, k), b.chain[ch][p][k]);
      }
      store(w, kFrequency[ch], b.channel_frequency[ch]);
      w.real(kPreviousSmoothed[ch]) = b.channel_frequency[ch].smoothed;
      store(w, kRetune[ch], b.retune[ch]);
    }
  }

  static void mdlTerminate(SimStruct* S) { release_instance(S); }

  // One pass of mdlOutputs, stage by stage.
  static void step(SimStruct* S, const Work& w, Signals& b) {
    // Channel_Handover; tuning of A, then B; Time_Tag.
    const Handover h = channel_handover(w, kHandover);
    const bool reset[kChannels] = {h.reset_a, h.reset_b};
    const int act = h.active ? 0 : 1;
    b.active = h.active;
    for (int ch = 0; ch < kChannels; ++ch) {
      b.channel[ch] = channel_tuning<R>(w, kTuning[ch], reset[ch], kWindowOnReset, w.real(kRetuneFrequency),
                                        read_input(S, kTimeIn, 0));
    }
    const Tuning& active = b.channel[act];
    b.time_tag = active.t;

    // Reporting grid and the time tag's Report_Value.
    const Grid grid = exact_fs_sampling(w, kGrid, b.time_tag);
    b.grid_offset = grid.offset;
    b.time_tag_report = report_value(w, kTimeTagReport, b.time_tag, grid);
    write_measurement(S, kTimeTagOut, b.time_tag, b.time_tag_report.report);

    // Corrections at the previous step's frequency; oscillators.
    const CorrectionArgument f = correction_argument(w.real(kCorrectionFrequency));
    const double g = correction_polynomial(f, read_coefficients(S, kGainCoeffs));
    const double k = sinc_gain(f.f, active.f, active.T);
    double phi[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      b.oscillator_phase[ch] = channel_oscillator<R>(w.real(kOscillatorPhase[ch]), b.channel[ch].f);
      phi[ch] = reference_angle(b.oscillator_phase[ch], b.channel[ch]);
    }
    const double p = correction_polynomial(f, read_coefficients(S, kPhaseCoeffs));
    const Complex G = phasor_correction(phi[act] + p, k, g);

    // Demodulator and Triangle_Filters: the sine chains phase by phase, then
    // the cosine chains. own[ch][phase] is (sine result, cosine result).
    Demodulator demod[kChannels];
    Span span[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      demod[ch] = demodulator(b.oscillator_phase[ch], b.channel[ch]);
      span[ch] = prepare_span<R>(b.channel[ch].T, R::short_delay_max);
    }
    double products[kChannels][kPhases][2];
    Complex own[kChannels][kPhases];
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) {
        products[ch][ph][kSine] = sine_product(demod[ch], read_input(S, kPhasesIn, ph));
        products[ch][ph][kCosine] = cosine_product(demod[ch], read_input(S, kPhasesIn, ph));
        own[ch][ph].re = triangle_filter(w, triangle_chain(ch, ph, kSine), R::short_ring, products[ch][ph][kSine],
                                         reset[ch], span[ch], b.chain[ch][ph][kSine]);
      }
    }
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int ch = 0; ch < kChannels; ++ch) {
        own[ch][ph].im = triangle_filter(w, triangle_chain(ch, ph, kCosine), R::short_ring,
                                         products[ch][ph][kCosine], reset[ch], span[ch], b.chain[ch][ph][kCosine]);
      }
    }

    // Positive sequence of the active channel's corrected phasors.
    const Complex* sel = own[act];
    const Complex X = positive_sequence(form_phasor(G, sel[0].re, sel[0].im), form_phasor(G, sel[1].re, sel[1].im),
                                        form_phasor(G, sel[2].re, sel[2].im));
    b.magnitude = report_value(w, kMagnitudeReport, magnitude(X), grid);
    write_measurement(S, kMagnitudeOut, b.magnitude.value, b.magnitude.report);
    b.phase_angle = report_angle(w, kPhaseAngleReport, phase_angle(X), grid);
    write_measurement(S, kPhaseAngleOut, b.phase_angle.value, b.phase_angle.report);

    // Frequency of each channel, ROCOF and the reported frequency.
    Frequency freq[kChannels];
    double r[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      freq[ch] = frequency_estimation<R>(w, kFrequency[ch], own[ch], phi[ch], reset[ch], kSmoothingOnReset,
                                         b.channel[ch].T, b.channel_frequency[ch]);
    }
    for (int ch = 0; ch < kChannels; ++ch) r[ch] = rocof<R>(freq[ch].smoothed, w.real(kPreviousSmoothed[ch]));
    const double f_out = reported_frequency(freq[act].smoothed, freq[act].length, active.T, r[act]);
    b.frequency = report_value(w, kFrequencyReport, f_out, grid);
    write_measurement(S, kFrequencyOut, b.frequency.value, b.frequency.report);
    b.rocof = report_value(w, kRocofReport, r[act], grid);
    write_measurement(S, kRocofOut, b.rocof.value, b.rocof.report);

    write_strobe(S, grid.strobe);
    b.edges = edge_flags(w, kHandover, h.active);

    // Re-tuning frequency for the next reset.
    RetuneStep retune[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      retune[ch] = retune_smoother<R>(w, kRetune[ch], freq[ch].smoothed, freq[ch].length, reset[ch],
                                      b.channel[ch].T, b.retune[ch]);
    }
    b.retune_frequency = retune_limiter<R>(retune_output(retune[act]), w.real(kRetuneLimiterState));

    // Settle timers, then the frequency of the next step's corrections.
    for (int ch = 0; ch < kChannels; ++ch) {
      const double settle_length = (b.channel[ch].w + freq[ch].length) + retune[ch].effective_length;
      const Settle s = settle_timer<R>(reset[ch], w.real(kSettleTimer[ch]), settle_length, b.channel[ch].T);
      b.settle_timer[ch] = s.timer;
      b.settled[ch] = s.settled;
    }
    b.correction_frequency = freq[act].step;
  }
};

}  // namespace tovlex::pclass
