/*
 * Runs one flash at a time over a set of registered components, driven by timer ticks. Building
 * from XML turns times in milliseconds into tick counts and registers each listed component with
 * its colour kind and flash colour. Starting a flash first puts back what an earlier one changed,
 * then records the present colour of the components it flashes, and each tick moves the step that
 * all entries share and repaints from that recorded colour. The listener link to the components
 * drops an entry when its component is deleted.
 */
#include "GUIActions/wiring/ComponentFlasher.h"

#include "CException.h"
#include "NColour.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// The fraction is cut off towards zero, so 2.9 gives 2 and -2.9 gives -2; an absent attribute
// gives inDefault without evaluating anything.
int32_t TruncatedExpression(const XmlNode* inElement, const char* inName, int32_t inDefault,
                            const DUI::UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = inElement->first_attribute(inName);
    if (!attribute)
        return inDefault;
    const double value = DUI::UIBuilderUtils::EvaluateExpression(
        std::string(attribute->value(), attribute->value_size()), inContext);
    // Written as a negated comparison so that NaN fails it too; converting NaN or a value beyond
    // int32_t would be undefined.
    if (!(std::fabs(value) < 2147483648.0))
        NTHROW(std::string("component-flasher : invalid ") + inName);
    return static_cast<int32_t>(std::trunc(value));
}

std::string Resolved(const XmlNode* inNode, const char* inName, const DUI::UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = inNode->first_attribute(inName);
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName);
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

} // namespace

ComponentFlasherAttributes ComponentFlasher::MakeAttributes(int32_t inRefreshRate, int32_t inFadeInMs,
                                                            int32_t inFadeOutMs, uint32_t inFlashColour)
{
    // The timer's interval is 1000 / rate: no rate leaves no interval.
    if (inRefreshRate < 1)
        NTHROW("[ComponentFlasher] refresh-rate must be at least 1, not " + std::to_string(inRefreshRate));
    ComponentFlasherAttributes settings;
    settings.mRefreshRate = inRefreshRate;
    // The product is formed in 64 bits because rate times milliseconds can exceed int32_t. At 20
    // ticks per second, 250 ms gives 5 steps, while 40 ms gives 800 / 1000 = 0, meaning no
    // fade-in.
    const int64_t fadeIn = static_cast<int64_t>(inRefreshRate) * std::max(inFadeInMs, 0) / 1000;
    const int64_t fadeOut = static_cast<int64_t>(inRefreshRate) * std::max(inFadeOutMs, 0) / 1000;
    settings.mFadeInSteps = static_cast<int32_t>(std::min<int64_t>(fadeIn, 1 << 30));
    // At least one fade-out step, since the step count is the divisor of the blend.
    settings.mFadeOutSteps = static_cast<int32_t>(std::clamp<int64_t>(fadeOut, 1, 1 << 30));
    // The colour's alpha becomes the strength of the blend and the colour itself is made opaque:
    // 0x80FF0000 gives about 0.5 and 0xFFFF0000.
    settings.mAlpha = static_cast<float>(inFlashColour >> 24) / 255.0f;
    settings.mFlashColour = inFlashColour | 0xFF000000u;
    return settings;
}

ComponentFlasher* ComponentFlasher::Create(XmlNode* inElement, const std::string& inTitle,
                                           DUI::UIBuilderContext& ioContext)
{
    uint32_t colour = 0xFFFFFFFFu;
    if (const XmlAttribute* attribute = inElement->first_attribute("flash-color"))
        colour = NColour::GetColourFromAttribute(attribute, ioContext).getARGB();
    // Held by a unique_ptr until the end, so that a throw for a bad child destroys the flasher,
    // which also unregisters it from the components added so far. The caller then owns the
    // returned pointer.
    auto flasher = std::make_unique<ComponentFlasher>(
        inTitle, MakeAttributes(TruncatedExpression(inElement, "refresh-rate", 20, ioContext),
                                TruncatedExpression(inElement, "fade-in", 0, ioContext),
                                TruncatedExpression(inElement, "fade-out", 1000, ioContext), colour));
    for (XmlNode* child = inElement->first_node("smartcomponent"); child; child = child->next_sibling("smartcomponent"))
    {
        const std::string title = Resolved(child, "title", ioContext);
        const std::string type = Resolved(child, "flash-type", ioContext);
        // The component must already be known to the context when this element is built.
        DUI::SmartComponent* component = ioContext.FindComponent(title);
        if (!component)
            NTHROW("[ComponentFlasher] Unknown component " + title);
        int32_t flashType = kBackground;
        if (type == "bg-color")
            flashType = kBackground;
        else if (type == "fg-color")
            flashType = kForeground;
        else if (type == "text-color")
            flashType = kText;
        else
            NTHROW(std::string("Unknown ") + "flash-type" + " in " + "component-flasher" + " " + inTitle + ": " + type);
        uint32_t own = kNoColour;
        if (const XmlAttribute* attribute = child->first_attribute("flash-color"))
            own = NColour::GetColourFromAttribute(attribute, ioContext).getARGB();
        flasher->AddFlashedComponent(component, flashType, own);
    }
    return flasher.release();
}

