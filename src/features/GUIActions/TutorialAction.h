#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class IPresetManager;
class MessagePopup;

namespace DeclarativeUI {
class SmartComponent;
class TutoFocusComp;
} // namespace DeclarativeUI

// Guided tours of the editor: the tutorials read from their files, shown one step at a time on
// the overlay "tuto" (highlighted components, a bubble with the step's texts), each step first
// acting on the instrument (a preset, parameters, values sent to slots) and moving on when its
// condition is met. It also asks at the first start whether to take the tour. Message thread only.
class TutorialAction : public DeclarativeUI::ISmartComponentListener,
                       public DeclarativeUI::Slots,
                       public DeclarativeUI::Signals,
                       public juce::Timer
{
public:
    enum StepCondition : int32_t
    {
        kMouseClick = 0,
        kMouseDown = 1,
        kMouseUp = 2,
        kMouseDragged = 3,
        kMouseDrag = 4,
        kParamChangedOnly = 5,
        kSignal = 6,
        kNext = 7,
        kNone = 8
    };

    struct ParamSetting
    {
        int32_t mParamId = -1;
        float mValue = 0.0f;
        bool mSetToMapped = false;
    };
    struct SignalSend
    {
        std::string mDest;
        std::string mSlot;
        std::string mValue;
    };
    struct Step
    {
        std::string mPresetPath;
        std::vector<ParamSetting> mParamSettings;
        std::vector<SignalSend> mSignalSends;
        std::string mTitle;
        std::string mText;
        std::string mFocus;
        int32_t mCond = kNone;
        std::string mListeners;
        int32_t mParam = -1;
        int32_t mX = -1;
        int32_t mY = -1;
        bool mForceFocusVisible = false;
        bool mForceToNext = false;
        bool mSplitZones = false;
        int32_t mWaitingTime = 0;
        std::string mSrc;
        std::string mSignal;
    };
    struct Tutorial
    {
        std::string mName;
        std::string mPath;
        std::string mPresetPath;
        std::vector<Step> mSteps;
        Step mOnClose;
    };
    using TutorialList = std::vector<std::pair<std::string, std::string>>;

    // The condition of a "cond" text; kNone for the empty text and for a text the table lacks.
    static int32_t ConditionFromText(const std::string& inText);
    // The (name, full path) of every "tuto" child, in order.
    static TutorialList ReadTutorialList(rapidxml::xml_node<char>* inNode, const DeclarativeUI::UIBuilderContext& inContext);
    // Reads every tutorial file of the list; a file that cannot be read gives a tutorial without steps.
    static void GetTutosAndParams(const TutorialList& inList, std::vector<Tutorial>& outTutorials,
                                  std::vector<int32_t>& ioParams, DeclarativeUI::UIBuilderContext& ioContext);
    // The actions of one "set" (or "set_on_close") element into the step.
    static void ReadStepActions(rapidxml::xml_node<char>* inElement, std::vector<int32_t>& ioParams,
                                DeclarativeUI::UIBuilderContext& ioContext, Step& ioStep);

    // The creator of "tuto_action": reads the tutorials, sets the first-start preference's default
    // and makes the action.
    static TutorialAction* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                  DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager,
                                  DeclarativeUI::IParameterControllerGenerator* inGenerator);

    // Throws std::runtime_error without the component "MessagePopup".
    TutorialAction(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   IPresetManager* inPresetManager, const std::vector<int32_t>& inParams,
                   std::vector<Tutorial> inTutorials, DeclarativeUI::UIBuilderContext& ioContext);
    ~TutorialAction() override;

    virtual std::vector<std::string> GetTutorialNames() const;
    const std::vector<Tutorial>& GetTutorials() const { return mTutorials; }

    // "LoadTuto": starts at once, or after the warning when the current preset is edited.
    void ConfirmAndStart(int inIndex);
    virtual void StartTutorial(int inIndex);
    // Shows the first step, or the next one; past the last, ends the tutorial. A step that fails
    // ends the tutorial (the overlay goes) before the error goes on.
    virtual void ShowStep();
    void EndTutorial();
    void OnCondition(int32_t inKind, int32_t inParamId);
    // inWatch: a signal step's signal is watched until DisconnectStepSignal (the close's actions
    // watch nothing).
    void ApplyStepActions(const Step& inStep, bool inWatch = true);
    // False (logged) for a value that the slot's signature cannot take.
    bool SendSignalToSlot(const SignalSend& inSend);
    // Stops watching the signal the step shown last watches, if any.
    void DisconnectStepSignal();
    bool IsInToolbar(DeclarativeUI::SmartComponent* inComponent) const;

    // The overlay's buttons.
    void Restart();
    void OnNextPressed();
    // The step before the current one again (nothing on the first step).
    void ShowPreviousStep();

    virtual std::vector<Step> GetWorkingSteps() const { return mWorkingSteps; }
    bool HasCurrentStep() const { return mCurrentStep >= 0; }
    const Step& GetCurrentStep() const { return mWorkingSteps.at(static_cast<std::size_t>(mCurrentStep)); }
    int GetCurrentStepIndex() const { return mCurrentStep; }
    int GetCurrentTutorialIndex() const { return mCurrentTutorial; }
    DeclarativeUI::SmartComponent* GetFocusedComponent() const { return mFocused; }
    DeclarativeUI::TutoFocusComp* GetOverlay() const { return mOverlay; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDown(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    // A change of a parameter the tutorials name.
    void UpdateViewFromModel(int32_t inParamId);
    void timerCallback() override;

protected:
    // An action with no tutorial and no overlay (for doubles of the builder's check).
    explicit TutorialAction(const std::string& inTitle);
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    class Binding;

    void ShowStepUnguarded();
    void DetachListenedComponents();
    void Listen(DeclarativeUI::SmartComponent* inComponent);
    void SwitchPresetLibraryOff();
    void SetBubbleText(const std::string& inName, const std::string& inText);
    // Runs a callback's work; an error is logged and the tutorial ends.
    void Guarded(const char* inWhat, const std::function<void()>& inWork);

    std::string mTitle;
    std::vector<Tutorial> mTutorials;
    int mCurrentTutorial = -1;
    std::vector<Step> mWorkingSteps;
    int mCurrentStep = -1;
    // The source and signal a step's watch is connected to (empty when none): undone as that step
    // is left, whichever step the tour then goes to.
    std::string mWatchedSource;
    std::string mWatchedSignal;
    std::set<DeclarativeUI::SmartComponent*> mListened;
    DeclarativeUI::UIBuilderContext* mContext = nullptr;
    IPresetManager* mPresetManager = nullptr;
    DeclarativeUI::TutoFocusComp* mOverlay = nullptr;
    DeclarativeUI::SmartComponent* mFocused = nullptr;
    DeclarativeUI::SmartComponent* mToolbar = nullptr;
    DeclarativeUI::SmartComponent* mBottomToolbar = nullptr;
    Button* mPresetLibrary = nullptr;
    MessagePopup* mPopup = nullptr;
    bool mDrag = false;
    int32_t mLastChangedParam = -1;
    std::unique_ptr<Binding> mBinding;

    DeclarativeUI::SignalInt mTutoLaunched;
    DeclarativeUI::Signal<void(const std::string&, int)> mLoadPreset;
    std::vector<std::unique_ptr<boost::signals2::signal_base>> mPreActionSignals;
};

} // namespace Norvane::JuceNorvaneLib
