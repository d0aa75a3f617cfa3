// The P-class block's work-vector maps against the DWork number of every
// role, written out here, so that a map that moves a role to another vector
// fails: the twelve Triangle_Filter chains, the frequency and retune
// smoothers and the frame's vectors; together they use each of the 235
// vectors once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p_class/pclass_map.h"

namespace tovlex::pclass {
namespace {

// Being unscoped, the enumerators convert to int, so they serve both as indices into the map's
// arrays and as arguments of triangle_chain. Channel and Phase names differ only in the case of
// the last letter.
enum Channel : int { kA = 0, kB = 1 };
enum Phase : int { ka = 0, kb = 1, kc = 2 };

// One chain by number: Delay_States (stage 1 input, stage 1 sum, stage 2
// input, stage 2 sum), Ring_Buffers (stage 1 sum, stage 1 input, stage 2 sum,
// stage 2 input) and the rings' write indices.
struct ChainRow {
  int c;
  Channel channel;
  Phase phase;
  Product product;
  int state[4];
  // The sum comes before the input here, the reverse of state. The arrays built in TriangleChains
  // follow the same two orders, so a change of order has to be made in both places.
  int ring[4];
  int index[4];
};

// The numbers are literals so that they stay independent of the map under test. They run on by
// four per chain: chain c starts at 14 + 4(c - 1) for state, 96 + 4(c - 1) for ring and 160 + 4(c
// - 1) for index, so chain 7 starts at 38, 120 and 184. The channel changes fastest, then the
// phase, then the product.
const ChainRow kChainTable[] = {
    {1, kA, ka, kSine, {14, 15, 16, 17}, {96, 97, 98, 99}, {160, 161, 162, 163}},
    {2, kB, ka, kSine, {18, 19, 20, 21}, {100, 101, 102, 103}, {164, 165, 166, 167}},
    {3, kA, kb, kSine, {22, 23, 24, 25}, {104, 105, 106, 107}, {168, 169, 170, 171}},
    {4, kB, kb, kSine, {26, 27, 28, 29}, {108, 109, 110, 111}, {172, 173, 174, 175}},
    {5, kA, kc, kSine, {30, 31, 32, 33}, {112, 113, 114, 115}, {176, 177, 178, 179}},
    {6, kB, kc, kSine, {34, 35, 36, 37}, {116, 117, 118, 119}, {180, 181, 182, 183}},
    {7, kA, ka, kCosine, {38, 39, 40, 41}, {120, 121, 122, 123}, {184, 185, 186, 187}},
    {8, kB, ka, kCosine, {42, 43, 44, 45}, {124, 125, 126, 127}, {188, 189, 190, 191}},
    {9, kA, kb, kCosine, {46, 47, 48, 49}, {128, 129, 130, 131}, {192, 193, 194, 195}},
    {10, kB, kb, kCosine, {50, 51, 52, 53}, {132, 133, 134, 135}, {196, 197, 198, 199}},
    {11, kA, kc, kCosine, {54, 55, 56, 57}, {136, 137, 138, 139}, {200, 201, 202, 203}},
    {12, kB, kc, kCosine, {58, 59, 60, 61}, {140, 141, 142, 143}, {204, 205, 206, 207}},
};

// Lines up the named fields of each returned chain with the row's arrays and compares them
// position by position. The expectations are non-fatal, so one run lists every vector that moved,
// and the trace gives the chain number.
TEST(PclassMap, TriangleChains) {
  for (const ChainRow& row : kChainTable) {
    SCOPED_TRACE("chain " + std::to_string(row.c));
    const TriangleChainVectors v = triangle_chain(row.channel, row.phase, row.product);
    const int state[4] = {v.stage1.prev_input, v.stage1.prev_sum, v.stage2.prev_input, v.stage2.prev_sum};
    const RingRef rings[4] = {v.stage1.sum_ring, v.stage1.input_ring, v.stage2.sum_ring, v.stage2.input_ring};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(state[k], row.state[k]) << "Delay_State " << k;
      EXPECT_EQ(rings[k].ring, row.ring[k]) << "Ring_Buffer " << k;
      EXPECT_EQ(rings[k].index, row.index[k]) << "write index " << k;
    }
  }
}

// A smoother's Pulse_Counter, Delay_States and Ring_Buffers by number.
struct SmootherRow {
  // The tables fill this struct by position, and nearly everything in it is an int, so two swapped
  // numbers still compile. In the first frequency row 156 is the counter, 227 and 228 are the
  // flags, 67, 68, 70 and 71 the four doubles, and {144, 208} is the fall ring with its write
  // index.
  int counter, prev_q, prev_not_q;
  int prev_input_fall, prev_fall_sum, prev_input_rise, prev_rise_sum;
  RingRef fall, rise, input;
};

// Shared by the frequency and the retune test. A failure is reported at a line in here, so the
// caller's SCOPED_TRACE is what tells which channel it belongs to.
void expect_smoother(const PingpongVectors& v, const SmootherRow& t) {
  EXPECT_EQ(v.counter, t.counter);
  EXPECT_EQ(v.prev_q, t.prev_q);
  EXPECT_EQ(v.prev_not_q, t.prev_not_q);
  EXPECT_EQ(v.prev_input_fall, t.prev_input_fall);
  EXPECT_EQ(v.prev_fall_sum, t.prev_fall_sum);
  EXPECT_EQ(v.prev_input_rise, t.prev_input_rise);
  EXPECT_EQ(v.prev_rise_sum, t.prev_rise_sum);
  EXPECT_EQ(v.fall_ring.ring, t.fall.ring);
  EXPECT_EQ(v.fall_ring.index, t.fall.index);
  EXPECT_EQ(v.rise_ring.ring, t.rise.ring);
  EXPECT_EQ(v.rise_ring.index, t.rise.index);
  EXPECT_EQ(v.input_ring.ring, t.input.ring);
  EXPECT_EQ(v.input_ring.index, t.input.index);
}

TEST(PclassMap, FrequencySmoothers) {
  struct Row {
    int prev_angle, prev_length;
    SmootherRow smoother;
  };
  // The previous length sits between the fall pair and the rise pair: 69 between 67, 68 and 70,
  // 71. From the first row to the second the doubles move by 6, the counter by 1, the flags by 2,
  // and the rings and their indices by 3.
  const Row table[kChannels] = {
      {66, 69, {156, 227, 228, 67, 68, 70, 71, {144, 208}, {145, 209}, {146, 210}}},
      {72, 75, {157, 229, 230, 73, 74, 76, 77, {147, 211}, {148, 212}, {149, 213}}},
  };
  for (int ch = 0; ch < kChannels; ++ch) {
    SCOPED_TRACE(ch == 0 ? "channel A" : "channel B");
    EXPECT_EQ(kFrequency[ch].prev_angle, table[ch].prev_angle);
    EXPECT_EQ(kFrequency[ch].prev_length, table[ch].prev_length);
    expect_smoother(kFrequency[ch].smoother, table[ch].smoother);
  }
  EXPECT_EQ(kPreviousSmoothed[kA], 78);
  EXPECT_EQ(kPreviousSmoothed[kB], 79);
}

TEST(PclassMap, RetuneSmoothersAndLimiter) {
  struct Row {
    int prev_length;
    SmootherRow smoother;
  };
  // Unlike the frequency rows these have no previous angle, so a channel takes five doubles
  // instead of six: 83 to 87, then 88 to 92. The rings carry on from the frequency smoothers at
  // 150.
  const Row table[kChannels] = {
      {85, {158, 231, 232, 83, 84, 86, 87, {150, 214}, {151, 215}, {152, 216}}},
      {90, {159, 233, 234, 88, 89, 91, 92, {153, 217}, {154, 218}, {155, 219}}},
  };
  for (int ch = 0; ch < kChannels; ++ch) {
    SCOPED_TRACE(ch == 0 ? "channel A" : "channel B");
    EXPECT_EQ(kRetune[ch].prev_length, table[ch].prev_length);
    expect_smoother(kRetune[ch].smoother, table[ch].smoother);
  }
  EXPECT_EQ(kRetuneLimiterState, 93);
}

TEST(PclassMap, FrameVectors) {
  const FrameVectors& f = kFrame;
  // Every row is compared by the same statement below, so the role text is what identifies a
  // failing entry. The rows are grouped by role and not by number; the seven flags are 220 to 226.
  const struct {
    const char* role;
    int got, want;
  } table[] = {
      {"previous active flag", f.handover.active, 220},
      {"active flag for the reset of A", f.handover.active_for_reset_a, 225},
      {"negated active flag for the reset of B", f.handover.inactive_for_reset_b, 226},
      {"settled A", f.handover.settled_a, 221},
      {"not settled A, two steps back", f.handover.not_settled_a, 222},
      {"settled B", f.handover.settled_b, 223},
      {"not settled B, two steps back", f.handover.not_settled_b, 224},
      {"A window cycles", f.tuning[kA].window, 1},
      {"A tuned frequency", f.tuning[kA].tuned, 3},
      {"B window cycles", f.tuning[kB].window, 4},
      {"B tuned frequency", f.tuning[kB].tuned, 5},
      {"Retune_Frequency", f.retune_frequency, 2},
      {"Correction_Frequency", f.correction_frequency, 11},
      {"A oscillator phase", f.oscillator_phase[kA], 12},
      {"B oscillator phase", f.oscillator_phase[kB], 13},
      {"A Settle_Timer", f.settle_timer[kA], 94},
      {"B Settle_Timer", f.settle_timer[kB], 95},
      {"grid offset for the fraction", f.grid.prev_offset_for_fraction, 6},
      {"grid offset for the strobe", f.grid.prev_offset_for_strobe, 7},
      {"Time_Tag for the strobe", f.grid.prev_time_tag_for_strobe, 8},
      {"Time_Tag", f.time_tag.prev_value, 0},
      {"Report_Value of the time tag", f.time_tag.report, 9},
      {"magnitude", f.magnitude.prev_value, 10},
      {"Report_Value of the magnitude", f.magnitude.report, 62},
      {"phase angle", f.phase_angle.prev_value, 63},
      {"Report_Value of the phase angle", f.phase_angle.report, 64},
      {"frequency", f.frequency.prev_value, 65},
      {"Report_Value of the frequency", f.frequency.report, 80},
      {"ROCOF", f.rocof.prev_value, 81},
      {"Report_Value of the ROCOF", f.rocof.report, 82},
  };
  for (const auto& row : table) EXPECT_EQ(row.got, row.want) << row.role;
}

// Every vector of the maps, and the layout they are registered with: each of
// the 235 vectors has exactly one role, of the kind its number says.
TEST(PclassMap, EveryVectorHasOneRole) {
  // Counts the roles that claim each vector. After all lists have been checked, 0 marks a vector
  // without a role and 2 marks one shared by two roles.
  std::vector<int> uses(kNumDWork, 0);
  std::vector<int> doubles, rings, indices, counters, flags;
  // Adds to both lists at once, which keeps rings[i] and indices[i] a pair; the last loop of the
  // test relies on that.
  const auto ring = [&](RingRef r) {
    rings.push_back(r.ring);
    indices.push_back(r.index);
  };
  const auto smoother = [&](const PingpongVectors& v) {
    counters.push_back(v.counter);
    flags.insert(flags.end(), {v.prev_q, v.prev_not_q});
    doubles.insert(doubles.end(), {v.prev_input_fall, v.prev_fall_sum, v.prev_input_rise, v.prev_rise_sum});
    ring(v.fall_ring);
    ring(v.rise_ring);
    ring(v.input_ring);
  };
  const FrameVectors& f = kFrame;
  const HandoverVectors& h = f.handover;
  flags.insert(flags.end(), {h.active, h.active_for_reset_a, h.inactive_for_reset_b, h.settled_a,
                             h.not_settled_a, h.settled_b, h.not_settled_b});
  // These are the 26 doubles that exist once per frame or are listed by hand for both channels;
  // the loop below adds 35 more for each channel.
  doubles.insert(doubles.end(), {f.tuning[0].window,
                                 f.tuning[0].tuned,
                                 f.tuning[1].window,
                                 f.tuning[1].tuned,
                                 f.retune_frequency,
                                 f.correction_frequency,
                                 f.oscillator_phase[0],
                                 f.oscillator_phase[1],
                                 f.settle_timer[0],
                                 f.settle_timer[1],
                                 f.grid.prev_offset_for_fraction,
                                 f.grid.prev_offset_for_strobe,
                                 f.grid.prev_time_tag_for_strobe,
                                 f.time_tag.prev_value,
                                 f.time_tag.report,
                                 f.magnitude.prev_value,
                                 f.magnitude.report,
                                 f.phase_angle.prev_value,
                                 f.phase_angle.report,
                                 f.frequency.prev_value,
                                 f.frequency.report,
                                 f.rocof.prev_value,
                                 f.rocof.report,
                                 kRetuneLimiterState,
                                 kPreviousSmoothed[0],
                                 kPreviousSmoothed[1]});
  // Each channel has 3 phases, 2 products and 2 stages, which gives 24 doubles and 24 rings. Its
  // two smoothers, with their previous angle and lengths, add 11 doubles and 6 rings, so both
  // channels together bring 70 doubles and all 60 rings.
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int ph = 0; ph < kPhases; ++ph) {
      for (int k : {kSine, kCosine}) {
        const TriangleChainVectors v = triangle_chain(ch, ph, k);
        for (const PeriodAverageVectors& s : {v.stage1, v.stage2}) {
          doubles.insert(doubles.end(), {s.prev_input, s.prev_sum});
          ring(s.sum_ring);
          ring(s.input_ring);
        }
      }
    }
    doubles.insert(doubles.end(), {kFrequency[ch].prev_angle, kFrequency[ch].prev_length});
    smoother(kFrequency[ch].smoother);
    doubles.push_back(kRetune[ch].prev_length);
    smoother(kRetune[ch].smoother);
  }

  // The layout is taken for one rate only, and the Ring_Buffer width of 322 expected below belongs
  // to it.
  constexpr auto layout = dwork_layout<Rate<12800>>();
  // Besides comparing the registration it fills uses, so it has to run over all five lists before
  // the final count.
  const auto expect_kind = [&](const std::vector<int>& vectors, const char* kind, int width, int type,
                               bool state) {
    for (int n : vectors) {
      // Guards the two subscripts that follow. A fatal assertion returns from the lambda only: the
      // rest of this list is skipped and stays uncounted, while the test goes on with the next
      // list.
      ASSERT_TRUE(n >= 0 && n < kNumDWork) << kind << " " << n;
      ++uses[n];
      EXPECT_EQ(layout[n].width, width) << kind << " DWORK" << n;
      EXPECT_EQ(layout[n].data_type, type) << kind << " DWORK" << n;
      EXPECT_EQ(layout[n].delay_state, state) << kind << " DWORK" << n;
    }
  };
  // Doubles and rings are both registered with kNotSet as their type, so width and the delay-state
  // flag are what tell them apart.
  expect_kind(doubles, "double Delay_State", 1, kNotSet, true);
  expect_kind(flags, "boolean Delay_State", 1, SS_BOOLEAN, true);
  expect_kind(rings, "Ring_Buffer", 322, kNotSet, false);
  expect_kind(indices, "write index", 1, SS_HOST_INT32, false);
  expect_kind(counters, "Pulse_Counter", 1, SS_INT32, false);
  // With one write index for each ring the sizes add up to 96 + 15 + 60 + 60 + 4 = 235.
  EXPECT_EQ(doubles.size(), 96u);
  EXPECT_EQ(flags.size(), 15u);
  EXPECT_EQ(rings.size(), 60u);
  EXPECT_EQ(counters.size(), 4u);
  // Two roles of the same kind that trade vectors still pass here; the tests above, with their
  // written-out numbers, catch that.
  for (int n = 0; n < kNumDWork; ++n) EXPECT_EQ(uses[n], 1) << "DWORK" << n;
  // Each write index is its ring's number plus 64.
  for (std::size_t i = 0; i < rings.size(); ++i) EXPECT_EQ(indices[i], rings[i] + 64);
}

}  // namespace
}  // namespace tovlex::pclass
