/*
 * Keeps a text line and a speech bubble in step with the component that holds the manager.
 * Attaching to the parent stores it in mParent and adds the line there as a sibling of the
 * manager; until that has happened the show methods do nothing. Each new text goes through
 * SetNotificationText, which refits font and bounds from mFontToWidthRatio and the parent's
 * current width. The bubble uses the same ratio but gets a desktop window of its own, made on
 * demand by ShowPopup and taken down by HideMessages. The hold timer blocks both ShowNotification
 * and HideMessages while it runs.
 */
#include "widgets/MessageManager.h"

#include "CException.h"
#include "NFont.h"
#include "Params/InstrumentIds.h"

namespace Norvane::JuceNorvaneLib {

MessageManager::MessageManager(const std::string& inName)
    : SmartComponent(inName)
    , mNotif(inName + "_Notif")
    , mPopup(inName + "_Popup")
{
    // The manager lets clicks through to whatever lies beneath it, while its child components can
    // still take them.
    setInterceptsMouseClicks(false, true);
}

MessageManager::~MessageManager()
{
    // The slots registered by CreateSlotOnDemand capture this, so their connections go before
    // anything else is taken apart.
    ExpireSlotConnections();
    stopTimer(kDescriptionTimer);
    stopTimer(kHoldTimer);
    if (mPopup.isOnDesktop())
        mPopup.removeFromDesktop();
}

float MessageManager::ParentWidth() const
{
    return mParent ? static_cast<float>(mParent->getWidth()) : 0.0f;
}

void MessageManager::parentHierarchyChanged()
{
    Guard("parentHierarchyChanged", [this] {
        auto* parent = dynamic_cast<DeclarativeUI::SmartComponent*>(getParentComponent());
        // A parent that is missing or is no smart component leaves the earlier attachment in
        // place, and a repeated call for the same parent does nothing.
        if (!parent || parent == mParent.getComponent())
            return;
        const float oldWidth = ParentWidth();
        // The ratio changes inversely to the width: a 20 high font at width 1000 has ratio 0.02,
        // and moving to a parent 500 wide gives 1000 * 0.02 / 500 = 0.04, which is still 20 high.
        // The old width must be read before mParent is replaced.
        const float newWidth = static_cast<float>(parent->getWidth());
        // The line keeps its font height; a parent without a width yet leaves the ratio as it is.
        if (mParent && oldWidth > 0.0f && newWidth > 0.0f)
            mFontToWidthRatio = oldWidth * mFontToWidthRatio / newWidth;
        mParent = parent;
        // addChildComponent does not make the line visible, so it stays hidden until a
        // notification is shown; -1 puts it in front of its siblings.
        parent->addChildComponent(mNotif, -1);
    });
}

void MessageManager::UpdateAfterChildrenLoading()
{
    // Attaches now if that has not happened yet, so the check below judges the parent as it is at
    // this moment.
    parentHierarchyChanged();
    if (!mParent)
        NTHROW("The parent component of toplevel " + GetName() + " should be a smartcomponent");
    mNotif.setAlwaysOnTop(false);
    mNotif.setInterceptsMouseClicks(false, false);
    mNotif.mBgColour = mBgColour;
    mNotif.SetTextColour(mTextColour);
    mNotif.mJustification = mJustification;

    mPopup.setInterceptsMouseClicks(false, false);
    mPopup.mBgColour = mPopupBgColour;
    mPopup.SetTextColour(mPopupTextColour);
    mPopup.mJustification = mJustification;
    mPopup.mDefaultEntryColour = mPopupTextColour;

    if (WrapperLib::InstrumentIds::GetCurrentInstrumentIndex() == 1)
    {
        juce::Font font = NFont::GetInstance()->GetFont("RobotoCondensed-Regular.ttf");
        const float factor = font.getTypefacePtr() ? font.getTypefacePtr()->getHeightToPointsFactor() : 1.0f;
        // JUCE multiplies a font height by this factor to get points, so dividing gives a 36 point
        // font: a factor of 0.75 yields a height of 48. Without a typeface or a positive factor
        // the height is 36.
        font.setHeight(36.0f / (factor > 0.0f ? factor : 1.0f));
        SetFont(font);
    }
    const juce::Font font = GetEffectiveFont();
    mNotif.SetFont(font);
    mPopup.SetFont(font);
    const float width = ParentWidth();
    // A ratio of 0 means not known yet; ApplyNotificationFont fills it in at the first positive
    // width.
    mFontToWidthRatio = width > 0.0f ? font.getHeight() / width : 0.0f;
    mPopup.SetRenderState(GetRenderState());
}

void MessageManager::ApplyNotificationFont()
{
    juce::Font font = GetEffectiveFont();
    const float ownHeight = font.getHeight();
    const float width = ParentWidth();
    // A parent that had no width when the GUI was loaded gives the ratio at its first width.
    if (mFontToWidthRatio <= 0.0f && width > 0.0f && ownHeight > 0.0f)
        mFontToWidthRatio = ownHeight / width;
    const float height = width * mFontToWidthRatio;
    juce::Rectangle<int> bounds = getBounds();
    // With no usable height, the line takes the manager's bounds and font unscaled. Otherwise
    // position and size grow with the font: own height 20, width 1500 and ratio 0.02 give height
    // 30 and scale 1.5, so an x of 10 becomes 15. The casts drop fractions.
    if (height > 0.0f && ownHeight > 0.0f)
    {
        const float scale = height / ownHeight;
        font.setHeight(height);
        bounds = {static_cast<int>(static_cast<float>(bounds.getX()) * scale),
                  static_cast<int>(static_cast<float>(bounds.getY()) * scale),
                  static_cast<int>(static_cast<float>(bounds.getWidth()) * scale),
                  static_cast<int>(static_cast<float>(bounds.getHeight()) * scale)};
    }
    mNotif.setBounds(bounds);
    mNotif.SetFont(font);
}

void MessageManager::SetNotificationText(const std::string& inText)
{
    if (inText == mNotif.GetText())
        return;
    mNotif.SetDisplayedText(inText);
    ApplyNotificationFont();
    mNotif.repaint();
}

void MessageManager::ShowNotification(const std::string& inText)
{
    if (!IsAttached() || isTimerRunning(kHoldTimer))
        return;
    SetNotificationText(inText);
    mNotif.setVisible(true);
}

void MessageManager::ShowNotificationAlways(const std::string& inText)
{
    if (!IsAttached())
        return;
    SetNotificationText(inText);
    // SetNotificationText returns early when the text is unchanged, so the fit is repeated here to
    // follow a parent that was resized in the meantime.
    ApplyNotificationFont();
    mNotif.setVisible(true);
}

void MessageManager::ShowPopup(const std::vector<ParamTooltipEntry>& inEntries)
{
    // Either pop-up flag is enough, but the hovered control must also have allowed the bubble.
    if (!IsAttached() || !(mPopupActive || mTextPopupActive) || !mPopupAllowed || inEntries.empty())
        return;
    // The window is prepared only when the bubble's marker timer is idle and no window exists;
    // otherwise just the entries are replaced.
    if (!mPopup.isTimerRunning() && !mPopup.isOnDesktop())
    {
        const float height = ParentWidth() * mFontToWidthRatio;
        if (height > 0.0f)
        {
            juce::Font font = mPopup.GetFont();
            font.setHeight(height);
            mPopup.SetFont(font);
        }
        // The bubble is one and a half font heights tall, so a height of 20 gives 30.
        mPopup.setBounds(mPopup.getX(), mPopup.getY(), mPopup.getWidth(), static_cast<int>(1.5f * height));
        // Headless (no display) the bubble is laid out without a window.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            mPopup.addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        mPopup.setVisible(true);
        mPopup.setAlwaysOnTop(true);
    }
    mPopup.ShowEntries(inEntries);
}

void MessageManager::TargetPopup(DeclarativeUI::SmartComponent* inComponent)
{
    mPopup.SetTarget(inComponent->getScreenBounds(), {inComponent->mPopupPosition[0], inComponent->mPopupPosition[1]});
    mPopup.PlaceNextToTarget();
    mPopup.startTimer(TooltipComponent::kEnterMarkerMs);
}

void MessageManager::StopPopupMarker()
{
    if (mPopup.isTimerRunning())
        mPopup.stopTimer();
}

void MessageManager::HideMessages()
{
    if (isTimerRunning(kHoldTimer))
        return;
    mNotif.setVisible(false);
    // Emptying the text also makes the same words count as new next time, so SetNotificationText
    // does not skip them.
    mNotif.SetDisplayedText(std::string());
    mPopup.stopTimer();
    mPopup.setVisible(false);
    if (mPopup.isOnDesktop())
        mPopup.removeFromDesktop();
}

bool MessageManager::CreateSlotOnDemand(const std::string& inName)
{
    using TextSlot = std::function<void(const std::string&)>;
    // Registers the slot the first time its name is asked for and returns true; unknown names go
    // to the base class. The notification slot calls the virtual ShowNotification, so a derived
    // manager's version handles the text.
    if (inName == "show-msg-window")
        Slots::RegisterSlot(inName, TextSlot([](const std::string&) {}));
    else if (inName == "show-msg-notif")
        Slots::RegisterSlot(inName, TextSlot([this](const std::string& inText) { ShowNotification(inText); }));
    else if (inName == "ShowDescription")
        Slots::RegisterSlot(inName, std::function<void(int)>([this](int inMode) { mShowDescription = inMode; }));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

void MessageManager::timerCallback(int inTimerId)
{
    Guard("timerCallback", [this, inTimerId] {
        if (inTimerId != kHoldTimer)
            return;
        // A MultiTimer repeats until stopped, so it is stopped on its first tick to end the hold
        // once.
        stopTimer(kHoldTimer);
        mNotif.setVisible(false);
        mNotif.SetDisplayedText(std::string());
    });
}

} // namespace Norvane::JuceNorvaneLib
