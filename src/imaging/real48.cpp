#include "imaging/real48.h"

#include <cmath>

double roundToReal48(long double value)
{
    if (value == 0.0L || !std::isfinite(value))
        return static_cast<double>(value);
    int exponent = 0;
    // significand in [0.5, 1): scaled by 2^40 its integer part holds exactly 40 bits.
    const long double significand = std::frexp(value, &exponent);
    // roundl sends halves away from zero; the scaled value has at most 64 significant bits, so the
    // multiplication by a power of two and the rounding are exact.
    const long double rounded = std::roundl(std::ldexp(significand, 40));
    // 40 significant bits fit a double exactly.
    return static_cast<double>(std::ldexp(rounded, exponent - 40));
}
