/*
 * Draws a box whose size and fill follow two parameters. Create reads the binding and colour, and
 * ReadValues copies the parameter values into mSize and mFill, at creation and again on each model
 * update. Painting works from these copies alone: FrontRect and BackRect derive the two faces from
 * the shared Geometry helper, and Paint joins their corners.
 */
#include "widgets/pads/ReverbScreen.h"

#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "widgets/pads/PadBinding.h"

#include <algorithm>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

struct BoxGeometry
{
    int mFrontW, mFrontH, mDepthX, mDepthY, mLeft, mTop;
};

// Sizes 0 to 1 scale the box from half the component to all of it. For 200 x 100 at size 0, k is
// 0.5, the outer box is 100 x 50 at (50, 25), and the depth offsets are 10 and 5.
BoxGeometry Geometry(int inWidth, int inHeight, float inSize)
{
    const float k = (inSize + 1.0f) * 0.5f;
    BoxGeometry g{};
    g.mFrontH = static_cast<int>(static_cast<float>(inHeight) * k);
    g.mFrontW = static_cast<int>(static_cast<float>(inWidth) * k);
    g.mDepthY = static_cast<int>(static_cast<float>(g.mFrontH) * 0.1f);
    g.mDepthX = static_cast<int>(static_cast<float>(g.mFrontW) * 0.1f);
    g.mTop = (inHeight - g.mFrontH) / 2;
    g.mLeft = (inWidth - g.mFrontW) / 2;
    return g;
}

} // namespace

ReverbScreen::ReverbScreen(const std::string& inName, IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, juce::Colour inColour)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mColour(inColour)
{
}

ReverbScreen::~ReverbScreen()
{
    ExpireSlotConnections();
}

ReverbScreen* ReverbScreen::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   UIBuilderContext& ioContext)
{
    ParametersAttributes parameters;
    // Fills parameters as well as returning the ids; the tooltip registration below depends on
    // that.
    const std::vector<int32_t> ids = ReadBoundParamIds(inNode, inName, ioContext, "ReverbScreen", 2, &parameters);
    const UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                  ioContext.mPredefinedStyles,
                                                                  ioContext.mStringConstants);
    const juce::Colour colour = NColour::GetColourAttribute("color", inNode, style, juce::Colour(0xFF808080u), ioContext);
    auto screen = std::make_unique<ReverbScreen>(inName, ioContext.mGenerator, ids, colour);
    screen->mClickOnMouseDown = true;
    // Takes the initial values now, so the first paint does not depend on a later model update.
    screen->ReadValues();
    screen->repaint();
    // The status bar shows the room's values while the mouse is over it.
    RegisterParamTooltip(screen.get(), screen.get(), ioContext.mParamTooltipManager, parameters);
    return screen.release();
}

// Both values are taken or neither is. Without two controllers the members keep their values,
// initially 0, which draws a half-size outline with a transparent fill.
void ReverbScreen::ReadValues()
{
    const auto& entries = GetEntries();
    if (entries.size() < 2 || !entries[0].mController || !entries[1].mController)
        return;
    mSize = entries[0].mController->GetValue();
    mFill = entries[1].mController->GetValue();
}

void ReverbScreen::UpdateViewFromModel(int32_t /*inParamId*/)
{
    ReadValues();
    repaint();
}

// The depth is taken off the outer box's top and right, leaving room for the back face. The 200 x
// 100 example at size 0 gives x 50, y 30, width 90, height 45.
juce::Rectangle<int> ReverbScreen::FrontRect(int inWidth, int inHeight, float inSize)
{
    const BoxGeometry g = Geometry(inWidth, inHeight, inSize);
    return {g.mLeft, g.mTop + g.mDepthY, g.mFrontW - g.mDepthX, g.mFrontH - g.mDepthY};
}

// The back face is 0.9 times the front and shares the outer box's top and right edges. In the same
// example it is 81 x 40 at (69, 25), so its right edge is at 150, where the outer box ends.
juce::Rectangle<int> ReverbScreen::BackRect(int inWidth, int inHeight, float inSize)
{
    const BoxGeometry g = Geometry(inWidth, inHeight, inSize);
    const int innerW = g.mFrontW - g.mDepthX;
    const int innerH = g.mFrontH - g.mDepthY;
    return {static_cast<int>(static_cast<float>(innerW) * 0.1f + static_cast<float>(g.mDepthX + g.mLeft)), g.mTop,
            static_cast<int>(static_cast<float>(innerW) * 0.9f), static_cast<int>(static_cast<float>(innerH) * 0.9f)};
}

void ReverbScreen::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void ReverbScreen::Paint(juce::Graphics& g)
{
    const juce::Rectangle<float> front = FrontRect(getWidth(), getHeight(), mSize).toFloat();
    const juce::Rectangle<float> back = BackRect(getWidth(), getHeight(), mSize).toFloat();
    juce::Path path;
    path.addRectangle(front);
    path.addRectangle(back);
    const std::pair<juce::Point<float>, juce::Point<float>> edges[] = {
        {front.getTopLeft(), back.getTopLeft()},
        {front.getTopRight(), back.getTopRight()},
        {front.getBottomLeft(), back.getBottomLeft()},
        {front.getBottomRight(), back.getBottomRight()},
    };
    // Each edge is added as a thin closed strip, because the path is filled as well as stroked and
    // a bare line has no area.
    for (const auto& edge : edges)
        path.addLineSegment(juce::Line<float>(edge.first, edge.second), 0.5f);
    // A full fill value gives half opacity, 0.5 * 255 cut to 127, so the lines stay readable
    // through the fill. The cast to uint8 picks the 0 to 255 overload of withAlpha rather than the
    // float one.
    const float alpha = std::clamp(mFill * 0.5f, 0.0f, 1.0f);
    g.setColour(mColour.withAlpha(static_cast<juce::uint8>(static_cast<int>(alpha * 255.0f))));
    g.fillPath(path);
    g.setColour(mColour);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

} // namespace Norvane::JuceNorvaneLib
