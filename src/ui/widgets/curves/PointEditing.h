#pragma once

#include "CException.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::PointEditing {

// Refuses a binding shorter than the widget reads: every position is a point coordinate.
inline void RequireParameters(const char* inKind, const std::string& inName, std::size_t inCount, std::size_t inNeeded)
{
    if (inCount < inNeeded)
        throw CException(std::string(inKind) + " " + inName + " has " + std::to_string(inCount) +
                             " bound parameters; it needs " + std::to_string(inNeeded),
                         "widgets/curves/PointEditing", __LINE__);
}

// The controller bound at a position of the widget's list; null when the list is shorter or the
// parameter was not found.
inline IParameterController* ControllerAt(DeclarativeUI::IViewControlled& inWidget, std::size_t inPosition)
{
    auto& entries = inWidget.GetEntries();
    return inPosition < entries.size() ? entries[inPosition].mController.get() : nullptr;
}

// The value at a list position; 0 without a parameter there.
inline float ValueAt(DeclarativeUI::IViewControlled& inWidget, std::size_t inPosition)
{
    IParameterController* controller = ControllerAt(inWidget, inPosition);
    return controller ? controller->GetValue() : 0.0f;
}

// Writes the value at a list position, without a view update, only when it differs from the
// parameter's value.
inline void WriteWhenChanged(DeclarativeUI::IViewControlled& inWidget, std::size_t inPosition, float inValue)
{
    IParameterController* controller = ControllerAt(inWidget, inPosition);
    if (controller && controller->GetValue() != inValue)
        controller->SetValue(inValue, false);
}

// Opens (or closes) the edit gesture of every bound parameter at the given positions.
inline void BeginEdits(DeclarativeUI::IViewControlled& inWidget, const std::vector<std::size_t>& inPositions)
{
    for (std::size_t position : inPositions)
        if (IParameterController* controller = ControllerAt(inWidget, position))
            controller->BeginEdit();
}
inline void EndEdits(DeclarativeUI::IViewControlled& inWidget, const std::vector<std::size_t>& inPositions)
{
    for (std::size_t position : inPositions)
        if (IParameterController* controller = ControllerAt(inWidget, position))
            controller->EndEdit();
}

// Whether any bound parameter shows a MIDI-learn, mapping or macro highlight: a press is then for
// that mode, not for the points.
inline bool AnyMidiLearnHighlight(const DeclarativeUI::IViewControlled& inWidget)
{
    for (const DeclarativeUI::ParamControllerEntry& entry : inWidget.GetEntries())
        if (entry.mMidi.mLearnShown || entry.mMidi.mMapAssignShown || entry.mMidi.mMacroAssignShown)
            return true;
    return false;
}

// The index of the point nearest to (x, y) by squared distance, the first one on a tie; -1 when
// the nearest is farther than the square root of inMaxSquared.
inline int NearestPoint(const std::vector<juce::Point<float>>& inPoints, float inX, float inY, float inMaxSquared)
{
    int best = -1;
    float bestSquared = 0.0f;
    for (std::size_t index = 0; index < inPoints.size(); ++index)
    {
        const float dx = inPoints[index].x - inX;
        const float dy = inPoints[index].y - inY;
        const float squared = dx * dx + dy * dy;
        if (best < 0 || squared < bestSquared)
        {
            best = static_cast<int>(index);
            bestSquared = squared;
        }
    }
    return best >= 0 && bestSquared <= inMaxSquared ? best : -1;
}

// A mouse position over a component in a model space, each axis linear in the component's size;
// a component of zero size gives the model's origin instead of a division by zero.
inline float MouseToModel(float inMouse, int inSize, float inScale, float inOffset)
{
    return inSize > 0 ? inMouse / static_cast<float>(inSize) * inScale + inOffset : inOffset;
}

// Makes a point editor of an element: the "param" list (at least inNeeded long), the attribute
// record its reader gives, what inPrepare adds to the new widget, then the list's bindings and
// the parameter tooltip.
template <typename Widget, typename Attributes>
Widget* Create(rapidxml::xml_node<char>* inNode, const std::string& inName, DeclarativeUI::UIBuilderContext& ioContext,
               const char* inKind, std::size_t inNeeded,
               Attributes (*inRead)(rapidxml::xml_node<char>*, DeclarativeUI::UIBuilderContext&),
               const std::function<void(Widget&, const Attributes&)>& inPrepare = {})
{
    const DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    RequireParameters(inKind, inName, parameters.mIds.size(), inNeeded);
    const Attributes attributes = inRead(inNode, ioContext);
    auto widget = std::make_unique<Widget>(inName, attributes, ioContext.mGenerator, parameters.mIds);
    if (inPrepare)
        inPrepare(*widget, attributes);
    DeclarativeUI::InitFromParametersAttributes(inNode, inName, ioContext, parameters, widget.get(), false);
    widget->InitMidiAssignables(ioContext.mMidiAssignmentManager, widget.get());
    RegisterParamTooltip(widget.get(), widget.get(), ioContext.mParamTooltipManager, parameters);
    return widget.release();
}

} // namespace Norvane::JuceNorvaneLib::PointEditing
