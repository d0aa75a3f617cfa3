// Domain constants of both blocks.
#pragma once

namespace tovlex {

inline constexpr double kNominalFrequency = 50.0;  // Hz: the reference of every angle and frequency
inline constexpr double kMinFrequency = 40.0;      // Hz: lower bound of every frequency and tuning
inline constexpr double kMaxFrequency = 70.0;      // Hz: upper bound of every measured frequency
inline constexpr double kLongestPeriod = 0.025;    // s: 1/kMinFrequency, upper clamp of periods and spans
inline constexpr double kReportInterval = 0.02;    // s: the reporting grid, 50 reports per second
inline constexpr double kHalfReportInterval = 0.01;
inline constexpr double kLongestStrobeStep = 0.005;  // s: a Time_Tag step that may still strobe
// Phase of the 50 Hz reference per second of time, 100*pi as the double.
inline constexpr double kNominalRadiansPerSecond = 314.1592653589793;

}  // namespace tovlex
