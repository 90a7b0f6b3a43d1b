#pragma once
// The linear congruential generator of the colour effects: a 32-bit state stepped as
// state = state * 134775813 + 1 (mod 2^32). The program-wide one starts at 0 when the program
// starts and is never reseeded, so a fresh run that repeats the same builds draws the same
// numbers. It is used on the user-interface thread only and is not guarded.

#include <cstdint>

class RandomGenerator {
public:
    explicit RandomGenerator(std::uint32_t state = 0) : m_state(state) {}

    // Steps the state, then returns the upper 32 bits of state * range: 0 .. range - 1, and 0
    // when range is 0.
    std::uint32_t random(std::uint32_t range);
    std::uint32_t state() const { return m_state; }

private:
    std::uint32_t m_state;
};

// The generator shared by the whole program (RandomColor draws from it).
RandomGenerator& programRandomGenerator();

// Puts the program-wide generator back to its starting state. For tests only: the program itself
// never reseeds.
void resetProgramRandomGenerator();
