#pragma once

#include <juce_graphics/juce_graphics.h>
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/Resolution.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
class SamplesManager;
}

namespace Norvane::JuceNorvaneLib {
class IMidiAssignmentManager;
class ParamTooltipManager;
class TextTooltipManager;
} // namespace Norvane::JuceNorvaneLib

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class IParameterControllerGenerator;
class Signals;
class SmartComponent;

// A callback taking a name that may be left unset.
struct StringCallback
{
    std::function<void(const std::string&)> mFunction;
    void CallIfSet(const std::string& inName) const
    {
        if (mFunction)
            mFunction(inName);
    }
};

// The context of one build from an XML description (a GUI file or an actions file), handed by
// reference to every creator: the constants the description defines and where its files live.
struct UIBuilderContext
{
    std::map<std::string, double> mNumericConstants;
    std::map<std::string, std::string> mStringConstants;
    std::map<std::string, juce::Colour> mColorConstants;
    // Position variables of the expressions ("PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL").
    std::map<std::string, double> mVariables;
    // The predefined styles, by name.
    std::map<std::string, rapidxml::xml_node<char>*> mPredefinedStyles;
    std::string mResourcesFolder;
    std::string mCurrentSkin;
    bool mStrict = true;
    // The editor runs hosted ("__HOSTED__").
    bool mHosted = false;
    // Components are checked to lie inside their parents.
    bool mCheckBounds = false;
    // Called with the name of some attributes when they are read.
    StringCallback mAttributeUseCallback;
    bool mRecordUsedComponents = false;
    std::set<std::string> mUsedComponents;
    // A parameter's identifier from its name: (component name, parameter name, internal flag in
    // and out) -> identifier or -1. Calling it unset throws std::bad_function_call.
    std::function<int32_t(const std::string&, const std::string&, bool&)> mParamNameToId;
    // The editor's tooltip managers (null when the GUI declares none) and the MIDI assignment
    // manager that widgets become MIDI-learnable with.
    ParamTooltipManager* mParamTooltipManager = nullptr;
    TextTooltipManager* mTextTooltipManager = nullptr;
    IMidiAssignmentManager* mMidiAssignmentManager = nullptr;


    // What a GUI builder adds: its editor sizes, slot, root, named components and actions.
    std::vector<Resolution> mResolutions;
    std::string mCurrentResolution;
    // Scale of the current resolution against the last one.
    float mScale = 1.0f;
    // 0: the instrument's own editor; 1 and 2: instrument views of a multi-instrument host.
    int32_t mSlotIndex = 0;
    // Text of the size parameter's current value, and its identifier (-1: none).
    std::string mSizeText;
    int32_t mSizeParamId = -1;
    // The shared components hold a debug toolbar.
    bool mDebugMode = false;
    SmartComponent* mRootComponent = nullptr;
    // The shared message manager (owned by the builder), or null.
    SmartComponent* mMessageManager = nullptr;
    // The controller's samples manager of the slot, set before the build.
    WrapperLib::SamplesManager* mSamplesManager = nullptr;
    // Every named component (not owned: they belong to the component tree).
    std::map<std::string, SmartComponent*> mComponents;
    // Every named action, owned; "connect" entries hold null.
    std::map<std::string, std::unique_ptr<ISmartComponentListener>> mActions;
    // The builder, making the widgets' parameter controllers.
    IParameterControllerGenerator* mGenerator = nullptr;
    // The host answered the NKS vendor query; the module runs in a standalone application.
    bool mNksHost = false;
    bool mStandalone = false;

    // The component or action of that exact name, or null.
    SmartComponent* FindComponent(const std::string& inName) const;
    ISmartComponentListener* FindAction(const std::string& inName) const;
    // The signals of the component, else of the action, of that name; throws CException when
    // neither exists or it has no signals.
    Signals& GetSignalsOf(const std::string& inName) const;

    // The numeric constants with the variables over them, for expressions.
    std::map<std::string, double> GetConstantsAndVariables() const
    {
        std::map<std::string, double> all = mVariables;
        all.insert(mNumericConstants.begin(), mNumericConstants.end());
        return all;
    }
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