ComponentFlasher::ComponentFlasher(const std::string& inName, const ComponentFlasherAttributes& inSettings)
    : DUI::ISmartComponentListener(inName), ComponentFlasherAttributes(inSettings)
{
    // A flasher made in code gets the same guards as one read from XML.
    mRefreshRate = std::max(mRefreshRate, 1);
    mFadeOutSteps = std::max(mFadeOutSteps, 1);
    mFadeInSteps = std::max(mFadeInSteps, 0);
    RegisterSlot<void()>("FlashComponents", std::function<void()>([this] { FlashAll(); }));
    // The integer is ignored: any value, 0 included, starts a flash.
    RegisterSlot<void(int)>("FlashComponentsInt", std::function<void(int)>([this](int) { FlashAll(); }));
}

ComponentFlasher::~ComponentFlasher()
{
    // Timer and slots go first, so neither a tick nor a signal starts work on entries being taken
    // down.
    stopTimer();
    ExpireSlotConnections();
    for (auto& [component, entry] : mEntries)
        component->RemoveListener(this);
}

uint32_t ComponentFlasher::GetColour(DUI::SmartComponent& inComponent, int32_t inType)
{
    switch (inType)
    {
    case kForeground: return inComponent.mForegroundColour.getARGB();
    case kText: return inComponent.mTextColour.getARGB();
    default: return inComponent.mBgColour.getARGB();
    }
}

void ComponentFlasher::SetColour(DUI::SmartComponent& ioComponent, int32_t inType, uint32_t inColour)
{
    switch (inType)
    {
    case kForeground: ioComponent.mForegroundColour = juce::Colour(inColour); break;
    case kText: ioComponent.SetTextColour(juce::Colour(inColour)); break;
    default: ioComponent.mBgColour = juce::Colour(inColour); break;
    }
    ioComponent.repaint();
}

// Adding a component again replaces its entry, so a component flashes one colour kind at a time.
// An ARGB equal to kNoColour selects the flasher's own colour and strength.
void ComponentFlasher::AddFlashedComponent(DUI::SmartComponent* inComponent, int32_t inType, uint32_t inColour)
{
    if (!inComponent)
        return;
    FlashEntry entry;
    entry.mType = std::clamp(inType, 0, 2);
    if (inColour == kNoColour)
    {
        entry.mFlashColour = mFlashColour;
        entry.mAlpha = mAlpha;
    }
    else
    {
        entry.mFlashColour = inColour | 0xFF000000u;
        entry.mAlpha = static_cast<float>(inColour >> 24) / 255.0f;
    }
    entry.mColourBefore = entry.mLastSet = GetColour(*inComponent, entry.mType);
    // Registered once per component, matching the single RemoveListener in the destructor.
    if (mEntries.count(inComponent) == 0)
        inComponent->AddListener(this);
    mEntries[inComponent] = entry;
}

