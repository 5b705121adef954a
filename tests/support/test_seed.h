#pragma once
// The seed of a randomized test: from the environment variable named (or
// KORVEL_TEST_SEED) when set, so a failing run can be repeated exactly, and
// fresh otherwise. Always printed, so a failure names the seed to repeat.
#include <QtGlobal>
#include <iostream>
#include <random>

namespace korvel::test {

inline quint32 TestSeed(const char* variable) {
    quint32 seed = 0;
    if (qEnvironmentVariableIsSet(variable))
        seed = quint32(qEnvironmentVariable(variable).toULong());
    else if (qEnvironmentVariableIsSet("KORVEL_TEST_SEED"))
        seed = quint32(qEnvironmentVariable("KORVEL_TEST_SEED").toULong());
    else
        seed = std::random_device()();
    std::cout << "seed " << seed << " (set " << variable << "=" << seed << " to repeat this run)" << std::endl;
    return seed;
}

}  // namespace korvel::test
