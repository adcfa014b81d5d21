#pragma once

#include "CSingleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Norvane::JuceNorvaneLib {

// The look-and-feel of every editor of the module. Its drawing overrides come with the widgets;
// for now it draws as JUCE's third generation does.
class NLookAndFeel : public juce::LookAndFeel_V3, public CSingleton<NLookAndFeel>
{
public:
    NLookAndFeel();
    ~NLookAndFeel() override;
};

} // namespace Norvane::JuceNorvaneLib
