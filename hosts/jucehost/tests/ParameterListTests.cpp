#include "ParameterList.h"

#include <gtest/gtest.h>

using Norvane::JuceHost::CountParameters;
using Norvane::JuceHost::FormatParameterSummary;
using Norvane::JuceHost::ParameterRow;

// MIDI-CC helpers go by their name whatever their flags; any other parameter the host may not
// automate counts as hidden.
TEST(ParameterListTest, CountsHostHiddenAndMidiCCHelperParameters)
{
    auto row = [](const std::string& inName, bool inAutomatable) {
        ParameterRow result;
        result.mName = inName;
        result.mAutomatable = inAutomatable;
        return result;
    };
    const std::vector<ParameterRow> rows = {
        row("Volume", true),
        row("Decay", true),
        row("Meter", false),
        row("MIDI CC helper 7 [1]", false),
        row("MIDI CC helper 64 [16]", true),
        row("MIDI CC helpers", true), // not one of them: the name goes on with a number
    };
    const auto counts = CountParameters(rows);
    EXPECT_EQ(counts.mHost, 3u);
    EXPECT_EQ(counts.mHidden, 1u);
    EXPECT_EQ(counts.mMidiCCHelpers, 2u);
    EXPECT_EQ(FormatParameterSummary(counts), "parameters: 6 (3 host, 1 hidden, 2 MIDI-CC helpers)");
    EXPECT_EQ(FormatParameterSummary(CountParameters({})), "parameters: 0 (0 host, 0 hidden, 0 MIDI-CC helpers)");
}
