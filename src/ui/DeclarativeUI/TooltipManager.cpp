/*
 * Draws and fades the tooltip bubble, and composes what the text and parameter managers put on
 * their display. Mouse events and 50 ms ticks reach a manager, which looks up the hovered
 * component and finds out by dynamic_cast whether its display is a tooltip panel or a bubble. The
 * bubble has one timer with two jobs, told apart by mFading: waiting for the hide deadline, then
 * stepping the fade. With a panel that describes parameters, the parameter manager hands over the
 * hovered widget on mouse events instead of starting ticks.
 */
#include "DeclarativeUI/TooltipManager.h"

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"

namespace Norvane::JuceNorvaneLib {

namespace {

// What a JUCE callback of the bubble throws is logged there and goes no further.
void GuardBubble(const juce::Component& inBubble, const char* inCallback, const std::function<void()>& inWork)
{
    try
    {
        inWork();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Exception in ", inCallback, " of component ", inBubble.getName().toStdString(), ": ",
             e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Exception in ", inCallback, " of component ", inBubble.getName().toStdString(),
             ": unknown exception");
    }
}

} // namespace

Tooltip::Tooltip(const std::string& inName)
{
    setName(juce::String::fromUTF8(inName.c_str()));
    setAlwaysOnTop(true);
    // A click on the bubble keeps it (JUCE's bubble lets clicks through).
    setInterceptsMouseClicks(true, false);
}

Tooltip::~Tooltip()
{
    stopTimer();
}

void Tooltip::ShowTip(juce::Component* inTarget, const std::string& inText)
{
    // A fade under way is dropped together with its 15 ms timer. A plain check timer may keep
    // running: with the deadline at 0 its ticks do nothing.
    if (mFading)
    {
        mFading = false;
        stopTimer();
    }
    mHideDeadline = 0;
    mShownText = inText;
    juce::AttributedString text;
    text.append(juce::String::fromUTF8(inText.c_str()), juce::Font(kFontHeight, juce::Font::plain),
                findColour(juce::TooltipWindow::textColourId));
    text.setJustification(juce::Justification::centred);
    // The layout must be ready before setPosition below, because JUCE asks getContentSize for the
    // bubble's size there, and that reads mLayout.
    mLayout.createLayout(text, kMaxTextWidth);
    // The bubble lives in the editor that holds the target: JUCE then places it within the editor's
    // bounds, and its rounded corners show the editor beneath (a window of its own has no alpha to
    // draw them with and would stick out of the editor).
    juce::Component* editor = inTarget ? inTarget->getTopLevelComponent() : nullptr;
    // A target without a parent is its own top-level component, so there is no editor around it to
    // hold the bubble.
    if (editor == this || editor == inTarget)
        editor = nullptr;
    if (editor && getParentComponent() != editor)
    {
        if (isOnDesktop())
            removeFromDesktop();
        editor->addChildComponent(this);
    }
    // JUCE places the bubble within its parent, or within the display of its window; headless, with
    // no display, there is nowhere to place it.
    const bool placeable = getParentComponent() != nullptr ||
                           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    if (inTarget && placeable)
        setPosition(inTarget);
    // JUCE centres the bubble on the control even where that sticks out of the editor's side.
    if (juce::Component* parent = getParentComponent())
        setBounds(getBounds().constrainedWithin(parent->getLocalBounds()));
    toFront(false);
    if (!getParentComponent() && !isOnDesktop() && placeable)
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses |
                     juce::ComponentPeer::windowIsSemiTransparent);
    setVisible(true);
    // A fade cut short above leaves the bubble partly transparent, so full opacity is restored
    // here.
    setAlpha(1.0f);
    repaint();
}

void Tooltip::getContentSize(int& outWidth, int& outHeight)
{
    // The cast drops the fraction before the padding of both sides is added: a text 100.6 pixels
    // wide gives 100 + 16 = 116.
    outWidth = static_cast<int>(mLayout.getWidth()) + 2 * kPadding;
    outHeight = static_cast<int>(mLayout.getHeight()) + 2 * kPadding;
}

void Tooltip::paintContent(juce::Graphics& g, int inWidth, int inHeight)
{
    g.setColour(findColour(juce::TooltipWindow::textColourId));
    mLayout.draw(g, juce::Rectangle<int>(0, 0, inWidth, inHeight).toFloat());
}

void Tooltip::mouseDown(const juce::MouseEvent& inEvent)
{
    GuardBubble(*this, "mouseDown", [&] {
        // A click keeps the bubble: the pending hide (or the fade under way) is cancelled.
        mHideDeadline = 0;
        // The fade timer has to stop here, since StartCheckTimer leaves a running timer alone and
        // the 15 ms period would stay.
        if (mFading)
        {
            mFading = false;
            stopTimer();
            setAlpha(1.0f);
        }
        StartCheckTimer();
    });
    juce::BubbleComponent::mouseDown(inEvent);
}

