#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/PendingAction.h"
#include "GUIActions/layout/AnimatedLayout.h"
#include "GUIActions/layout/Animation.h"
#include "GUIActions/layout/Easing.h"
#include "GUIActions/layout/Layout.h"
#include "GUIActions/layout/MultipleStepComponentAnimator.h"
#include "GUIActions/layout/TabbedGroup.h"

#include <string>
#include <vector>

// The GUI actions of layout, tabs, animation and tutorials. Each is a least body under its final
// name until its behaviour is built.

namespace Norvane::JuceNorvaneLib {

class Button;

namespace DeclarativeUI {
class SmartComponent;
class UIBuilder;
} // namespace DeclarativeUI


class FunctionGenerator : public PendingAction
{
public:
    template <typename... Inputs>
    explicit FunctionGenerator(const std::string& inTitle, Inputs&&...) : PendingAction(inTitle, "FunctionGenerator")
    {
    }
    NORVANE_PENDING_ATTRIBUTES(GetFunctionGeneratorAttribute)
};

class KnobMover : public PendingAction
{
public:
    template <typename... Inputs>
    explicit KnobMover(const std::string& inTitle, Inputs&&...) : PendingAction(inTitle, "KnobMover")
    {
    }
    NORVANE_PENDING_ATTRIBUTES(GetKnobMoverAttribute)
    template <typename... Inputs>
    void GetComponents(Inputs&&...)
    {
    }
};

// The tutorials of the editor.
class TutorialAction : public PendingAction
{
public:
    template <typename... Inputs>
    explicit TutorialAction(const std::string& inTitle, Inputs&&...) : PendingAction(inTitle, "TutorialAction")
    {
    }
    template <typename... Inputs>
    static TutorialAction* Create(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)
    {
        return new TutorialAction(inTitle);
    }
    // One step of a tutorial.
    struct Step
    {
        std::string mFocus;
    };

    // The tutorials' names, in order.
    virtual std::vector<std::string> GetTutorialNames() const { return mTutorialNames; }
    // Starts the tutorial of that index: its steps become the working steps, the first is shown.
    virtual void StartTutorial(int /*inIndex*/) {}
    // Shows the next step of the working steps.
    virtual void ShowStep() {}
    // The running tutorial's steps; empty while none runs.
    virtual std::vector<Step> GetWorkingSteps() const { return {}; }

protected:
    std::vector<std::string> mTutorialNames;
};

} // namespace Norvane::JuceNorvaneLib
