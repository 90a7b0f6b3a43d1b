#pragma once
// The six-byte real of the original arithmetic: a 40-bit significand (39 stored bits and the
// hidden one). Colour arithmetic and print layouts that must give the same integers as that
// arithmetic round each intermediate value through here, so that results that land a hair beside
// an exact half in double or extended precision become the exact half again.

// The nearest value with a 40-bit significand; a value exactly halfway between two such values
// goes to the one farther from zero. Zero, infinities and NaN pass through. Only the significand
// is narrowed: the six-byte real's smaller exponent range (about 2.9e-39 to 1.7e38) is not, since
// no caller comes near it.
double roundToReal48(long double value);
