#include "widgets/CpuMeter.h"

#include "widgets/BoundController.h"

#include <cmath>

namespace Norvane::JuceNorvaneLib {

CpuMeter::CpuMeter(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
    UpdateViewFromModel(-1);
}

CpuMeter::~CpuMeter()
{
    ExpireSlotConnections();
}

int32_t CpuMeter::LevelOf(float inNormalised)
{
    // A load above the block's duration shows as full; nothing below 0 or not a number.
    if (!(inNormalised > 0.0f))
        return 0;
    const float tenths = inNormalised * static_cast<float>(kMaxLevel) + 0.5f;
    if (tenths >= static_cast<float>(kMaxLevel))
        return kMaxLevel;
    return static_cast<int32_t>(tenths);
}

void CpuMeter::UpdateViewFromModel(int32_t /*inParamId*/)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    const int32_t level = LevelOf(controller->GetValue());
    if (level == mLevel)
        return;
    mLevel = level;
    repaint();
}

juce::Rectangle<int> CpuMeter::BarBounds(int inWidth, int inHeight, int32_t inIndex)
{
    // The bar unit: a bar is one unit wide, with one unit between bars and a margin of one unit
    // and a pixel around them.
    const int unit = (inWidth - 3) / 30;
    const int height = inHeight - 2 * unit - 2;
    if (unit <= 0 || height <= 0)
        return {};
    return {unit + 1 + inIndex * 2 * unit, unit + 1, unit, height};
}

void CpuMeter::PaintBackground(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    g.setColour(mBgColour);
    g.fillRect(0, 0, width, height);
    g.setColour(mForegroundColour);
    for (int32_t bar = 0; bar <= mLevel; ++bar)
    {
        const juce::Rectangle<int> bounds = BarBounds(width, height, bar);
        if (bounds.isEmpty())
            break;
        g.fillRect(bounds);
    }
}

} // namespace Norvane::JuceNorvaneLib
