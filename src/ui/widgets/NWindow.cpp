/*
 * Builds a titled pop-up window from a GUI XML element, lays out its close button and paints its
 * title bar. Create turns the element into Attributes, and the constructor makes the button and
 * holds it until UpdateAfterChildrenLoading, when the window has its size, places it and hands it
 * to the component tree. From then on the title bar is kept as a ratio of the window's height,
 * taken once and used by each paint. Covering the parent, opening and closing are left to the base
 * class.
 */
#include "widgets/NWindow.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NFont.h"
#include "widgets/Button.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace Norvane::JuceNorvaneLib {

namespace {

// The close and delete mark of the product's icon font (U+E905).
constexpr const char* kCloseGlyph = "\xee\xa4\x85";
// The limit for a side worked out from the title bar; a size asked for in the attributes is not
// held to it.
constexpr int kMaxDefaultCloseButton = 40;
constexpr int kCloseButtonMargin = 5;
constexpr float kCloseGlyphShare = 0.8f;

} // namespace

// The named colours are looked up at each construction, and Create then uses them as the defaults
// of the matching XML attributes.
NWindow::Attributes::Attributes()
    : mTitleBgColour(NColour::GetInstance()->GetColour("window-title-bg"))
    , mTitleTextColour(NColour::GetInstance()->GetColour("window-title-text"))
    , mTitleSeparatorColour(NColour::GetInstance()->GetColour("window-title-text-inactive"))
{
}

// A bar of 26 gives 26 - 10 = 16, a bar of 60 gives 50, cut to 40, and a bar of 10 has no room for
// margins and gives 10. A negative height counts as 0.
int NWindow::DefaultCloseButtonSide(int inTitleHeight, int inAskedSize)
{
    if (inAskedSize > 0)
        return inAskedSize;
    const int bar = std::max(inTitleHeight, 0);
    // A margin on each side of the square when the bar leaves room for one; a thin bar gets a
    // button as tall as itself.
    const int side = bar > 2 * kCloseButtonMargin ? bar - 2 * kCloseButtonMargin : bar;
    return std::min(side, kMaxDefaultCloseButton);
}

NWindow::NWindow(const std::string& inName, const Attributes& inAttributes)
    : NTopLevelComponent(inName, inAttributes.mCloseOnClick, inAttributes.mCloseOnEscape, inAttributes.mDarkeningParent,
                         inAttributes.mResizeOnNewResOnly, inAttributes.mCenterOnOpening)
    , mTitle(inAttributes.mTitle)
    , mTitleHeight(inAttributes.mTitleHeight)
    , mShowCloseButton(inAttributes.mShowCloseButton)
    , mTitleTextX(inAttributes.mTitleTextX)
    , mTitleBgColour(inAttributes.mTitleBgColour)
    , mTitleTextColour(inAttributes.mTitleTextColour)
    , mTitleSeparatorColour(inAttributes.mTitleSeparatorColour)
{
    // Held by a unique_ptr from the start, so that an exception further down the constructor still
    // frees the button.
    auto closeButton = std::make_unique<Button>(inName + "_Close", false);
    const int side = DefaultCloseButtonSide(mTitleHeight, inAttributes.mCloseButtonSize);
    closeButton->setSize(side, side);

    ButtonToggleAttributes states;
    states.mToggle = false;
    states.mTextColourOn = mTitleTextColour;
    // A title text that shows gets the hover colour; transparent white leaves the button without one.
    if (mTitleTextColour.getAlpha() != 0)
        states.mTextColourHover = inAttributes.mCloseButtonHoverColour;
    closeButton->SetTextColour(mTitleTextColour);
    closeButton->SetToggleAttributes(states);

    if (!inAttributes.mCloseButtonImage.empty())
    {
        // An image that is not found is logged and the window is built all the same; the glyph is
        // not used in its place.
        if (!closeButton->AddImage("bg-image", inAttributes.mCloseButtonImage, true))
            NLOG("gui", kLogWarning, "Can't find the close button image ", inAttributes.mCloseButtonImage,
                 " of window ", inName);
    }
    else
    {
        // A missing icon font is logged; the mark is then drawn in the default font.
        try
        {
            closeButton->SetFont(NFont::GetInstance()->GetFont("Norvane.ttf"));
        }
        catch (const CException& exception)
        {
            NLOG("gui", kLogError, exception.what());
        }
        closeButton->SetText(kCloseGlyph);
        closeButton->mBgColour = mTitleBgColour;
    }

    closeButton->setVisible(mShowCloseButton);
    // The raw pointer stays valid when the ownership moves, first to mOwnedCloseButton and later
    // to the tree, so the other methods use it throughout.
    mCloseButton = closeButton.get();
    // A child now; registered (placed relatively, owned by the tree) once the window has its size.
    addChildComponent(*mCloseButton);
    mOwnedCloseButton = std::move(closeButton);
    mCloseButton->AddListener(this);
    mBgColour = NColour::GetInstance()->GetColour("window-bg");
    // The slot's value works the opposite way to a visibility flag: 0 shows the button, any other
    // value hides it.
    RegisterSlot("CloseOrOpenCloseButton", std::function<void(int)>([this](int inValue) {
                     if (mCloseButton)
                         mCloseButton->setVisible(inValue == 0);
                 }));
}