void Tooltip::timerCallback()
{
    GuardBubble(*this, "timerCallback", [this] { Check(); });
}

void Tooltip::StartCheckTimer()
{
    // Calling startTimer on a running timer would restart its 77 ms wait, or slow down a fade in
    // progress, so a running one is left as it is.
    if (!isTimerRunning())
        startTimer(kCheckPeriodMs);
}

void Tooltip::Check()
{
    const uint32_t now = Now();
    if (mFading)
    {
        // Unsigned subtraction stays right when the millisecond counter wraps: a start of
        // 4294967290 and a now of 20 give 26.
        const uint32_t elapsed = now - mFadeStart;
        if (elapsed >= kFadeMs)
        {
            mFading = false;
            stopTimer();
            setVisible(false);
            // The alpha goes back to full once the bubble is hidden, ready for the next show.
            setAlpha(1.0f);
            return;
        }
        // Opacity falls linearly with elapsed time, not per tick, so late ticks do not lengthen
        // the fade: 60 ms into the 150 gives 0.6.
        setAlpha(1.0f - static_cast<float>(elapsed) / static_cast<float>(kFadeMs));
        return;
    }
    // The signed difference keeps the comparison right across a counter wrap: a now of 4294967290
    // and a deadline of 10 give -16, so the bubble still waits. A difference of 0 starts the fade.
    if (mHideDeadline == 0 || static_cast<int32_t>(now - mHideDeadline) < 0)
        return;
    mHideDeadline = 0;
    mFading = true;
    mFadeStart = now;
    // Restarting the timer replaces the 77 ms period, which would give the 150 ms fade barely two
    // steps.
    startTimer(15);
}

namespace {

ITooltipDisplay* PanelOf(juce::Component* inDisplay)
{
    // A null display gives null here too, so callers need just one test.
    return dynamic_cast<ITooltipDisplay*>(inDisplay);
}

// The panel when it has the engine describe the hovered parameter, else null.
ITooltipDisplay* DescribingPanelOf(juce::Component* inDisplay)
{
    ITooltipDisplay* panel = PanelOf(inDisplay);
    return panel && panel->DescribesHoveredParameter() ? panel : nullptr;
}

} // namespace

void TextTooltipManager::ShowTooltip(DeclarativeUI::SmartComponent* inComponent)
{
    if (!mEnabled || !inComponent)
        return;
    if (ITooltipDisplay* panel = PanelOf(mDisplay))
    {
        panel->ShowNotification(inComponent->mTooltip);
        // ShowPopup takes a list of entries, so the single text is wrapped in a list of one.
        if (panel->IsTextPopupActive())
            panel->ShowPopup({ParamTooltipEntry{-1, std::string(), inComponent->mTooltip,
                                                panel->GetPopupTextColour().getARGB(), false}});
    }
    else if (auto* bubble = dynamic_cast<Tooltip*>(mDisplay))
        bubble->ShowTip(inComponent, inComponent->mTooltip);
}

void TextTooltipManager::onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent,
                                                    const juce::MouseEvent& inEvent)
{
    ITooltipDisplay* panel = PanelOf(mDisplay);
    if (panel && panel->IsTextPopupActive() && inComponent)
    {
        // Permission and target are set before the base class call, because that call ticks at
        // once and may already show the popup. An unregistered component withdraws the permission
        // and leaves the target as it was.
        const bool allowed = IsRegistered(inComponent);
        panel->SetPopupAllowed(allowed);
        if (allowed)
            panel->TargetPopup(inComponent);
    }
    TooltipManager::onSmartComponentMouseEnter(inComponent, inEvent);
}

void ParamTooltipManager::RequestDescription(DeclarativeUI::SmartComponent* inComponent)
{
    ITooltipDisplay* bound = DescribingPanelOf(mDisplay);
    const auto found = mRegistered.find(inComponent);
    if (!bound || found == mRegistered.end())
        return;
    // mCurrent records whose description was requested, which the exit handler checks later. A
    // widget with its tooltip disabled changes neither mCurrent nor the request.
    if (found->second->mTooltipEnabled)
    {
        mCurrent = inComponent;
        bound->RequestDescription(found->second);
    }
}

