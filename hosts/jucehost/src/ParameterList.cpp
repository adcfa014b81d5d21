/*
 * Reads a plug-in's parameters into plain rows, then counts and prints those rows without asking
 * the plug-in again. DescribeParameters makes the rows, CountParameters sorts them into three
 * kinds, and the Format functions build text without a line break at the end.
 */
#include "ParameterList.h"

#include <cstdio>

namespace Norvane::JuceHost {

namespace {

constexpr int kMaxTextLength = 256;

// Replaces characters one for one, so a "\r\n" pair becomes two spaces.
std::string OneLine(const juce::String& inText)
{
    std::string text = inText.toStdString();
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

std::vector<ParameterRow> DescribeParameters(juce::AudioProcessor& inProcessor)
{
    std::vector<ParameterRow> rows;
    const juce::Array<juce::AudioProcessorParameter*>& parameters = inProcessor.getParameters();
    rows.reserve(static_cast<size_t>(parameters.size()));
    for (juce::AudioProcessorParameter* parameter : parameters)
    {
        ParameterRow row;
        row.mIndex = parameter->getParameterIndex();
        row.mName = OneLine(parameter->getName(kMaxTextLength));
        row.mLabel = OneLine(parameter->getLabel());
        row.mDefault = parameter->getDefaultValue();
        // Asks for the text of a given value, which leaves the parameter's current value as it is.
        row.mDefaultText = OneLine(parameter->getText(row.mDefault, kMaxTextLength));
        row.mCurrentText = OneLine(parameter->getText(parameter->getValue(), kMaxTextLength));
        row.mAutomatable = parameter->isAutomatable();
        rows.push_back(std::move(row));
    }
    return rows;
}

ParameterCounts CountParameters(const std::vector<ParameterRow>& inRows)
{
    static const std::string kHelperPrefix = "MIDI CC helper ";
    ParameterCounts counts;
    for (const ParameterRow& row : inRows)
    {
        // The prefix is tested first, so a helper that cannot be automated is not counted as
        // hidden. A name shorter than the prefix simply compares unequal.
        if (row.mName.compare(0, kHelperPrefix.size(), kHelperPrefix) == 0)
            ++counts.mMidiCCHelpers;
        else if (!row.mAutomatable)
            ++counts.mHidden;
        else
            ++counts.mHost;
    }
    return counts;
}

std::string FormatParameterSummary(const ParameterCounts& inCounts)
{
    // The total is the sum of the three kinds, since each row is counted once.
    return "parameters: " + std::to_string(inCounts.mHost + inCounts.mHidden + inCounts.mMidiCCHelpers) + " ("
           + std::to_string(inCounts.mHost) + " host, " + std::to_string(inCounts.mHidden) + " hidden, "
           + std::to_string(inCounts.mMidiCCHelpers) + " MIDI-CC helpers)";
}

std::string FormatParameterHeader()
{
    return "index\tname\tunit\tdefault\tcurrent";
}

// The default's number and text share the fourth field, which keeps the row in step with
// FormatParameterHeader.
std::string FormatParameterRow(const ParameterRow& inRow)
{
    char number[32];
    std::snprintf(number, sizeof(number), "%.6f", static_cast<double>(inRow.mDefault));
    return std::to_string(inRow.mIndex) + "\t" + inRow.mName + "\t" + inRow.mLabel + "\t" + number + " ("
           + inRow.mDefaultText + ")\t" + inRow.mCurrentText;
}

} // namespace Norvane::JuceHost
