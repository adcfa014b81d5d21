/*
 * Draws a light whose strength comes from a parameter. A notification stores no value: it sets
 * mHasValue and asks for a repaint, and Paint reads the controller afresh. Create builds the
 * widget from its XML node and hands the caller a raw pointer to own.
 */
#include "widgets/meters/Led.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

Led::Led(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
}

Led::~Led()
{
    ExpireSlotConnections();
}

Led* Led::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The element's own image, not its style's.
    const auto* attribute = inNode->first_attribute("image");
    const std::string image =
        attribute ? ApplyStringConstants(attribute->value(), ioContext.mStringConstants) : std::string();
    auto led = std::make_unique<Led>(inName, ioContext.mGenerator, parameters.mId);
    // Having no image attribute is fine and selects the discs in Paint; an image that is named but
    // cannot be added is an error.
    if (!image.empty() && !led->AddImage("image", image, true))
        NTHROW("Can't find image " + image + " for Led " + inName);
    return led.release();
}

void Led::UpdateViewFromModel(int32_t /*inParamId*/)
{
    mHasValue = true;
    repaint();
}

void Led::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void Led::Paint(juce::Graphics& g)
{
    if (!mHasValue)
        return;
    IParameterController* controller = FindDefaultController(*this);
    const float v = controller ? controller->GetValue() : 0.0f;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    if (const juce::Image* image = GetImageByKey("image"))
    {
        // The background comes before the opacity is set, so the value fades the image and not
        // what lies behind it.
        PaintBackground(g);
        g.setOpacity(std::clamp(v, 0.0f, 1.0f));
        g.drawImage(*image, juce::Rectangle<float>(0.0f, 0.0f, w, h));
        return;
    }
    g.setColour(mBgColour);
    g.fillEllipse(0.0f, 0.0f, w, h);
    const float inset = 0.15f * w;
    // The end cases are taken first; between them 0.5 gives 127.998, cut to 127. This alpha
    // replaces the one in mForegroundColour.
    const juce::uint8 alpha =
        v <= 0.0f ? 0 : v >= 1.0f ? 255 : static_cast<juce::uint8>(static_cast<int>(v * 255.996f));
    g.setColour(mForegroundColour.withAlpha(alpha));
    g.fillEllipse(inset, inset, w - 2.0f * inset, h - 2.0f * inset);
}

} // namespace Norvane::JuceNorvaneLib
