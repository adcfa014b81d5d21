/*
 * Draws a knob from one of two image strips and limits its hit area to a disc. Create loads both
 * strips and sizes the component, the mouse handlers switch mPaintedImageKey, and PaintBackground
 * draws the current frame of the strip that this key names. While the normal strip is shown, its
 * frame is shrunk by the ratio of the strip widths, so both strips need matching frames for the
 * change to look like growth.
 */
#include "widgets/sliders/HoverableSlider.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"

#include <cstdlib>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

const char* const kImageKey = "image";
const char* const kHoverImageKey = "hover-image";

int Truncate(double inValue)
{
    return static_cast<int>(inValue);
}

} // namespace

HoverableSlider::HoverableSlider(const std::string& inName, const SSliderAttribute& inAttributes,
                                 DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : Slider(inName, inAttributes, inGenerator, inParamId)
{
}

HoverableSlider* HoverableSlider::Create(rapidxml::xml_node<char>* inElement, const std::string& inName,
                                         IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inElement, inName, ioContext, "param");
    const SSliderAttribute attributes = InitFromXml(inElement, ioContext);
    // The unique_ptr frees the slider if a later step throws; ownership passes to the caller at
    // the final release.
    auto slider = std::make_unique<HoverableSlider>(inName, attributes, ioContext.mGenerator, parameters.mId);
    // The normal image is always a strip, whatever "image-nb" says.
    if (!slider->AddImageStrip(kImageKey, attributes.mImage))
        NTHROW("Can't find image strip " + attributes.mImage + " for slider " + inName);
    DeclarativeUI::InitFromParametersAttributes(inElement, inName, ioContext, parameters, slider.get(), false);
    slider->InitMidiAssignables(inMidi, slider.get());
    RegisterParamTooltip(slider.get(), slider.get(), ioContext.mParamTooltipManager, parameters);

    const auto* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The attribute itself is mandatory, unlike a strip that loads from it.
    xml_tools::CheckRequiredAttribute(Utils::GetAttribute(kHoverImageKey, inElement, style), __FILE__, __LINE__,
                                      kHoverImageKey);
    // A hover strip that does not load leaves the normal frame drawn over the whole component.
    slider->AddImageStrip(kHoverImageKey, Utils::GetStringAttribute(kHoverImageKey, inElement, style, std::string(),
                                                                    ioContext.mStringConstants));
    if (const auto* radius = Utils::GetAttribute("hit-radius", inElement, style))
        slider->SetHitRadius(static_cast<float>(Utils::ReadNumberInRange(*radius, ioContext, -Utils::kMaxPixels, Utils::kMaxPixels)));

    // An element without a size takes the size of the wider strip.
    int normalWidth = 0;
    int hoverWidth = 0;
    int height = 0;
    slider->GetImageStripFrameSize(kImageKey, 1, normalWidth, height);
    slider->GetImageStripFrameSize(kHoverImageKey, 1, hoverWidth, height);
    // With frames 40 and 60 wide the hover strip sets the size, leaving room for the knob to grow;
    // equal widths also choose the hover strip.
    slider->SetSizeFromImage(hoverWidth < normalWidth ? kImageKey : kHoverImageKey);
    return slider.release();
}

void HoverableSlider::SetHitRadius(float inRadius)
{
    // Zero, negative and not-a-number values fail this test and leave the present factor in place.
    if (inRadius > 0.0f)
        mHitRadius = inRadius;
}

void HoverableSlider::mouseEnter(const juce::MouseEvent&)
{
    // The key alone changes, and the knob grows at once.
    Guard("mouseEnter", [&] {
        mPaintedImageKey = kHoverImageKey;
        repaint();
    });
}

void HoverableSlider::mouseExit(const juce::MouseEvent&)
{
    Guard("mouseExit", [&] {
        mPaintedImageKey = kImageKey;
        repaint();
    });
}

bool HoverableSlider::hitTest(int inX, int inY)
{
    const double halfWidth = getWidth() * 0.5;
    const double dx = inX - halfWidth;
    const double dy = inY - getHeight() * 0.5;
    // The factor scales the squared radius, not the radius. In a component 100 wide, 1 gives a
    // disc of radius 50, while 0.25 gives 2500 * 0.25 = 625 and so a radius of 25. The height
    // moves the centre but does not change the radius.
    if (dx * dx + dy * dy >= halfWidth * halfWidth * mHitRadius)
        return false;
    return Slider::hitTest(inX, inY);
}

void HoverableSlider::PaintBackground(juce::Graphics& g)
{
    const auto frameNumber = static_cast<uint32_t>(mCurrentFrame);
    // The key is read at paint time, so a change of hover state needs no more than a repaint.
    const juce::Image frame = GetImage(mPaintedImageKey, frameNumber);
    if (!frame.isValid())
        return;
    const int W = getWidth();
    const int H = getHeight();
    juce::Rectangle<int> area(0, 0, W, H);
    if (mPaintedImageKey == kImageKey)
    {
        // Centred and scaled by the ratio of the two strips' widths; without a hover frame (its
        // strip did not load) the normal frame fills the component.
        const juce::Image hover = GetImage(kHoverImageKey, frameNumber);
        if (hover.isValid() && hover.getWidth() > 0)
        {
            // A normal frame 40 wide against a hover frame 80 wide gives 0.5: in a component 80
            // wide the knob is drawn 40 wide, starting at 20.
            const double r = static_cast<double>(frame.getWidth()) / hover.getWidth();
            area = {Truncate(W * (1.0 - r) * 0.5), Truncate(H * (1.0 - r) * 0.5), Truncate(r * W), Truncate(H * r)};
        }
    }
    // drawImage uses the opacity left in the graphics context, so it is set to full before the
    // frame is drawn.
    g.setOpacity(1.0f);
    g.drawImage(frame, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    PaintHighlightOver(g, &frame, area);
    // The last argument makes the frame's alpha channel a mask filled with the foreground colour.
    // This tints the knob's shape alone, and a fully transparent foreground leaves the image as it
    // was.
    g.setColour(mForegroundColour);
    g.drawImage(frame, area.toFloat(), juce::RectanglePlacement::stretchToFit, true);
}

} // namespace Norvane::JuceNorvaneLib
