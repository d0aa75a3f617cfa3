// The M-class work-vector map against the DWork number of every role,
// written out here.
#include "m_class/mclass_map.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mclass_layout.h"

namespace {

using tovlex::PeriodAverageVectors;
using tovlex::RingRef;
using tovlex::mclass::group;
using tovlex::mclass::GroupVectors;
namespace layout = tovlex::test::mclass;

// Both fields are checked with EXPECT, so a wrong ring does not hide a wrong write index. The
// label says only which role failed; channel or unit comes from the caller's SCOPED_TRACE.
void expect_ring(const RingRef& actual, int ring, int index, const char* what) {
  EXPECT_EQ(actual.ring, ring) << what;
  EXPECT_EQ(actual.index, index) << what;
}

// The argument order is previous input, previous sum, then sum ring before input ring. The
// integers share one type and so do the rings, so a swapped pair still compiles and shows up only
// as a failed expectation.
void expect_stage(const PeriodAverageVectors& v, int prev_input, int prev_sum, RingRef sum_ring,
                  RingRef input_ring, const char* what) {
  EXPECT_EQ(v.prev_input, prev_input) << what;
  EXPECT_EQ(v.prev_sum, prev_sum) << what;
  expect_ring(v.sum_ring, sum_ring.ring, sum_ring.index, what);
  expect_ring(v.input_ring, input_ring.ring, input_ring.index, what);
}

TEST(MClassMap, FrameVectors) {
  const tovlex::FrameVectors& f = tovlex::mclass::kFrame;
  EXPECT_EQ(f.handover.active, 363);
  EXPECT_EQ(f.handover.settled_a, 364);
  EXPECT_EQ(f.handover.not_settled_a, 365);
  EXPECT_EQ(f.handover.settled_b, 366);
  EXPECT_EQ(f.handover.not_settled_b, 367);
  EXPECT_EQ(f.handover.active_for_reset_a, 368);
  EXPECT_EQ(f.handover.inactive_for_reset_b, 369);
  // The channels' numbers are not a fixed stride apart: channel 0 has 1 and 3, channel 1 has 4 and
  // 5, and the retune frequency sits between them at 2. Each number is therefore spelled out.
  EXPECT_EQ(f.tuning[0].window, 1);
  EXPECT_EQ(f.tuning[0].tuned, 3);
  EXPECT_EQ(f.tuning[1].window, 4);
  EXPECT_EQ(f.tuning[1].tuned, 5);
  EXPECT_EQ(f.retune_frequency, 2);
  EXPECT_EQ(f.correction_frequency, 11);
  EXPECT_EQ(f.oscillator_phase[0], 12);
  EXPECT_EQ(f.oscillator_phase[1], 13);
  EXPECT_EQ(f.settle_timer[0], 155);
  EXPECT_EQ(f.settle_timer[1], 156);
  EXPECT_EQ(f.grid.prev_offset_for_fraction, 6);
  EXPECT_EQ(f.grid.prev_offset_for_strobe, 7);
  EXPECT_EQ(f.grid.prev_time_tag_for_strobe, 8);

  // The reference member avoids copying the map entry; it stays valid through the loop because it
  // refers into kFrame, not into a temporary.
  struct Report {
    const tovlex::ReportVectors& v;
    int prev_value;
    int report;
  };
  for (const Report& r :
       {Report{f.time_tag, 0, 9}, Report{f.magnitude, 10, 148}, Report{f.phase_angle, 149, 150},
        Report{f.frequency, 151, 152}, Report{f.rocof, 153, 154}}) {
    EXPECT_EQ(r.v.prev_value, r.prev_value);
    EXPECT_EQ(r.v.report, r.report);
  }
  EXPECT_EQ(tovlex::mclass::kPreviousSmoothed[0], 14);
  EXPECT_EQ(tovlex::mclass::kPreviousSmoothed[1], 81);
}

// The rows below are filled by position, so reordering these members moves expected numbers to
// other roles without a compile error.
struct FrequencyRow {
  int prev_angle, prev_length, counter, prev_q, prev_not_q;
  int prev_input_fall, prev_fall_sum, prev_input_rise, prev_rise_sum;
  RingRef fall_ring, rise_ring, input_ring;
};

TEST(MClassMap, FrequencyEstimationVectors) {
  // The distance from channel A to channel B depends on the role: 67 for the previous angle (15 to
  // 82), 1 for the counter (259 to 260) and 51 for the rings (205 to 256). One row cannot be
  // derived from the other by a single offset.
  const FrequencyRow rows[] = {
      {15, 78, 259, 370, 371, 76, 77, 79, 80, {205, 309}, {206, 310}, {207, 311}},
      {82, 145, 260, 372, 373, 143, 144, 146, 147, {256, 360}, {257, 361}, {258, 362}},
  };
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch == 0 ? "channel A" : "channel B");
    const FrequencyRow& e = rows[ch];
    const tovlex::FrequencyVectors& v = tovlex::mclass::kFrequency[ch];
    EXPECT_EQ(v.prev_angle, e.prev_angle);
    EXPECT_EQ(v.prev_length, e.prev_length);
    EXPECT_EQ(v.smoother.counter, e.counter);
    EXPECT_EQ(v.smoother.prev_q, e.prev_q);
    EXPECT_EQ(v.smoother.prev_not_q, e.prev_not_q);
    EXPECT_EQ(v.smoother.prev_input_fall, e.prev_input_fall);
    EXPECT_EQ(v.smoother.prev_fall_sum, e.prev_fall_sum);
    EXPECT_EQ(v.smoother.prev_input_rise, e.prev_input_rise);
    EXPECT_EQ(v.smoother.prev_rise_sum, e.prev_rise_sum);
    expect_ring(v.smoother.fall_ring, e.fall_ring.ring, e.fall_ring.index, "falling-edge sum ring");
    expect_ring(v.smoother.rise_ring, e.rise_ring.ring, e.rise_ring.index, "rising-edge sum ring");
    expect_ring(v.smoother.input_ring, e.input_ring.ring, e.input_ring.index, "Step_Frequency ring");
  }
}

