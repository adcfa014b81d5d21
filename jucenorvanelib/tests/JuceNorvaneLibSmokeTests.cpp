/*
 * Passes whenever the test program links and starts; it calls no library code.
 */
#include <gtest/gtest.h>

TEST(JuceNorvaneLib, Links) { SUCCEED(); }
