#pragma once

#include "DeclarativeUI/SignalsSlots.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The developer's colour picker window: a list of named colours, one selected, shown in a JUCE
// colour selector. Backspace and Space step through the list. A colour picked in the content is
// stored in the selected entry, written to the colour file (when one is set) and signalled by
// "ColorChanged".
class ColorSelector : public juce::DocumentWindow, public DeclarativeUI::Signals, public juce::ChangeListener
{
public:
    struct Entry
    {
        juce::Colour mColour;
        std::string mName;
    };

    explicit ColorSelector(const std::string& inName);
    ~ColorSelector() override;

    void SetColours(std::vector<Entry> inColours, int32_t inSelected);
    const std::vector<Entry>& GetColours() const { return mColours; }
    int32_t GetSelectedIndex() const { return mSelected; }
    juce::ColourSelector& GetContent() { return *mContent; }
    // Where the colour list is written on each change; empty: nowhere.
    void SetColourFilePath(const std::string& inPath) { mColourFilePath = inPath; }

    // Titles the window after the selected entry and shows its colour.
    void UpdateCurrentColor();
    bool keyStateChanged(bool inIsKeyDown) override;
    void changeListenerCallback(juce::ChangeBroadcaster* inSource) override;
    void closeButtonPressed() override { setVisible(false); }

private:
    void WriteColourFile() const;

    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalColorChanged;
    std::vector<Entry> mColours;
    std::unique_ptr<juce::ColourSelector> mContent;
    int32_t mSelected = -1;
    std::string mColourFilePath;
};

} // namespace Norvane::JuceNorvaneLib