NWindow::~NWindow()
{
    if (mCloseButton)
        mCloseButton->RemoveListener(this);
}

NWindow* NWindow::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                         DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    // The style node is handed to each lookup below together with the element itself.
    const auto* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto flag = [&](const char* inAttribute, bool inDefault) {
        return Utils::GetBoolAttribute(inAttribute, inNode, style, inDefault, ioContext);
    };
    auto colour = [&](const char* inAttribute, juce::Colour inDefault) {
        return NColour::GetColourAttribute(inAttribute, inNode, style, inDefault, ioContext);
    };
    // The largest 32-bit int, so that the casts to int below cannot overflow.
    constexpr uint64_t kMaxSize = 2147483647u;
    Attributes a;
    a.mCloseOnClick = flag("close-on-click", false);
    a.mCloseOnEscape = flag("close-on-escape", false);
    a.mDarkeningParent = flag("darkening-parent", false);
    a.mResizeOnNewResOnly = flag("resize-on-new-res-only", false);
    a.mCenterOnOpening = flag("center-on-opening", true);
    a.mTitle = Utils::GetRequiredStringAttribute("window-title", inNode, style, ioContext.mStringConstants, inName);
    a.mTitleHeight = static_cast<int>(Utils::GetIntAttributeBounded("title-height", inNode, style,
                                                                     uint64_t{26}, ioContext, kMaxSize));
    a.mShowCloseButton = flag("show-close-button", true);
    a.mTitleBgColour = colour("title-bg-color", a.mTitleBgColour);
    a.mTitleTextColour = colour("title-text-color", a.mTitleTextColour);
    a.mTitleSeparatorColour = colour("title-separator-color", a.mTitleSeparatorColour);
    // The default of -1 is what PaintBackground takes as "centre the title"; 0 or more is a
    // distance from the left edge.
    a.mTitleTextX = static_cast<float>(Utils::GetBoundedDoubleAttribute(
        "title-text-x", inNode, style, -1.0, ioContext, std::numeric_limits<float>::max()));
    a.mCloseButtonHoverColour = colour("close-button-hover-color", a.mCloseButtonHoverColour);
    a.mCloseButtonImage = Utils::GetStringAttribute("close-button-image", inNode, style, std::string(),
                                                    ioContext.mStringConstants);
    // 0 stands for "no size asked": DefaultCloseButtonSide then works the side out from the title
    // height.
    a.mCloseButtonSize = static_cast<int>(Utils::GetIntAttributeBounded("close-button-size", inNode, style,
                                                                         uint64_t{0}, ioContext, kMaxSize));
    return new NWindow(inName, a);
}

