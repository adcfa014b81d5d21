/*
 * Draws a disc with text over it and recolours both on status updates, mouse hover and timer
 * ticks. Create reads the colours and switches from the XML; after that the slot feeds
 * UpdateStatus, which stores the look and lets ApplyLook turn it into colours. ApplyLook also
 * keeps those colours as targets, so timerCallback can overwrite the displayed ones on each tick
 * and still put the look back at the end. The stored look and the copy state together decide when
 * a show-on-copy icon hides again.
 */
#include "widgets/CopyIcon.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"

#include <cmath>
#include <functional>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr int kLookNormal = 0;
constexpr int kLookOn = 1;
constexpr int kLookHovered = 2;
constexpr int kLookActive = 3;
constexpr float kAnimationIncrement = 0.04f;

} // namespace

juce::Colour CopyIcon::DarkenActiveDisc(juce::Colour inColour)
{
    // Truncation rounds each channel down: 255 gives 196 (196.15) and 100 gives 76 (76.92).
    constexpr double kScale = 0.7692308;
    auto scale = [](juce::uint8 inValue) { return static_cast<juce::uint8>(static_cast<double>(inValue) * kScale); };
    return juce::Colour(scale(inColour.getRed()), scale(inColour.getGreen()), scale(inColour.getBlue()),
                        inColour.getAlpha());
}

CopyIcon* CopyIcon::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto colour = [&](const char* inAttribute) {
        return NColour::GetColourAttribute(inAttribute, inNode, style, juce::Colour(), ioContext);
    };
    CopyIconColours colours;
    colours.mDefaultText = colour("default-color");
    colours.mOnText = colour("selected-color");
    colours.mActiveText = colour("active-color");
    colours.mDefaultDisc = colour("default-circle-color");
    // Both disc ends get the same colour, so in look 3 the animation changes the text colour while
    // the disc stays steady.
    colours.mActiveDiscA = DarkenActiveDisc(colour("active-circle-color"));
    colours.mActiveDiscB = colours.mActiveDiscA;
    const bool hover = UIBuilderUtils::GetIntAttributeBounded("hover", inNode, style, int32_t{0}, ioContext) == 1;
    const bool showOnCopy =
        UIBuilderUtils::GetIntAttributeBounded("show-on-copy", inNode, style, int32_t{0}, ioContext) == 1;
    const int64_t partial = UIBuilderUtils::GetIntInRange("index", inNode, style, 1, ioContext,
                                                          -static_cast<int32_t>(UIBuilderUtils::kMaxCount),
                                                          static_cast<int32_t>(UIBuilderUtils::kMaxCount));
    return new CopyIcon(inName, partial, colours, hover, showOnCopy);
}

CopyIcon::CopyIcon(const std::string& inName, int64_t inPartial, const CopyIconColours& inColours, bool inHover,
                   bool inShowOnCopy)
    : SmartComponent(inName)
    , mPartial(inPartial)
    , mColours(inColours)
    , mHover(inHover)
    , mShowOnCopy(inShowOnCopy)
{
}

CopyIcon::~CopyIcon()
{
    // Both the timer and the slot's lambda call back into this object, so they are cut off before
    // its members go away.
    stopTimer();
    ExpireSlotConnections();
}

bool CopyIcon::CreateSlotOnDemand(const std::string& inName)
{
    if (inName != "UpdateStatus")
        return SmartComponent::CreateSlotOnDemand(inName);
    RegisterSlot(inName, std::function<void(int, int)>([this](int inItem, int inLook) {
                     Guard("UpdateStatus", [&] { UpdateStatus(inItem, inLook); });
                 }));
    return true;
}

void CopyIcon::UpdateStatus(int inItemIndex, int inLook)
{
    // Items count from 0 and partials from 1, so item 0 belongs to partial 1. Widening before the
    // addition keeps the largest int from overflowing.
    if (static_cast<int64_t>(inItemIndex) + 1 != mPartial)
        return;
    // Visibility changes only on a change of look: entering look 3 shows the icon, leaving it
    // hides the icon unless a copy is waiting for its target. This must run before mStatus is
    // overwritten, since it compares the old look with the new.
    if (mShowOnCopy && inLook != mStatus)
    {
        if (inLook == kLookActive)
            setVisible(true);
        else if (mStatus == kLookActive && mCopyState != 1)
            setVisible(false);
    }
    mStatus = inLook;
    ApplyLook();
    repaint();
}

