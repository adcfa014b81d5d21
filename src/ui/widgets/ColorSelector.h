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
// stored in the selected entry, the whole list is written to "color.txt" on the user's desktop
// (one line per entry: name, " : ", lower-case hexadecimal ARGB) and "ColorChanged" is signalled.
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
    // The colour file: "color.txt" in the desktop folder; empty when there is no desktop folder.
    static std::string GetColourFilePath();
    // The colour file's text for a list: one line per entry.
    static std::string FormatColours(const std::vector<Entry>& inColours);

    // Titles the window after the selected entry and shows its colour.
    void UpdateCurrentColor();
    bool keyStateChanged(bool inIsKeyDown) override;
    void changeListenerCallback(juce::ChangeBroadcaster* inSource) override;
    void closeButtonPressed() override { setVisible(false); }

    // Replaces the colour file with the list (a new file renamed over the old one, so that a failed
    // write leaves the old file whole); false when it could not be written.
    bool WriteColourFile() const;

private:

    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalColorChanged;
    std::vector<Entry> mColours;
    std::unique_ptr<juce::ColourSelector> mContent;
    int32_t mSelected = -1;
};

} // namespace Norvane::JuceNorvaneLib