void NWindow::UpdateAfterChildrenLoading()
{
    // The base goes first: it finds the parent, and throws when that is not a smart component,
    // before the button is touched.
    NTopLevelComponent::UpdateAfterChildrenLoading();
    if (!mCloseButton)
        return;
    mCloseButton->setVisible(mShowCloseButton);

    // The glyph at the point size of the window's own text.
    const juce::Font windowFont = GetEffectiveFont();
    // Two typefaces can give different point sizes at the same height, so the height is converted
    // by the ratio of their factors. A window font 20 high with a factor of 0.75, against a button
    // factor of 1.0, gives 15; a button 16 high then cuts it to 0.8 * 16 = 12.8.
    const juce::Font buttonFont = mCloseButton->GetEffectiveFont();
    const float buttonFactor = buttonFont.getTypefacePtr() ? buttonFont.getTypefacePtr()->getHeightToPointsFactor() : 0.0f;
    const float windowFactor = windowFont.getTypefacePtr() ? windowFont.getTypefacePtr()->getHeightToPointsFactor() : 0.0f;
    float height = buttonFactor > 0.0f ? windowFont.getHeight() * windowFactor / buttonFactor : 0.0f;
    // Never taller than the button, so that the mark shows whole in a small one.
    if (mCloseButton->getHeight() > 0)
        height = std::min(height, kCloseGlyphShare * static_cast<float>(mCloseButton->getHeight()));
    // A missing typeface or a zero factor leaves the height at 0, and the button then keeps the
    // font it has.
    if (height > 0.0f && std::isfinite(height))
        mCloseButton->SetFont(buttonFont.withHeight(height));

    mCloseButton->mAlphaHitTestDisabled = true;
    mCloseButton->UpdateAfterChildrenLoading();

    // Centred vertically in the title bar, as far from the right edge as from the top.
    const int margin = (mTitleHeight - mCloseButton->getHeight()) / 2;
    // In a window 400 wide with a title of 26 and a button of 16, the margin is 5 and x is 400 - 5
    // - 16 = 379.
    const int x = getWidth() - margin - mCloseButton->getWidth();
    if (mOwnedCloseButton)
    {
        // Placed before it is registered, since the registration takes the button's place relative
        // to the window. The release gives the ownership to the tree; a later pass finds
        // mOwnedCloseButton empty and takes the other branch.
        mCloseButton->setTopLeftPosition(x, margin);
        RegisterChild(mOwnedCloseButton.release());
    }
    else
    {
        UpdateChildRelativeBounds(mCloseButton, x, margin, mCloseButton->getWidth(), mCloseButton->getHeight());
    }
    UpdateTitleHeightRatio();
}

// Once it is above 0 the ratio stays. A title of 26 in a window 260 high gives 0.1, so the bar is
// 52 when the window grows to 520.
void NWindow::UpdateTitleHeightRatio()
{
    // A window without a height yet takes its ratio when it gets one.
    if (mTitleHeightRatio == 0.0f && getHeight() > 0)
        mTitleHeightRatio = static_cast<float>(mTitleHeight) / static_cast<float>(getHeight());
}

void NWindow::UpdateRelativeChildBounds()
{
    // Taken before the base call, which can change the window's height to keep its aspect ratio;
    // the ratio belongs to the height before that change.
    UpdateTitleHeightRatio();
    NTopLevelComponent::UpdateRelativeChildBounds();
}

int NWindow::GetTitleBarHeight() const
{
    // Rounded down to whole pixels: a ratio of 0.1 at a height of 525 gives 52.
    return static_cast<int>(static_cast<float>(getHeight()) * mTitleHeightRatio);
}

void NWindow::PaintBackground(juce::Graphics& g)
{
    NTopLevelComponent::PaintBackground(g);
    const int width = getWidth();
    // The separator uses the unrounded bottom of the bar, while the fill and the title use the
    // whole-pixel height.
    const float barBottom = static_cast<float>(getHeight()) * mTitleHeightRatio;
    const int bar = GetTitleBarHeight();
    g.setColour(mTitleBgColour);
    g.fillRect(0, 0, width, bar);
    if (mTitleSeparatorColour.getAlpha() != 0)
    {
        g.setColour(mTitleSeparatorColour);
        // Inset by 16 on both sides: in a window 400 wide the line runs from 16 to 384.
        g.fillRect(juce::Rectangle<float>(16.0f, barBottom, static_cast<float>(width) - 32.0f, 1.0f));
    }
    if (bar <= 0 || mTitle.empty())
        return;
    g.setColour(mTitleTextColour);
    g.setFont(GetEffectiveFont());
    const juce::String title = juce::String::fromUTF8(mTitle.c_str());
    if (mTitleTextX < 0.0f)
    {
        g.drawText(title, 0, 0, width, bar, juce::Justification::centred, true);
        return;
    }
    // The XML gives the position unscaled, so it is multiplied by the current scale; the text may
    // use the width left to the right of it.
    const int x = static_cast<int>(GetScale() * mTitleTextX);
    g.drawText(title, x, 0, width - x, bar, juce::Justification::centredLeft, true);
}

// The close button closes the window whatever mCloseOnClick says. Other clicks go to the base,
// which looks for the covering panel's; without that call a click beside the window would do
// nothing.
void NWindow::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    if (inComponent && inComponent == mCloseButton && dynamic_cast<Button*>(inComponent))
    {
        Close("");
        return;
    }
    NTopLevelComponent::onSmartComponentClicked(inComponent, inEvent);
}

} // namespace Norvane::JuceNorvaneLib
