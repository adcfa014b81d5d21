#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace Norvane::JuceHost {

// One parameter as the host sees it.
struct ParameterRow
{
    int mIndex = 0;
    std::string mName;
    std::string mLabel;       // the unit
    float mDefault = 0.0f;    // normalised
    std::string mDefaultText; // the plug-in's text for its default
    std::string mCurrentText; // the plug-in's text for its current value
    bool mAutomatable = true;
};

// How many parameters a plug-in offers, by kind: MIDI-CC helpers (the "MIDI CC helper" parameters
// through which a plug-in learns controller assignments), hidden ones (any other the host may not
// automate: read-only values, meters) and the host's own (automatable).
struct ParameterCounts
{
    size_t mHost = 0;
    size_t mHidden = 0;
    size_t mMidiCCHelpers = 0;
};
ParameterCounts CountParameters(const std::vector<ParameterRow>& inRows);
// "parameters: 2115 (34 host, 1 hidden, 2080 MIDI-CC helpers)".
std::string FormatParameterSummary(const ParameterCounts& inCounts);

// Reads every parameter of a plug-in (on the message thread: texts come from its edit controller).
std::vector<ParameterRow> DescribeParameters(juce::AudioProcessor& inProcessor);

// "index<TAB>name<TAB>unit<TAB>default<TAB>current", the default as "0.500000 (text)". Tabs and line
// breaks inside the plug-in's texts become spaces, so that one row stays one line of five fields.
std::string FormatParameterHeader();
std::string FormatParameterRow(const ParameterRow& inRow);

} // namespace Norvane::JuceHost
