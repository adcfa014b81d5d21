/*
 * Shows a level as text that stays put between refreshes. UpdateViewFromModel stores each reported
 * level in mValue but rewrites the text just for one at or above 0.999; lower levels at most start
 * the timer. When that fires, or on a double click, RefreshPeak reads the level parameters again
 * and shows the largest. The reset mode parameter is bound along with the levels and has to be
 * kept out of that maximum.
 */
#include "widgets/meters/VuMeterPeakDisplay.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

VuMeterPeakDisplay::VuMeterPeakDisplay(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                       const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
{
}

VuMeterPeakDisplay::~VuMeterPeakDisplay()
{
    stopTimer();
    ExpireSlotConnections();
}

VuMeterPeakDisplay* VuMeterPeakDisplay::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                               UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    std::vector<int32_t> levels = parameters.mIds;
    if (levels.empty())
        levels.push_back(parameters.mId);
    // A default parameter other than the list's first is the reset mode, bound after the levels.
    std::vector<int32_t> bound = levels;
    // For a list of 5, 6, 9 with default 9 the levels become 5 and 6, and 9 is bound last as the
    // reset mode. If the default is the list's first id, there is no reset mode.
    const bool hasResetMode = !parameters.mIds.empty() && parameters.mId != parameters.mIds.front();
    if (hasResetMode)
    {
        levels.erase(std::remove(levels.begin(), levels.end(), parameters.mId), levels.end());
        bound = levels;
        bound.push_back(parameters.mId);
    }
    auto display = std::make_unique<VuMeterPeakDisplay>(inName, ioContext.mGenerator, bound);
    display->mLevelParamIds = levels;
    if (hasResetMode)
        display->mResetModeParamId = parameters.mId;
    // Runs before "display-dB" is read, which does no harm: the value is still 0, and "-inf"
    // carries no unit.
    display->UpdateText();
    if (const auto* reset = inNode->first_attribute("reset-time"))
    {
        // The leading digits of the element's own text; 0 when there are none.
        int64_t time = 0;
        // "250ms" gives 250 and "-5" gives 0. The loop ends once the 64-bit value reaches
        // INT32_MAX, so it can't overflow, and the result is then clamped.
        for (const char* c = reset->value(); *c && std::isdigit(static_cast<unsigned char>(*c)) && time < INT32_MAX; ++c)
            time = time * 10 + (*c - '0');
        display->mResetTime = static_cast<int32_t>(std::min<int64_t>(time, INT32_MAX));
    }
    display->mDisplayDb = UIBuilderUtils::GetBoolAttribute("display-dB", inNode, nullptr, true, ioContext);
    return display.release();
}

void VuMeterPeakDisplay::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId != -1 && inParamId == mResetModeParamId)
    {
        IParameterController* mode = GetParameterController(mResetModeParamId);
        // Indices 2 and 3 leave this on; the others, and a missing controller, turn it off again.
        mAutomaticRefresh = true;
        switch (mode ? mode->GetDiscreteIndex() : 1)
        {
        case 0:
            mAutomaticRefresh = false;
            mResetTime = 0;
            stopTimer();
            break;
        case 2: mResetTime = 1500; break;
        case 3: mResetTime = 3000; break;
        default: mAutomaticRefresh = false; break;
        }
        return;
    }
    IParameterController* level = GetParameterController(inParamId);
    if (!level)
        return;
    mValue = level->GetValue();
    if (mValue >= 0.999f)
    {
        stopTimer();
        UpdateText();
    }
    else if (mAutomaticRefresh && !isTimerRunning() && mResetTime > 0)
        startTimer(mResetTime);
}

void VuMeterPeakDisplay::timerCallback()
{
    Guard("timerCallback", [this] {
        RefreshPeak();
        // One refresh per start; the next report below 0.999 starts the timer again.
        stopTimer();
    });
}

void VuMeterPeakDisplay::mouseDoubleClick(const juce::MouseEvent& /*inEvent*/)
{
    Guard("mouseDoubleClick", [this] { RefreshPeak(); });
}

void VuMeterPeakDisplay::RefreshPeak()
{
    float value = 0.0f;
    for (const ParamControllerEntry& entry : GetEntries())
        if (entry.mController && entry.mParamId != mResetModeParamId)
            value = std::max(value, entry.mController->GetValue());
    mValue = value;
    UpdateText();
}

std::string VuMeterPeakDisplay::TextOf(float inValue, bool inDisplayDb)
{
    if (inValue == 0.0f || std::isnan(inValue))
        return "-inf";
    // Only exactly 1 reads "CLIP": 0.999 gives "-0.0 dB" and 0.5 gives "-6.0 dB".
    if (inValue == 1.0f)
        return "CLIP";
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f", 20.0 * std::log10(static_cast<double>(inValue)));
    return std::string(text) + (inDisplayDb ? " dB" : "") + "\n";
}

void VuMeterPeakDisplay::UpdateText()
{
    SetText(TextOf(mValue, mDisplayDb));
    repaint();
}

} // namespace Norvane::JuceNorvaneLib
