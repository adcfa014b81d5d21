#include "widgets/ColorSelector.h"

#include "CLog.h"
#include "FileTools.h"
#include "JuceText.h"
#include "ReplacingFileWriter.h"

#include <cstdio>

namespace Norvane::JuceNorvaneLib {

namespace {

// The sections the content shows: with no alpha slider, a picked colour is made opaque.
constexpr int kContentSections = juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop |
                                 juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace;

} // namespace

ColorSelector::ColorSelector(const std::string& inName)
    : juce::DocumentWindow(inName, juce::Colours::white, juce::DocumentWindow::allButtons, false),
      mContent(std::make_unique<juce::ColourSelector>(kContentSections))
{
    mContent->setCurrentColour(juce::Colours::white, juce::dontSendNotification);
    mContent->addChangeListener(this);
    mSignalColorChanged = std::make_unique<DeclarativeUI::SignalVoid>();
    RegisterSignal("ColorChanged", mSignalColorChanged.get());
}

ColorSelector::~ColorSelector()
{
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
    if (mSelected < 0 || mSelected >= static_cast<int32_t>(mColours.size()))
        return;
    const Entry& entry = mColours[static_cast<size_t>(mSelected)];
    setName(Norvane::ToJuceString("Color Selector : " + entry.mName));
    // A colour other than the one shown posts a change: the entry, the colour file and the signal
    // follow it as they follow a picked colour.
    mContent->setCurrentColour(entry.mColour, juce::sendNotificationAsync);
}

bool ColorSelector::keyStateChanged(bool /*inIsKeyDown*/)
{
    int step = 0;
    if (juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::backspaceKey))
        step = -1;
    else if (juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::spaceKey))
        step = 1;
    if (step == 0 || mColours.empty())
        return true;
    const auto count = static_cast<int32_t>(mColours.size());
    mSelected = ((mSelected + step) % count + count) % count;
    UpdateCurrentColor();
    return true;
}

void ColorSelector::changeListenerCallback(juce::ChangeBroadcaster* /*inSource*/)
{
    if (mSelected < 0 || mSelected >= static_cast<int32_t>(mColours.size()))
        return;
    juce::Colour colour = mContent->getCurrentColour();
    if ((kContentSections & juce::ColourSelector::showAlphaChannel) == 0)
        colour = colour.withAlpha(static_cast<juce::uint8>(255));
    mColours[static_cast<size_t>(mSelected)].mColour = colour;
    WriteColourFile();
    (*mSignalColorChanged)();
}

std::string ColorSelector::GetColourFilePath()
{
    std::string desktop;
    if (!GetKnownFolderPath(KnownFolder::Desktop, desktop) || desktop.empty())
        return std::string();
    return desktop + "/color.txt";
}

std::string ColorSelector::FormatColours(const std::vector<Entry>& inColours)
{
    std::string text;
    for (const Entry& entry : inColours)
    {
        char hex[9] = {};
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(entry.mColour.getARGB()));
        text += entry.mName + " : " + hex + "\n";
    }
    return text;
}

bool ColorSelector::WriteColourFile() const
{
    const std::string path = GetColourFilePath();
    if (path.empty())
    {
        NLOG("gui", kLogWarning, "No desktop folder: the colours are not written");
        return false;
    }
    std::string error;
    if (!ReplaceFileContent(path, FormatColours(mColours), error))
    {
        NLOG("gui", kLogWarning, "Cannot write the colours to ", path, ": ", error);
        return false;
    }
    return true;
}

} // namespace Norvane::JuceNorvaneLib
