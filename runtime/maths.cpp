/*
 * Wraps <cmath> trigonometry, converting through kDegToRad and kRadToDeg on the way in and out:
 * sinDeg(90) is 1 and atan2Deg(1, -1) is 135.
 */
#include "runtime/maths.h"

#include <cmath>

namespace rt {

double sinDeg(double degrees) { return std::sin(degrees * kDegToRad); }
double cosDeg(double degrees) { return std::cos(degrees * kDegToRad); }
double tanDeg(double degrees) { return std::tan(degrees * kDegToRad); }
double asinDeg(double x) { return std::asin(x) * kRadToDeg; }
double acosDeg(double x) { return std::acos(x) * kRadToDeg; }
double atanDeg(double x) { return std::atan(x) * kRadToDeg; }
double atan2Deg(double y, double x) { return std::atan2(y, x) * kRadToDeg; }

}  // namespace rt
