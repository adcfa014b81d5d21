#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Switches components between named layouts by the item of a discrete parameter: item n shows
// the n-th layout of the order list, which gives some components a visibility and a position.
// Positions are kept as fractions of each component's parent size (taken when the action is
// built), so a layout follows the parent when it is resized. Message thread only.
class Positionner : public DeclarativeUI::ISmartComponentListener, public DeclarativeUI::IViewControlled
{
public:
    struct Placement
    {
        std::string mName;
        juce::Component::SafePointer<DeclarativeUI::SmartComponent> mComponent;
        float mRelativeX = 0.0f;
        float mRelativeY = 0.0f;
        bool mVisible = true;
    };
    struct Layout
    {
        std::string mName;
        std::vector<Placement> mPlacements;
    };

    // Throws CException for a malformed element, an unknown component or a placed component whose
    // parent has no size yet.
    static Positionner* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                               DeclarativeUI::UIBuilderContext& ioContext);

    // Throws when the parameter is not discrete, its item count differs from the order list's
    // length, or the order list names a layout that does not exist.
    Positionner(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                int32_t inParamId, std::vector<Layout> inLayouts, std::vector<std::string> inLayoutOrder,
                DeclarativeUI::SmartComponent* inParent);
    ~Positionner() override;

    // Applies the layout of the parameter's current item.
    void UpdateViewFromModel(int32_t inParamId) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentResized(DeclarativeUI::SmartComponent* inComponent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

    const std::vector<Layout>& GetLayouts() const { return mLayouts; }

private:
    std::vector<Layout> mLayouts;
    std::vector<std::string> mLayoutOrder;
    DeclarativeUI::SmartComponent* mParent;
    int32_t mParamId;
};

// Keeps one component beside a reference component: above, below, left or right of it, at an
// offset measured in its own size, optionally taking the reference's width or height and its
// visibility. The first rule whose condition component is visible is used. Once a listened
// component is destroyed the action stops. Message thread only.
class RelativePositionner : public DeclarativeUI::ISmartComponentListener,
                            public DeclarativeUI::Signals,
                            public DeclarativeUI::Slots
{
public:
    enum Direction : int32_t
    {
        kTop = 0,
        kBottom = 1,
        kLeft = 2,
        kRight = 3
    };

    struct Info
    {
        DeclarativeUI::SmartComponent* mReference = nullptr;
        int32_t mDirection = kTop;
        float mOffset = 0.0f;
        bool mAdaptSize = false;
        bool mAdaptVisibility = true;
        DeclarativeUI::SmartComponent* mCondition = nullptr;
    };

    // Throws CException for a malformed element, an unknown component or a rule that places the
    // component (direction, offset, adapt_size, adapt_visibility) without a reference component.
    static RelativePositionner* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                       DeclarativeUI::UIBuilderContext& ioContext);
    static Info GetInfo(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                        DeclarativeUI::UIBuilderContext& ioContext);

    RelativePositionner(const std::string& inTitle, DeclarativeUI::SmartComponent* inPositioned,
                        std::vector<Info> inRules);
    ~RelativePositionner() override;

    // Runs the rules in order until one applies.
    void Reposition();
    bool ApplyRule(const Info& inRule);
    bool IsStopped() const { return mStopped; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMoved(DeclarativeUI::SmartComponent*) override { Reposition(); }
    void onSmartComponentLayoutChanged(DeclarativeUI::SmartComponent*) override { Reposition(); }
    void onSmartComponentVisibilityChanged(DeclarativeUI::SmartComponent*, bool) override { Reposition(); }
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*) override { Reposition(); }

private:
    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mPositioned;
    std::vector<Info> mRules;
    bool mStopped = false;
    bool mRepositioning = false;
    std::set<DeclarativeUI::SmartComponent*> mListened;
};

} // namespace Norvane::JuceNorvaneLib
