#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The settings of a flasher.
struct ComponentFlasherAttributes
{
    uint32_t mFlashColour = 0xFFFFFFFFu;
    float mAlpha = 1.0f;
    int32_t mFadeInSteps = 0;
    int32_t mFadeOutSteps = 20;
    int32_t mRefreshRate = 20; // ticks per second
    int32_t mStep = 0;
    bool mFadingIn = true;
};

// Flashes components: blends a colour of each registered component (background, foreground or
// text) towards a flash colour in fade-in ticks, then back in fade-out ticks, on a message-thread
// timer. A component whose colour somebody else changes during the flash is left alone.
class ComponentFlasher : public DeclarativeUI::ISmartComponentListener,
                         public DeclarativeUI::Slots,
                         public juce::Timer,
                         public ComponentFlasherAttributes
{
public:
    enum FlashType
    {
        kBackground = 0,
        kForeground = 1,
        kText = 2
    };
    static constexpr uint32_t kNoColour = 0x00FFFFFFu;

    struct FlashEntry
    {
        int32_t mType = kBackground;
        uint32_t mFlashColour = 0xFFFFFFFFu;
        float mAlpha = 1.0f;
        uint32_t mColourBefore = 0;
        uint32_t mLastSet = 0;
        bool mActive = false;
    };

    // Throws CException for a refresh rate below 1, an unknown component or flash type.
    static ComponentFlasher* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                    DeclarativeUI::UIBuilderContext& ioContext);
    // The settings with the refresh rate and times of an element or a widget: throws for a rate
    // below 1; negative times count as 0.
    static ComponentFlasherAttributes MakeAttributes(int32_t inRefreshRate, int32_t inFadeInMs, int32_t inFadeOutMs,
                                                     uint32_t inFlashColour);

    explicit ComponentFlasher(const std::string& inName,
                              const ComponentFlasherAttributes& inSettings = MakeAttributes(20, 0, 1000, 0xFFFFFFFFu));
    ~ComponentFlasher() override;

    void AddFlashedComponent(DeclarativeUI::SmartComponent* inComponent, int32_t inType, uint32_t inColour);
    void FlashAll();
    void StartFlash(DeclarativeUI::SmartComponent* inComponent);
    void Restore();

    void timerCallback() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    const std::map<DeclarativeUI::SmartComponent*, FlashEntry>& GetEntries() const { return mEntries; }
    static uint32_t GetColour(DeclarativeUI::SmartComponent& inComponent, int32_t inType);

private:
    void Start(DeclarativeUI::SmartComponent* inComponent, FlashEntry& ioEntry);
    void Paint(DeclarativeUI::SmartComponent* inComponent, FlashEntry& ioEntry, int32_t inDivisor);
    static void SetColour(DeclarativeUI::SmartComponent& ioComponent, int32_t inType, uint32_t inColour);

    std::map<DeclarativeUI::SmartComponent*, FlashEntry> mEntries;
};

} // namespace Norvane::JuceNorvaneLib
