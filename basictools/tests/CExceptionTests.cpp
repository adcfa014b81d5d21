/*
 * Checks the text an exception carries: the message, then the location and line in parentheses
 * with no blank added between them, and that this text survives a copy and a second throw.
 */
#include "CException.h"

#include <gtest/gtest.h>

using Norvane::CException;

TEST(CException, TextIsMessageLocationAndLine)
{
    struct Case
    {
        std::string message;
        const char* location;
        int line;
        std::string expected;
    };
    const Case cases[] = {
        {"M", "Norvane::JuceNorvaneLib::Animation::Create", 399, "M(Norvane::JuceNorvaneLib::Animation::Create::Line 399)"},
        {"Node (x) required not defined ", "f", 0, "Node (x) required not defined (f::Line 0)"},
        {"neg", "g", -5, "neg(g::Line -5)"},
        {"", "", 1, "(::Line 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CException(c.message, c.location, c.line).what(), c.expected);
}

TEST(CException, CopyRethrownKeepsText)
{
    try
    {
        try
        {
            throw CException("boom", "here", 7);
        }
        catch (const std::exception& e)
        {
            // The cast to a reference throws std::bad_cast if the caught object is no CException;
            // the outer handler would catch that too, and its text comparison would fail.
            CException copy = dynamic_cast<const CException&>(e);
            throw copy;
        }
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ(e.what(), "boom(here::Line 7)");
    }
}
