/*
 * Builds the input and output jacks of a cable panel that can show a stack ring, and paints that
 * ring. Each Create reads its settings from the XML node first and allocates the jack last, so a
 * throw while reading leaves no half-built jack; the caller receives a raw pointer. Both kinds of
 * jack paint through one shared function and differ only in hue. The input also tracks whether its
 * single cable place is free.
 */
#include "widgets/cables/StackableCableJacks.h"

#include "math/ArithmeticExpression.h"
#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using namespace DeclarativeUI::UIBuilderUtils;

void PaintStackIndicator(juce::Graphics& g, int inWidth, int inHeight, float inHue, bool inHover)
{
    const float c = static_cast<float>(std::min(inWidth, inHeight));
    // A jack with no area yet, as before its first layout, draws nothing.
    if (!(c > 0.0f))
        return;
    // The cast selects JUCE's 8-bit alpha overload; 0x99 is 153 of 255, or 60% opaque.
    juce::Colour colour = juce::Colour::fromHSV(inHue, 1.0f, 1.0f, 1.0f).withAlpha(static_cast<juce::uint8>(0x99));
    float line = c * 0.08f;
    if (inHover)
    {
        // White is opaque, so the blend raises the alpha as well as lightening the hue.
        colour = colour.interpolatedWith(juce::Colours::white, 0.4f);
        line *= 1.5f;
    }
    g.setColour(colour);
    const float left = static_cast<float>(inWidth / 2) - c / 3.0f;
    const float top = static_cast<float>(inHeight / 2) - c / 3.0f;
    g.drawEllipse(left, top, 2.0f * c / 3.0f, 2.0f * c / 3.0f, line);
}

// ---- StackableCableInput ----

StackableCableInput::StackableCableInput(const std::string& inName, int32_t inConnectionParamId,
                                         int32_t inStackParamId, int inNoneIndex, int inBypassIndex)
    : CableInput(inName, inConnectionParamId, inNoneIndex, inBypassIndex), mStackParamId(inStackParamId)
{
}

StackableCableInput::~StackableCableInput() = default;

StackableCableInput* StackableCableInput::Create(XmlNode* inNode, const std::string& inName,
                                                 UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const std::vector<int32_t> ids = BoundParamIds(parameters);
    // Order matters: the first id is the connection, the second the stack, and further ids are
    // ignored.
    if (ids.size() < 2)
        NTHROW("Attribute (param) required not defined for " + inName +
               ": a second parameter, the stack, is bound after the connection");
    int none = -1;
    int bypass = -1;
    ReadIndexes(inNode, ioContext, none, bypass);
    return new StackableCableInput(inName, ids[0], ids[1], none, bypass);
}

// The returned place is 0 even when the jack is already taken, since mFree is set without being
// tested.
int StackableCableInput::AddCable()
{
    mFree = false;
    return 0;
}

void StackableCableInput::RemoveCable()
{
    mFree = true;
}

void StackableCableInput::PaintBackground(juce::Graphics& g)
{
    if (mIndicatorShown)
        PaintStackIndicator(g, getWidth(), getHeight(), 0.0f, mHover);
}

// ---- StackableCableOutput ----

StackableCableOutput::StackableCableOutput(const std::string& inName, const std::string& inTarget,
                                           juce::Colour inCableColour, int inStackMax)
    : CableOutput(inName, inTarget, inCableColour), mStackMax(inStackMax)
{
}

StackableCableOutput::~StackableCableOutput() = default;

StackableCableOutput* StackableCableOutput::Create(XmlNode* inNode, const std::string& inName,
                                                   UIBuilderContext& ioContext)
{
    std::string target;
    juce::Colour colour;
    ReadTargetAndColour(inNode, inName, ioContext, target, colour);
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    // Without the attribute on the element or its style, the maximum stays 1.
    int stackMax = 1;
    if (const XmlAttribute* attribute = GetAttribute("stack-max", inNode, style))
    {
        // The lower bound is negative, so values below zero are within range too.
        stackMax = ReadIntInRange(*attribute, ioContext, -static_cast<int32_t>(kMaxCount),
                                  static_cast<int32_t>(kMaxCount));
    }
    return new StackableCableOutput(inName, target, colour, stackMax);
}

void StackableCableOutput::PaintBackground(juce::Graphics& g)
{
    // Hue 0.36 is a green, against the input's red at 0.
    if (mIndicatorShown)
        PaintStackIndicator(g, getWidth(), getHeight(), 0.36f, mHover);
}

} // namespace Norvane::JuceNorvaneLib
