#pragma once

#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace Norvane::JuceNorvaneLib {
class IMidiAssignmentManager;
class ParamTooltipManager;
class TextTooltipManager;
} // namespace Norvane::JuceNorvaneLib

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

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

    // The numeric constants with the variables over them, for expressions.
    std::map<std::string, double> GetConstantsAndVariables() const
    {
        std::map<std::string, double> all = mVariables;
        all.insert(mNumericConstants.begin(), mNumericConstants.end());
        return all;
    }
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