void ComponentFlasher::Paint(DUI::SmartComponent* inComponent, FlashEntry& ioEntry, int32_t inDivisor)
{
    // The same formula serves both directions, as mStep counts up in the fade-in and down in the
    // fade-out: step 10 of 20 with alpha 0.5 blends by 0.25.
    const float proportion = inDivisor > 0 ? static_cast<float>(mStep) * ioEntry.mAlpha / static_cast<float>(inDivisor)
                                           : ioEntry.mAlpha;
    const juce::Colour target(ioEntry.mFlashColour);
    // Blending starts from the recorded colour, not the current one, so rounding doesn't add up
    // over the ticks and step 0 gives the recorded colour back exactly.
    const uint32_t colour =
        juce::Colour(ioEntry.mColourBefore).interpolatedWith(target, std::clamp(proportion, 0.0f, 1.0f)).getARGB();
    SetColour(*inComponent, ioEntry.mType, colour);
    // The component may round what it stores (the text colour): compare with what it holds.
    ioEntry.mLastSet = GetColour(*inComponent, ioEntry.mType);
}

void ComponentFlasher::Start(DUI::SmartComponent* inComponent, FlashEntry& ioEntry)
{
    ioEntry.mColourBefore = GetColour(*inComponent, ioEntry.mType);
    // With a fade-in this paints step 0, which leaves the colour as it was; without one it shows
    // the full flash strength at once.
    Paint(inComponent, ioEntry, mFadingIn ? mFadeInSteps : mFadeOutSteps);
    ioEntry.mActive = true;
}

void ComponentFlasher::FlashAll()
{
    // Must come before Start, which would otherwise record a half-blended colour as the one to
    // return to.
    Restore();
    mFadingIn = mFadeInSteps != 0;
    mStep = mFadingIn ? 0 : mFadeOutSteps;
    for (auto& [component, entry] : mEntries)
        Start(component, entry);
    // Above 1000 ticks per second the division gives 0, hence the lower limit of 1 ms.
    startTimer(std::max(1, 1000 / mRefreshRate));
}

void ComponentFlasher::StartFlash(DUI::SmartComponent* inComponent)
{
    // Ends a running flash of other components as well, because they share mStep; this happens
    // even when inComponent isn't registered.
    Restore();
    const auto found = mEntries.find(inComponent);
    if (found == mEntries.end())
        return;
    mFadingIn = mFadeInSteps != 0;
    mStep = mFadingIn ? 0 : mFadeOutSteps;
    Start(found->first, found->second);
    startTimer(std::max(1, 1000 / mRefreshRate));
}

void ComponentFlasher::Restore()
{
    stopTimer();
    mStep = 0;
    // Inactive entries are skipped: their fade has ended or somebody else has set their colour
    // since.
    for (auto& [component, entry] : mEntries)
        if (entry.mActive)
        {
            SetColour(*component, entry.mType, entry.mColourBefore);
            entry.mActive = false;
        }
}

void ComponentFlasher::timerCallback()
{
    // With 2 fade-in and 4 fade-out steps, the ticks paint 1/2, 2/2, 3/4, 2/4, 1/4 and 0. The peak
    // isn't painted twice, because the switch to fading out and the first decrement happen in the
    // same tick.
    if (mFadingIn && mStep >= mFadeInSteps)
    {
        mStep = mFadeOutSteps;
        mFadingIn = false;
    }
    int32_t divisor = mFadeOutSteps;
    if (mFadingIn)
    {
        ++mStep;
        divisor = mFadeInSteps;
    }
    else
    {
        // Step 0 was painted by the previous tick, so the timer runs one tick longer than the
        // fade.
        if (mStep == 0)
        {
            stopTimer();
            return;
        }
        --mStep;
    }
    for (auto& [component, entry] : mEntries)
    {
        if (!entry.mActive)
            continue;
        // A colour other than the one last painted was set by somebody else. Deactivating the
        // entry keeps later ticks and Restore from overwriting it.
        if (GetColour(*component, entry.mType) != entry.mLastSet)
        {
            entry.mActive = false;
            continue;
        }
        Paint(component, entry, divisor);
        if (!mFadingIn && mStep == 0)
            entry.mActive = false;
    }
}

// Without this, the ticks, Restore and the destructor would use a dangling pointer; a running
// flash goes on for the remaining entries.
void ComponentFlasher::onSmartComponentDeleted(DUI::SmartComponent* inComponent) { mEntries.erase(inComponent); }

} // namespace Norvane::JuceNorvaneLib