// Units A a, A b, A c, B a, B b, B c in the columns.
struct PolarRoles {
  int prev_m[6], prev_m_sum[6], prev_m3[6], prev_m3_sum[6];
  // The unwrap's previous output and the following stage's previous input are separate vectors, 29
  // and 30 for unit 0, so prev_u and prev_u_stage both need a row.
  int prev_a[6], prev_u[6], prev_u_stage[6], prev_u_sum[6];
  int prev_A3[6], prev_u2[6], prev_u2_stage[6], prev_u2_sum[6];
  RingRef m_sum[6], m_input[6], m3_sum[6], m3_input[6];
  RingRef u_sum[6], u_input[6], u2_sum[6], u2_input[6];
};

// Rows follow the member order of PolarRoles: twelve of states, then eight of rings with their
// write indices. Along a row, states step by 20 within a channel and by 27 from A c to B a (64 to
// 91); rings step by 16 and 19 (197 to 216).
constexpr PolarRoles kPolar = {
    {24, 44, 64, 91, 111, 131},
    {25, 45, 65, 92, 112, 132},
    {26, 46, 66, 93, 113, 133},
    {27, 47, 67, 94, 114, 134},
    {28, 48, 68, 95, 115, 135},
    {29, 49, 69, 96, 116, 136},
    {30, 50, 70, 97, 117, 137},
    {31, 51, 71, 98, 118, 138},
    {32, 52, 72, 99, 119, 139},
    {33, 53, 73, 100, 120, 140},
    {34, 54, 74, 101, 121, 141},
    {35, 55, 75, 102, 122, 142},
    {{165, 269}, {181, 285}, {197, 301}, {216, 320}, {232, 336}, {248, 352}},
    {{166, 270}, {182, 286}, {198, 302}, {217, 321}, {233, 337}, {249, 353}},
    {{167, 271}, {183, 287}, {199, 303}, {218, 322}, {234, 338}, {250, 354}},
    {{168, 272}, {184, 288}, {200, 304}, {219, 323}, {235, 339}, {251, 355}},
    {{169, 273}, {185, 289}, {201, 305}, {220, 324}, {236, 340}, {252, 356}},
    {{170, 274}, {186, 290}, {202, 306}, {221, 325}, {237, 341}, {253, 357}},
    {{171, 275}, {187, 291}, {203, 307}, {222, 326}, {238, 342}, {254, 358}},
    {{172, 276}, {188, 292}, {204, 308}, {223, 327}, {239, 343}, {255, 359}},
};

