#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Keeps a list of parameters in step: a change of one moves the others to the same value, or keeps
// them in increasing order (of values or of item indexes) along the list. The link is switched by
// "ToggleLinkedViewActive"; switching it resynchronises the list by its affinity, and switching it
// off can return chosen parameters to their defaults. Nothing propagates while a preset loads.
class ViewLinked : public DeclarativeUI::ISmartComponentListener,
                   public DeclarativeUI::IViewControlled,
                   public DeclarativeUI::Slots,
                   public DeclarativeUI::Signals
{
public:
    enum SynchronousMode : int32_t
    {
        kNotified = 0,
        kIncreasing = 1,
        kDiscreteIncreasing = 2,
    };
    enum LinkAffinity : int32_t
    {
        kMin = 0,
        kMax = 1,
        kReset = 2,
        kNone = 3,
    };

    // The link of the given parameters (inControlled: the controlled kind, whose control parameter
    // is the list's last entry). Throws CException for a malformed element.
    static ViewLinked* CreateVL(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                IPresetManager* inPresetManager, DeclarativeUI::UIBuilderContext& ioContext,
                                const std::vector<int32_t>& inParamIds, bool inControlled = false);
    // The factory's form: the linked parameters are the binding's list, else its one parameter.
    static ViewLinked* CreateVL(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                IPresetManager* inPresetManager, DeclarativeUI::UIBuilderContext& ioContext,
                                const DeclarativeUI::ParametersAttributes& inBinding);
    static SynchronousMode GetSynchronousModeFromXml(rapidxml::xml_node<char>* inElement);

    ViewLinked(const std::string& inTitle, IPresetManager* inPresetManager,
               DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds,
               SynchronousMode inMode);
    ~ViewLinked() override;

    void ToggleLinkedViewActive(int inOn);
    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    bool IsActive() const { return mActive; }
    const std::vector<int32_t>& GetLinkedParams() const { return mLinkedParams; }

protected:
    bool mUpdating = false;
    std::vector<int32_t> mLinkedParams;
    LinkAffinity mLinkAffinity = kNone;
    std::vector<uint8_t> mResetOnUnlink;
    IPresetManager* mPresetManager;
    SynchronousMode mSynchronousMode;
    bool mActive = true;
    bool mIgnoreUpdatesCondition = false;
    bool mLinkedElsewhere = false;
    int32_t mConditionIndex = 0;
    DeclarativeUI::SignalInt mIsLinkedAlready;
};

// A link whose on/off state follows a control parameter (on while its value is above 0).
class ViewLinkedControlled : public ViewLinked
{
public:
    static ViewLinkedControlled* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                        DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager);

    ViewLinkedControlled(const std::string& inTitle, IPresetManager* inPresetManager,
                         DeclarativeUI::IParameterControllerGenerator* inGenerator,
                         const std::vector<int32_t>& inParamIds, SynchronousMode inMode);

    void SetControlParam(int32_t inParamId);
    void UpdateViewFromModel(int32_t inParamId) override;

private:
    int32_t mControlParamId = -1;
};

} // namespace Norvane::JuceNorvaneLib
