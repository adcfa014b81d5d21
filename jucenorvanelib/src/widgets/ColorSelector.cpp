/*
 * Lets the user edit a list of named colours, one at a time, in a JUCE colour picker. mSelected
 * links the two: the picker shows that entry, and a change in the picker goes back into it, then
 * to the colour file, then out as the ColorChanged signal. SetColours only stores the list, so
 * UpdateCurrentColor has to follow before the picker shows it.
 */
#include "widgets/ColorSelector.h"

#include "CLog.h"
#include "JuceText.h"

#include <fstream>

namespace Norvane::JuceNorvaneLib {

ColorSelector::ColorSelector(const std::string& inName)
    : juce::DocumentWindow(inName, juce::Colours::darkgrey, juce::DocumentWindow::allButtons, false),
      mContent(std::make_unique<juce::ColourSelector>())
{
    // Set silently and before the listener is added, so the starting white is not taken for a
    // user's choice.
    mContent->setCurrentColour(juce::Colours::white, juce::dontSendNotification);
    mContent->addChangeListener(this);
    mSignalColorChanged = std::make_unique<DeclarativeUI::SignalVoid>();
    RegisterSignal("ColorChanged", mSignalColorChanged.get());
}

ColorSelector::~ColorSelector()
{
    // The listener goes first so that no change reaches a half-destroyed object, and the window
    // drops its content before the picker is deleted.
    mContent->removeChangeListener(this);
    clearContentComponent();
    mSignalColorChanged.reset();
    mColours.clear();
    mContent.reset();
}

void ColorSelector::SetColours(std::vector<Entry> inColours, int32_t inSelected)
{
    mColours = std::move(inColours);
    mSelected = inSelected;
}

void ColorSelector::UpdateCurrentColor()
{
    // Covers the empty list too: index 0 is not below size 0.
    if (mSelected < 0 || mSelected >= static_cast<int32_t>(mColours.size()))
        return;
    const Entry& entry = mColours[static_cast<size_t>(mSelected)];
    setName(Norvane::ToJuceString("Color Selector : " + entry.mName));
    // JUCE notifies listeners by default, so showing an entry of another colour also leads to
    // changeListenerCallback, with its file write and signal.
    mContent->setCurrentColour(entry.mColour);
}

bool ColorSelector::keyStateChanged(bool /*inIsKeyDown*/)
{
    int step = 0;
    // The callback does not say which key changed, so the keyboard is asked. Backspace wins when
    // both are down.
    if (juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::backspaceKey))
        step = -1;
    else if (juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::spaceKey))
        step = 1;
    if (step == 0 || mColours.empty())
        return true;
    const auto count = static_cast<int32_t>(mColours.size());
    // In C++ the remainder keeps the sign, hence the added count: with 5 entries, a step back from
    // 0 gives -1, then 4, and a step on from 4 gives 0.
    mSelected = ((mSelected + step) % count + count) % count;
    UpdateCurrentColor();
    return true;
}

void ColorSelector::changeListenerCallback(juce::ChangeBroadcaster* /*inSource*/)
{
    if (mSelected < 0 || mSelected >= static_cast<int32_t>(mColours.size()))
        return;
    // Stored first, so that the file and the signal's receivers get the new colour.
    mColours[static_cast<size_t>(mSelected)].mColour = mContent->getCurrentColour();
    WriteColourFile();
    (*mSignalColorChanged)();
}

void ColorSelector::WriteColourFile() const
{
    if (mColourFilePath.empty())
        return;
    // The file is rewritten whole, one entry per line: the name, a blank, then eight hex digits
    // with alpha first, such as FFFFFFFF for opaque white.
    std::ofstream file(mColourFilePath, std::ios::trunc);
    for (const Entry& entry : mColours)
        file << entry.mName << " " << entry.mColour.toDisplayString(true).toStdString() << "\n";
}

} // namespace Norvane::JuceNorvaneLib