void CopyIcon::ApplyLook()
{
    juce::Colour text;
    juce::Colour disc;
    switch (mStatus)
    {
    case kLookNormal:
        text = mColours.mDefaultText;
        disc = mColours.mDefaultDisc;
        break;
    case kLookOn:
        text = mColours.mOnText;
        disc = mColours.mActiveDiscA;
        break;
    case kLookHovered:
        text = mColours.mDefaultText;
        disc = mHover ? GetHoverColour() : mColours.mDefaultDisc;
        break;
    case kLookActive:
        text = mColours.mActiveText;
        disc = mColours.mActiveDiscB;
        break;
    // An unknown look leaves both colours default-constructed, which in JUCE is transparent black.
    default: break;
    }
    SetTextColour(text);
    mBgColour = disc;
    mTargetText = text;
    mTargetDisc = disc;
}

void CopyIcon::StartAnimation()
{
    // The step and cycle counters are not reset here, so a call during a running animation
    // continues its count instead of starting over.
    mAnimating = true;
    startTimer(kAnimationTickMs);
}

void CopyIcon::timerCallback()
{
    Guard("timerCallback", [this] {
        if (!mAnimating)
        {
            stopTimer();
            return;
        }
        // Steps 0 to 25 make one cycle, as 25 * 0.04 reaches 1. That is 26 ticks, so three cycles
        // take 78 ticks, about 1.6 seconds at 20 ms.
        float x = static_cast<float>(mAnimationStep) * kAnimationIncrement;
        ++mAnimationStep;
        if (x >= 1.0f)
        {
            ++mAnimationCycles;
            mAnimationStep = 0;
            x = 1.0f;
        }
        // Look 3 blends from the "on" colours, because its own target is already the active text
        // colour and blending from that would show no change.
        const bool active = mStatus == kLookActive;
        SetTextColour((active ? mColours.mOnText : mTargetText).interpolatedWith(mColours.mActiveText, x));
        mBgColour = (active ? mColours.mActiveDiscA : mTargetDisc).interpolatedWith(mColours.mActiveDiscB, x);
        if (mAnimationCycles >= kAnimationCycles)
        {
            stopTimer();
            mAnimating = false;
            mAnimationCycles = 0;
            mAnimationStep = 0;
            SetTextColour(mTargetText);
            mBgColour = mTargetDisc;
            // An icon shown for the copy hides once the animation ends, unless it is the active
            // one or a copy is still pending.
            if (mShowOnCopy && mStatus != kLookActive && mCopyState != 1)
                setVisible(false);
        }
        repaint();
    });
}

void CopyIcon::mouseEnter(const juce::MouseEvent& inEvent)
{
    Guard("mouseEnter", [this] {
        if (!mHover)
            return;
        ApplyLook();
        // Only the displayed disc takes the hover colour; mTargetDisc keeps the look's own, so
        // mouseExit or the end of an animation brings that back.
        mBgColour = GetHoverColour();
        repaint();
    });
    SmartComponent::mouseEnter(inEvent);
}

void CopyIcon::mouseExit(const juce::MouseEvent& inEvent)
{
    Guard("mouseExit", [this] {
        if (!mHover)
            return;
        ApplyLook();
        repaint();
    });
    SmartComponent::mouseExit(inEvent);
}

void CopyIcon::PaintBackground(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    if (w > 0.0f && h > 0.0f)
    {
        g.setColour(mBgColour);
        // The disc fills the middle three quarters of each side: at a width of 40 it starts at 5
        // and is 30 wide.
        g.fillEllipse(w / 8.0f, h / 8.0f, w * 0.75f, h * 0.75f);
    }
    PaintText(g, mEllipsize);
}

} // namespace Norvane::JuceNorvaneLib
