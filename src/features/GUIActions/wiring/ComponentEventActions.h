#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Watches the visibility of a list of components and emits "sendfirstvisible" with the index of
// the first one that is visible whenever one of them is shown or hidden.
class MultiComponentListener : public DeclarativeUI::ISmartComponentListener,
                               public DeclarativeUI::Signals,
                               public DeclarativeUI::Slots
{
public:
    explicit MultiComponentListener(const std::string& inTitle);
    ~MultiComponentListener() override;

    static MultiComponentListener* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                          DeclarativeUI::UIBuilderContext& ioContext);

    void AddComponent(DeclarativeUI::SmartComponent* inComponent);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentVisibilityChanged(DeclarativeUI::SmartComponent*, bool) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

private:
    void Detach(DeclarativeUI::SmartComponent* inDeleted);

    std::vector<DeclarativeUI::SmartComponent*> mComponents;
    DeclarativeUI::SignalInt mSendFirstVisible;
};

// Hands the clicks, releases and drags of one component (the mask) on to target components:
// right-button events to the "right_click" targets, left-button events to the others.
class MouseDispatcher : public DeclarativeUI::ISmartComponentListener
{
public:
    enum ButtonKind
    {
        kRightButton = 0,
        kLeftButton = 1
    };

    MouseDispatcher(const std::string& inTitle, DeclarativeUI::SmartComponent* inMask);
    ~MouseDispatcher() override;

    static MouseDispatcher* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                   DeclarativeUI::UIBuilderContext& ioContext);
    static void GetDispatcherTargets(rapidxml::xml_node<char>* inElement, DeclarativeUI::UIBuilderContext& ioContext,
                                     MouseDispatcher& ioDispatcher);

    void AddTarget(DeclarativeUI::SmartComponent* inTarget, ButtonKind inKind);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent*, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent*, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

private:
    template <typename Handler>
    void ForTargetsOfButtons(const juce::MouseEvent& inEvent, Handler&& inHandler);

    DeclarativeUI::SmartComponent* mMask;
    // The targets are not listened to: each is followed through its own deletion.
    std::vector<std::pair<juce::Component::SafePointer<DeclarativeUI::SmartComponent>, ButtonKind>> mTargets;
};

} // namespace Norvane::JuceNorvaneLib