void ParamTooltipManager::onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent,
                                                     const juce::MouseEvent& inEvent)
{
    ITooltipDisplay* panel = PanelOf(mDisplay);
    if (panel && panel->IsPopupActive() && inComponent)
    {
        const auto found = mRegistered.find(inComponent);
        // Being registered is not enough for the popup: the widget's own mTooltipPopup flag must
        // be set too.
        const bool allowed = found != mRegistered.end() && found->second->mTooltipPopup;
        panel->SetPopupAllowed(allowed);
        if (allowed)
            panel->TargetPopup(inComponent);
    }
    if (DescribingPanelOf(mDisplay))
        RequestDescription(inComponent);
    else
        TooltipManager::onSmartComponentMouseEnter(inComponent, inEvent);
}

void ParamTooltipManager::onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent,
                                                    const juce::MouseEvent& inEvent)
{
    ITooltipDisplay* bound = DescribingPanelOf(mDisplay);
    if (!bound)
    {
        TooltipManager::onSmartComponentMouseExit(inComponent, inEvent);
        return;
    }
    const auto found = mRegistered.find(inComponent);
    // An exit from a component that is no longer current is ignored. If entering B is reported
    // before leaving A, mCurrent is already B and its description stays.
    if (inComponent == mCurrent && found != mRegistered.end() && found->second->mTooltipEnabled)
    {
        mCurrent = nullptr;
        bound->RequestDescription(nullptr);
    }
}

void ParamTooltipManager::onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent,
                                                    const juce::MouseEvent& inEvent)
{
    if (ITooltipDisplay* panel = PanelOf(mDisplay))
        panel->StopPopupMarker();
    // With a describing panel a drag counts as a move and repeats the request; otherwise the base
    // class starts the ticks if they are not running.
    if (DescribingPanelOf(mDisplay))
        onSmartComponentMouseMove(inComponent, inEvent);
    else
        TooltipManager::onSmartComponentMouseDrag(inComponent, inEvent);
}

void ParamTooltipManager::onSmartComponentMouseMove(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (DescribingPanelOf(mDisplay))
        RequestDescription(inComponent);
}

namespace {

std::string JoinTexts(const std::vector<ParamTooltipEntry>& inEntries)
{
    std::string joined;
    // Entries whose values are all empty give an empty string, which ShowTooltip takes as having
    // no description to add.
    for (const ParamTooltipEntry& entry : inEntries)
        joined += (joined.empty() ? "" : ", ") + entry.mValue;
    return joined;
}

} // namespace

void ParamTooltipManager::ShowTooltip(DeclarativeUI::IViewControlled* inWidget)
{
    ITooltipDisplay* panel = PanelOf(mDisplay);
    if (!mEnabled || !panel || !inWidget || !inWidget->mTooltipEnabled)
        return;
    // Mode 1 fills the line from the descriptions, mode 0 from names and values, and mode 2 from
    // both. For a name "Cutoff", value "440 Hz" and description "Filter", mode 0 gives "Cutoff:
    // 440 Hz", or just "Cutoff" while the popup is active; mode 2 gives "Cutoff: 440 Hz [Filter]",
    // or "Filter" alone on a describing panel.
    const int mode = panel->GetDescriptionMode();
    const bool popup = panel->IsPopupActive();
    if (mode == 1)
        inWidget->FillDescriptionTooltip(mNotificationEntries);
    else
        inWidget->FillTooltip(mNotificationEntries);
    std::string text;
    for (const ParamTooltipEntry& entry : mNotificationEntries)
    {
        if (!text.empty())
            text += ", ";
        text += entry.mName;
        if (!entry.mValue.empty() && !(popup && mode == 0))
            text += ": " + entry.mValue;
    }
    if (mode == 2)
    {
        // The entry list is used a second time here, so this has to follow the loop that reads the
        // names and values from it.
        inWidget->FillDescriptionTooltip(mNotificationEntries);
        const std::string descriptions = JoinTexts(mNotificationEntries);
        if (!descriptions.empty())
            text = panel->DescribesHoveredParameter() ? descriptions : text + " [" + descriptions + "]";
    }
    panel->ShowNotification(text);
    if (popup && inWidget->mTooltipPopup)
    {
        inWidget->FillTooltip(mPopupEntries);
        panel->ShowPopup(mPopupEntries);
    }
}

void RegisterParamTooltip(DeclarativeUI::SmartComponent* inComponent, DeclarativeUI::IViewControlled* inWidget,
                          ParamTooltipManager* inManager, const DeclarativeUI::ParametersAttributes& inAttributes)
{
    if (!inManager || !inAttributes.mTooltip || !inComponent || !inWidget)
        return;
    // A value of 2 keeps the flag the widget already has; 1 turns the popup on and other values
    // turn it off.
    if (inAttributes.mTooltipPopup != 2)
        inWidget->mTooltipPopup = inAttributes.mTooltipPopup == 1;
    inManager->Register(inComponent, inWidget);
}

} // namespace Norvane::JuceNorvaneLib
