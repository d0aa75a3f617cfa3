// The parts of a sample step that both blocks run alike: hand-over, tuning
// and Time_Tag, the reporting grid, the correction values at the previous
// step's frequency, the oscillators, the measured outputs with their
// Report_Values, and the settle timers.
#pragma once

#include "p_class/channel.h"
#include "p_class/corrections.h"
#include "p_class/ports.h"
#include "p_class/reporting.h"
#include "p_class/sequence.h"
#include "p_class/settle.h"

namespace tovlex {

inline constexpr int kChannels = 2;  // A, B
inline constexpr int kPhases = 3;    // a, b, c

struct FrameVectors {
  HandoverVectors handover;
  TuningVectors tuning[kChannels];
  int retune_frequency;  // read by Channel_Tuning on a reset
  int correction_frequency;
  int oscillator_phase[kChannels];
  int settle_timer[kChannels];
  GridVectors grid;
  ReportVectors time_tag;
  ReportVectors magnitude;
  ReportVectors phase_angle;
  ReportVectors frequency;
  ReportVectors rocof;
};

struct FrameView {
  HandoverView handover;
  TuningView tuning[kChannels];
  double* retune_frequency;
  double* correction_frequency;
  double* oscillator_phase[kChannels];
  double* settle_timer[kChannels];
  GridView grid;
  ReportView time_tag;
  ReportView magnitude;
  ReportView phase_angle;
  ReportView frequency;
  ReportView rocof;
};

inline FrameView bind(const WorkBinder& w, const FrameVectors& v) {
  FrameView f;
  f.handover = bind(w, v.handover);
  for (int ch = 0; ch < kChannels; ++ch) {
    f.tuning[ch] = bind(w, v.tuning[ch]);
    f.oscillator_phase[ch] = w.real(v.oscillator_phase[ch]);
    f.settle_timer[ch] = w.real(v.settle_timer[ch]);
  }
  f.retune_frequency = w.real(v.retune_frequency);
  f.correction_frequency = w.real(v.correction_frequency);
  f.grid = bind(w, v.grid);
  f.time_tag = bind(w, v.time_tag);
  f.magnitude = bind(w, v.magnitude);
  f.phase_angle = bind(w, v.phase_angle);
  f.frequency = bind(w, v.frequency);
  f.rocof = bind(w, v.rocof);
  return f;
}

struct FrameSignals {
  boolean_T active;
  boolean_T settled[kChannels];
  EdgeSignals edges;
  Tuning channel[kChannels];
  double oscillator_phase[kChannels];
  double settle_timer[kChannels];
  double time_tag;
  double grid_offset;
  ReportSignals time_tag_report;
  ReportSignals magnitude;
  ReportSignals phase_angle;
  ReportSignals frequency;
  ReportSignals rocof;
  double retune_frequency;
  double correction_frequency;
};

// Values of the step's first stages that later stages read.
struct FrontEnd {
  Handover handover;
  bool reset[kChannels];
  int active;  // index of the active channel: 0 for A, 1 for B
  Grid grid;
  double g;               // Gain_Polynomial
  double k;               // Sinc_Gain
  double phi[kChannels];  // Reference_Angles
  double p;               // Phase_Polynomial
};

// The step's first stages, in two parts, so that a block can start its
// demodulation between them. First hand-over, tuning, oscillators and
// Reference_Angles.
template <class R, Platform P>
void tune_channels(const Ports<P>& ports, const FrameView& v, double window_on_reset, FrameSignals& b,
                   FrontEnd& e) {
  e.handover = channel_handover(v.handover);
  e.reset[0] = e.handover.reset_a;
  e.reset[1] = e.handover.reset_b;
  e.active = e.handover.active ? 0 : 1;
  b.active = e.handover.active;
  for (int ch = 0; ch < kChannels; ++ch) {
    channel_tuning<R>(v.tuning[ch], e.reset[ch], window_on_reset, *v.retune_frequency, ports.read(kTimeIn, 0),
                      b.channel[ch]);
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    b.oscillator_phase[ch] = channel_oscillator<R>(*v.oscillator_phase[ch], b.channel[ch].f);
    e.phi[ch] = reference_angle(b.oscillator_phase[ch], b.channel[ch]);
  }
}

// Then the Time_Tag and its output, the grid, Gain_Polynomial and Sinc_Gain,
// Phase_Polynomial.
template <Platform P>
void time_tag_and_corrections(const Ports<P>& ports, const FrameView& v, FrameSignals& b, FrontEnd& e) {
  const Tuning& active = b.channel[e.active];
  b.time_tag = active.t;

  exact_fs_sampling(v.grid, b.time_tag, e.grid);
  b.grid_offset = e.grid.offset;
  report_value(v.time_tag, b.time_tag, e.grid, b.time_tag_report);
  ports.write_measurement(kTimeTagOut, b.time_tag, b.time_tag_report.report);

  const CorrectionArgument f = correction_argument(*v.correction_frequency);
  e.g = correction_polynomial(f, ports.coefficients(kGainCoeffs));
  e.k = sinc_gain(f.f, active.f, active.T);
  e.p = correction_polynomial(f, ports.coefficients(kPhaseCoeffs));
}

// Magnitude and phase angle of the corrected positive sequence: outputs 1, 2.
template <Platform P>
void phasor_outputs(const Ports<P>& ports, const FrameView& v, const Complex& X, const Grid& g,
                    FrameSignals& b) {
  report_value(v.magnitude, magnitude(X), g, b.magnitude);
  ports.write_measurement(kMagnitudeOut, b.magnitude.value, b.magnitude.report);
  report_angle(v.phase_angle, phase_angle(X), g, b.phase_angle);
  ports.write_measurement(kPhaseAngleOut, b.phase_angle.value, b.phase_angle.report);
}

// Frequency and ROCOF: outputs 3, 4.
template <Platform P>
void frequency_outputs(const Ports<P>& ports, const FrameView& v, double f_out, double r, const Grid& g,
                       FrameSignals& b) {
  report_value(v.frequency, f_out, g, b.frequency);
  ports.write_measurement(kFrequencyOut, b.frequency.value, b.frequency.report);
  report_value(v.rocof, r, g, b.rocof);
  ports.write_measurement(kRocofOut, b.rocof.value, b.rocof.report);
}

// Settle timer and flag of each channel, from its settle length in periods.
template <class R>
void settle_timers(const FrameView& v, const FrontEnd& e, const double (&settle_length)[kChannels],
                   FrameSignals& b) {
  for (int ch = 0; ch < kChannels; ++ch) {
    const Settle s = settle_timer<R>(e.reset[ch], *v.settle_timer[ch], settle_length[ch], b.channel[ch].T);
    b.settle_timer[ch] = s.timer;
    b.settled[ch] = s.settled;
  }
}

inline void store(const FrameView& v, const FrameSignals& b) {
  *v.handover.active = b.active;
  *v.handover.active_for_reset_a = b.active;
  *v.handover.inactive_for_reset_b = b.edges.inactive;
  *v.handover.settled_a = b.settled[0];
  *v.handover.not_settled_a = b.edges.not_settled_a;
  *v.handover.settled_b = b.settled[1];
  *v.handover.not_settled_b = b.edges.not_settled_b;
  for (int ch = 0; ch < kChannels; ++ch) {
    store(v.tuning[ch], b.channel[ch]);
    *v.oscillator_phase[ch] = b.oscillator_phase[ch];
    *v.settle_timer[ch] = b.settle_timer[ch];
  }
  *v.retune_frequency = b.retune_frequency;
  *v.correction_frequency = b.correction_frequency;
  store(v.grid, b.grid_offset, b.time_tag);
  store(v.time_tag, b.time_tag_report);
  store(v.magnitude, b.magnitude);
  store(v.phase_angle, b.phase_angle);
  store(v.frequency, b.frequency);
  store(v.rocof, b.rocof);
}

}  // namespace tovlex
