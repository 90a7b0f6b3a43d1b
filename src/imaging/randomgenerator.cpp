#include "imaging/randomgenerator.h"

namespace {

RandomGenerator programGenerator;

} // namespace

std::uint32_t RandomGenerator::random(std::uint32_t range)
{
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's step.
    m_state = m_state * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(m_state) * range) >> 32);
}

RandomGenerator& programRandomGenerator()
{
    return programGenerator;
}

void resetProgramRandomGenerator()
{
    programGenerator = RandomGenerator();
}
