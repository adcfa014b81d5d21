/*
 * Passes whenever the test binary links and runs; it checks nothing else.
 */
#include <gtest/gtest.h>

TEST(ZipTool, Links) { SUCCEED(); }
