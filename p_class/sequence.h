// Phasor formation, Positive_Sequence, magnitude and phase angle.
#pragma once

#include <cmath>

#include "p_class/helpers.h"

namespace tovlex {

// F times (s + j*c): the sine-chain value is the real part.
inline Complex form_phasor(const Complex& F, double s, double c) {
  return {F.re * s - F.im * c, F.re * c + F.im * s};
}

inline constexpr double kSequenceRe = -0.4999999999999998;  // cos(2*pi/3) as evaluated
inline constexpr double kSequenceIm = 0.8660254037844387;   // sin(2*pi/3) as evaluated
inline constexpr double kOneThird = 0.3333333333333333;

// (Pa*1 + Pb*a + Pc*conj(a)) / 3, three complex products summed left to right.
// Phase a goes through a full product with (1, 0), so that a non-finite part
// of Pa reaches both parts; conj(a) subtracts -a_im; both kept for the bits.
inline Complex positive_sequence(const Complex& a, const Complex& b, const Complex& c) {
  const double re = ((1.0 * a.re - 0.0 * a.im) + (kSequenceRe * b.re - kSequenceIm * b.im)) +
                    (kSequenceRe * c.re - (-kSequenceIm) * c.im);
  const double im = ((1.0 * a.im + 0.0 * a.re) + (kSequenceRe * b.im + kSequenceIm * b.re)) +
                    (kSequenceRe * c.im + (-kSequenceIm) * c.re);
  return {re * kOneThird, im * kOneThird};
}

// Positive_Sequence of a channel's three phasors, each first turned and
// scaled by F.
inline Complex turned_sequence(const Complex& F, const Complex* p) {
  return positive_sequence(form_phasor(F, p[0].re, p[0].im), form_phasor(F, p[1].re, p[1].im),
                           form_phasor(F, p[2].re, p[2].im));
}

inline double magnitude(const Complex& x) { return std::sqrt(x.re * x.re + x.im * x.im); }

inline double phase_angle(const Complex& x) { return guarded_atan2(x.im, x.re); }

}  // namespace tovlex
