/*
 * Shows the tooltip of the hovered component or widget, either in a floating bubble or in a
 * message panel. The managers turn a component's text or a widget's parameter entries into a
 * message and hand it to whichever display they were given. The bubble fades out through Check()
 * once its deadline has passed, while the panel also marks the target with a highlight that its
 * parent repaints. Both displays run on timers and compare wrapping 32-bit times by their
 * difference.
 */
#include "DeclarativeUI/TooltipManager.h"

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"

namespace Norvane::JuceNorvaneLib {

Tooltip::Tooltip(const std::string& inName)
    : SmartComponent(inName)
{
    // The mouse goes through the bubble to the components beneath it.
    setInterceptsMouseClicks(false, false);
}

Tooltip::~Tooltip()
{
    stopTimer();
}

void Tooltip::ShowFor(juce::Component* inTarget, const std::string& inText)
{
    // A fade still running is dropped, or the next Check() would go on dimming the new text. The
    // timer is stopped as well because StartCheckTimer() leaves a running timer alone, which would
    // keep the short fade period.
    if (mFading)
    {
        mFading = false;
        stopTimer();
    }
    // Zero means no deadline: Check() leaves the bubble up until one is set.
    mHideDeadline = 0;
    mShownText = inText;
    SetDisplayedText(inText);
    if (inTarget)
    {
        // Bounds are relative to the parent, or to the screen when the bubble has no parent.
        const juce::Rectangle<int> area = getParentComponent()
                                              ? getParentComponent()->getLocalArea(inTarget, inTarget->getLocalBounds())
                                              : inTarget->getScreenBounds();
        // The text width plus 8, but at least 20: a 50-pixel text gives 58, a 5-pixel one gives
        // 20.
        const int width = juce::jmax(20, static_cast<int>(GetFont().getStringWidthFloat(inText)) + 8);
        setBounds(area.getX(), area.getBottom() + 2, width, static_cast<int>(GetFont().getHeight()) + 6);
    }
    setAlpha(1.0f);
    setVisible(true);
    repaint();
}

void Tooltip::StartCheckTimer()
{
    if (!isTimerRunning())
        startTimer(kCheckPeriodMs);
}

void Tooltip::Check()
{
    const uint32_t now = Now();
    if (mFading)
    {
        // Unsigned subtraction stays right when the clock wraps during the fade.
        const uint32_t elapsed = now - mFadeStart;
        if (elapsed >= kFadeMs)
        {
            mFading = false;
            stopTimer();
            setVisible(false);
            setAlpha(1.0f);
            return;
        }
        // Opacity falls in a straight line: halfway through kFadeMs it is 0.5.
        setAlpha(1.0f - static_cast<float>(elapsed) / static_cast<float>(kFadeMs));
        return;
    }
    // The signed difference survives the clock's wrap: now 5 and deadline 0xFFFFFFFB give 10, so
    // the deadline has passed.
    if (mHideDeadline == 0 || static_cast<int32_t>(now - mHideDeadline) < 0)
        return;
    mHideDeadline = 0;
    mFading = true;
    mFadeStart = now;
    // Replaces the slower check period with short steps for the fade.
    startTimer(15);
}

MessageManager::~MessageManager()
{
    stopTimer();
}

void MessageManager::PlaceHighlight(juce::Component* inTarget)
{
    if (!inTarget)
        return;
    mHighlight = getParentComponent() ? getParentComponent()->getLocalArea(inTarget, inTarget->getLocalBounds())
                                      : inTarget->getScreenBounds();
    mHighlightEnd = Now() + kHighlightMs;
    startTimer(static_cast<int>(kHighlightMs));
    if (auto* parent = getParentComponent())
        parent->repaint(mHighlight);
}

void MessageManager::CheckHighlight()
{
    // Signed, so an end already passed gives a negative number and not a huge wait.
    const auto remaining = static_cast<int32_t>(mHighlightEnd - Now());
    if (remaining > 0)
    {
        // Woken early (a restart raced the timer): wait for the rest.
        startTimer(remaining);
        return;
    }
    stopTimer();
    // The rectangle is kept for the repaint but cleared first, so that the parent paints that area
    // without the highlight.
    const juce::Rectangle<int> old = mHighlight;
    mHighlight = {};
    if (auto* parent = getParentComponent())
        parent->repaint(old);
}

void MessageManager::SetMessage(const std::string& inText)
{
    mMessage = inText;
    SetDisplayedText(inText);
    repaint();
}

void MessageManager::HideTooltip()
{
    mMessage.clear();
    mEntries.clear();
    SetDisplayedText(std::string());
    repaint();
}

void TextTooltipManager::ShowTooltip(DeclarativeUI::SmartComponent* inComponent)
{
    if (!mEnabled || !inComponent)
        return;
    if (auto* panel = dynamic_cast<MessageManager*>(mDisplay))
    {
        panel->SetMessage(inComponent->mTooltip);
        if (panel->mShowEntries)
            panel->SetEntries({ParamTooltipEntry{-1, std::string(), inComponent->mTooltip, panel->mEntryColour, false}});
    }
    else if (auto* bubble = dynamic_cast<Tooltip*>(mDisplay))
        bubble->ShowFor(inComponent, inComponent->mTooltip);
}

void TextTooltipManager::onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent,
                                                    const juce::MouseEvent& inEvent)
{
    if (auto* panel = dynamic_cast<MessageManager*>(mDisplay); panel && inComponent)
        panel->PlaceHighlight(inComponent);
    TooltipManager::onSmartComponentMouseEnter(inComponent, inEvent);
}

void ParamTooltipManager::ShowTooltip(DeclarativeUI::IViewControlled* inWidget)
{
    auto* panel = dynamic_cast<MessageManager*>(mDisplay);
    if (!mEnabled || !panel || !inWidget || !inWidget->mTooltipEnabled)
        return;
    std::vector<ParamTooltipEntry> entries;
    // Mode 1 shows descriptions alone, mode 2 the values followed by the descriptions, and other
    // modes the values alone.
    if (panel->mTooltipMode == 1)
        inWidget->FillDescriptionTooltip(entries);
    else
        inWidget->FillTooltip(entries);
    if (panel->mTooltipMode == 2)
    {
        std::vector<ParamTooltipEntry> descriptions;
        inWidget->FillDescriptionTooltip(descriptions);
        entries.insert(entries.end(), descriptions.begin(), descriptions.end());
    }
    std::string text;
    // Values are joined with commas: "A" and "B" give "A, B".
    for (const ParamTooltipEntry& entry : entries)
        text += (text.empty() ? "" : ", ") + entry.mValue;
    panel->SetMessage(text);
    if (panel->mShowEntries)
        panel->SetEntries(std::move(entries));
}

void RegisterParamTooltip(DeclarativeUI::SmartComponent* inComponent, DeclarativeUI::IViewControlled* inWidget,
                          ParamTooltipManager* inManager, const DeclarativeUI::ParametersAttributes& inAttributes)
{
    if (!inManager || !inAttributes.mTooltip || !inComponent || !inWidget)
        return;
    // 2 leaves the widget's own popup setting as it is; 1 turns the popup on and other values turn
    // it off.
    if (inAttributes.mTooltipPopup != 2)
        inWidget->mTooltipPopup = inAttributes.mTooltipPopup == 1;
    inManager->Register(inComponent, inWidget);
}

} // namespace Norvane::JuceNorvaneLib