TEST(MClassMap, PolarFilterVectorsOfEveryUnit) {
  for (int u = 0; u < 6; ++u) {
    SCOPED_TRACE("unit " + std::to_string(u));
    // The unit number splits into channel and phase: u = 4 gives group(1, 1), B b, whose first
    // magnitude stage must hold states 111 and 112, sum ring 232 and input ring 233.
    const tovlex::mclass::PolarFilterVectors v = group(u / 3, u % 3).polar;
    const PolarRoles& e = kPolar;
    expect_stage(v.magnitude1, e.prev_m[u], e.prev_m_sum[u], e.m_sum[u], e.m_input[u],
                 "first magnitude stage");
    expect_stage(v.magnitude2, e.prev_m3[u], e.prev_m3_sum[u], e.m3_sum[u], e.m3_input[u],
                 "second magnitude stage");
    EXPECT_EQ(v.unwrap1.prev_input, e.prev_a[u]);
    EXPECT_EQ(v.unwrap1.prev_output, e.prev_u[u]);
    expect_stage(v.angle1, e.prev_u_stage[u], e.prev_u_sum[u], e.u_sum[u], e.u_input[u], "first angle stage");
    EXPECT_EQ(v.unwrap2.prev_input, e.prev_A3[u]);
    EXPECT_EQ(v.unwrap2.prev_output, e.prev_u2[u]);
    expect_stage(v.angle2, e.prev_u2_stage[u], e.prev_u2_sum[u], e.u2_sum[u], e.u2_input[u],
                 "second angle stage");
  }
}

// Offsets 0-3 of a group's Delay_States and rings are its sine chain, 4-7
// its cosine chain, each as stage 1 input and sum, stage 2 input and sum.
TEST(MClassMap, TriangleChainVectorsOfEveryGroup) {
  // These eight states and eight rings end just before the group's polar filter vectors: for A a,
  // states 16 to 23 precede 24, and rings 157 to 164 precede 165.
  for (int u = 0; u < 6; ++u) {
    SCOPED_TRACE("group " + std::to_string(u));
    const GroupVectors v = group(u / 3, u % 3);
    const int d = layout::kGroupFirstState[u];
    const int r = layout::kGroupFirstRing[u];
    const auto ring = [](int n) { return RingRef{n, n + 104}; };
    // States run input then sum, but rings run sum then input: for A a, state 16 is the previous
    // input and 17 the previous sum, while ring 157 holds the sum and 158 the input.
    expect_stage(v.sine.stage1, d, d + 1, ring(r), ring(r + 1), "sine stage 1");
    expect_stage(v.sine.stage2, d + 2, d + 3, ring(r + 2), ring(r + 3), "sine stage 2");
    expect_stage(v.cosine.stage1, d + 4, d + 5, ring(r + 4), ring(r + 5), "cosine stage 1");
    expect_stage(v.cosine.stage2, d + 6, d + 7, ring(r + 6), ring(r + 7), "cosine stage 2");
  }
}

// The rate is a template argument because ring_length takes it as a type; the matching layout row
// must be passed alongside, and the failure message prints that row's rate.
template <class R>
void expect_ring_lengths(const layout::RateLayout& rate) {
  for (int n = layout::kFirstRing; n <= layout::kLastRing; ++n) {
    // For an index outside its runs ring_width returns -1, so a gap in the run table fails here
    // against a real length. At 12800, n = 166 lies in the medium run 165 to 166 and expects 3843.
    EXPECT_EQ(tovlex::mclass::ring_length<R>(n), rate.ring_width(n)) << "DWORK" << n << " at " << rate.fsamp;
  }
}

TEST(MClassMap, RingLengthsByIndex) {
  // Rates are paired with kRates by position, so reordering that table means reordering these
  // calls.
  expect_ring_lengths<tovlex::Rate<12800>>(layout::kRates[0]);
  expect_ring_lengths<tovlex::Rate<10000>>(layout::kRates[1]);
  expect_ring_lengths<tovlex::Rate<4000>>(layout::kRates[2]);
}

}  // namespace
