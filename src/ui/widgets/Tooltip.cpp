/*
 * Sizes, places and paints a speech bubble whose proportions all derive from the component's
 * height, so that height has to be set before the entries are shown. SetTarget records where to
 * point, ShowEntries measures the chosen text, resizes the bubble and then places it, and
 * PaintBackground reads back the stored arrow, height and text. Showing the same text at the same
 * height returns before placement, so moving the target does not by itself move the bubble.
 */
#include "widgets/Tooltip.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

TooltipComponent::TooltipComponent(const std::string& inName)
    : SmartComponent(inName)
{
    setInterceptsMouseClicks(false, false);
}

TooltipComponent::~TooltipComponent()
{
    // Stopped before the Timer base is destroyed, so that no callback can reach a half-destroyed
    // object.
    stopTimer();
}

void TooltipComponent::SetTarget(juce::Rectangle<int> inScreenBounds, juce::Point<int> inPopupPosition)
{
    mTargetBounds = inScreenBounds;
    mPopupPosition = inPopupPosition;
    // Gives the right-hand side another chance; otherwise a flip made for the previous control
    // would stick.
    mResetFlip = true;
}

void TooltipComponent::ShowEntries(const std::vector<ParamTooltipEntry>& inEntries)
{
    if (inEntries.empty())
        return;
    const auto flagged = std::find_if(inEntries.begin(), inEntries.end(), [](const auto& e) { return e.mFlag; });
    const ParamTooltipEntry& entry = flagged != inEntries.end() ? *flagged : inEntries.front();
    // Set ahead of the early return below, so that a new colour takes effect even when the text is
    // unchanged.
    SetTextColour(entry.mColour == ParamTooltipEntry::kNoColour ? mDefaultEntryColour : juce::Colour(entry.mColour));
    const int height = getHeight();
    const float h = static_cast<float>(height);
    // The same text at the same height changes nothing; a bubble laid out before its window gave
    // it a height is laid out again.
    if (entry.mValue == mText && h == mLineHeight)
        return;

    mLineHeight = h;
    mArrowHeightInset = h * 0.33333334f;
    mArrowLength = h * 0.33333334f;
    const float textWidth = std::ceil(GetEffectiveFont().getStringWidthFloat(juce::String::fromUTF8(entry.mValue.c_str())));
    // The body is the text plus 0.7 of the height as padding, at least twice the height, and the
    // arrow's third comes on top. At height 30, text 50 wide gives 71 + 10 = 81, while text 20
    // wide falls back to 60 + 10 = 70.
    const float width = std::max(0.7f * h + static_cast<float>(static_cast<int>(textWidth)), 2.0f * h) + h / 3.0f;
    setBounds(getX(), getY(), static_cast<int>(width), height);
    // Cleared only until the target's first automatic placement: later texts keep the side, so the
    // bubble does not jump across as its width changes.
    if (mResetFlip)
        mFlipped = false;
    // Needs the new width from setBounds, both for the edge test and for the left-hand position.
    PlaceNextToTarget();
    // The corner is stored relative to the drawing width, as the drawing reads it back.
    const float radius = 0.15f * h;
    const float scale = static_cast<float>(GetDrawingWidth()) * mRelW;
    mCornerSize = GetDrawingWidth() > 0 && mRelW > 0.0f && scale > 0.0f ? radius / scale : radius;
    mText = entry.mValue;
    SetDisplayedText(entry.mValue);
    repaint();
}

juce::Rectangle<int> TooltipComponent::UserAreaAt(juce::Point<int> inPoint) const
{
    if (mUserAreaAt)
        return mUserAreaAt(inPoint);
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = displays.getDisplayForPoint(inPoint);
    if (!display)
        display = displays.getPrimaryDisplay();
    if (display)
        return display->userArea;
    // Halved so that the edge lies beyond real screen coordinates yet leaves room for integer
    // arithmetic.
    return {kUnset / 2, kUnset / 2};
}

void TooltipComponent::PlaceNextToTarget()
{
    // Both coordinates must be unset for automatic placement; 0, 0 is a real offset.
    if (mPopupPosition.x == kUnset && mPopupPosition.y == kUnset)
    {
        int x0 = mTargetBounds.getRight() + 5;
        const juce::Rectangle<int> area = UserAreaAt({x0, mTargetBounds.getY() + mTargetBounds.getHeight() / 2});
        // With the area ending at 1920, a target ending at 1900 and a width of 81, the bubble
        // would reach 1905 + 81 = 1986, so it flips. Ending exactly on the edge does not flip it.
        mFlipped = mFlipped || area.getRight() < x0 + getWidth();
        int x = x0;
        if (mFlipped)
        {
            x0 = mTargetBounds.getX() - 5;
            x = x0 - getWidth();
        }
        const int y = mTargetBounds.getHeight() / 2 + mTargetBounds.getY() - getHeight() / 2;
        setTopLeftPosition(x, y);
        mResetFlip = false;
        return;
    }
    const float scale = GetScale();
    setTopLeftPosition(mTargetBounds.getX() + static_cast<int>(static_cast<float>(mPopupPosition.x) * scale),
                       mTargetBounds.getY() + static_cast<int>(static_cast<float>(mPopupPosition.y) * scale));
}

void TooltipComponent::PaintBackground(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float a = mArrowLength;
    const float i = mArrowHeightInset;
    const float h = mLineHeight;
    const juce::Rectangle<float> box(mFlipped ? 0.0f : a, 0.0f, w - a, static_cast<float>(getHeight()));
    juce::Path path;
    // The arrow's base lies on the box's edge and its tip at half height: at height 30 the base
    // spans 10 to 20 and the tip is at 15.
    if (mFlipped)
        path.addTriangle(w, h / 2.0f, w - a, h - i, w - a, i);
    else
        path.addTriangle(0.0f, h / 2.0f, a, i, a, h - i);
    if (!box.isEmpty())
        path.addRoundedRectangle(box, GetCornerPixels());
    if (!g.getClipBounds().isEmpty() && !path.isEmpty())
    {
        g.setColour(mBgColour);
        g.fillPath(path);
    }
    if (box.isEmpty() || mText.empty())
        return;
    const juce::Font font = GetEffectiveFont();
    if (font.getHeight() <= 0.0f)
        return;
    g.setColour(mTextColour);
    g.setFont(font);
    // Centred in the box rather than the whole component, so the arrow does not push the text off
    // centre; text that does not fit ends in an ellipsis.
    g.drawText(juce::String::fromUTF8(mText.c_str()), box, juce::Justification::centred, true);
}

} // namespace Norvane::JuceNorvaneLib
