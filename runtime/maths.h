#pragma once
// Trigonometry in degrees: the animation library, the engine and the programs measure every
// angle in degrees, so these take and return degrees.

namespace rt {

inline constexpr double kPi = 3.141592653589793238462643383279502884;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;

double sinDeg(double degrees);
double cosDeg(double degrees);
double tanDeg(double degrees);
double asinDeg(double x);
double acosDeg(double x);
double atanDeg(double x);
double atan2Deg(double y, double x);

}  // namespace rt
