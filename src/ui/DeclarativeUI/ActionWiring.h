#pragma once

// What the actions pass and the action creators share: the attribute readers and the signal
// wiring between named components and actions.

#include "DeclarativeUI/UIBuilder.h"

#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class Signals;
class Slots;

namespace ActionWiring {

// The resolved value of a required attribute; throws "Attribute (<name>) required not defined".
std::string RequiredValue(UIBuilder::XmlNode* inElement, const char* inName, const UIBuilderContext& inContext);
// An integer attribute (an expression over the numeric constants, truncated); inDefault when absent.
int ReadInteger(UIBuilder::XmlNode* inElement, const char* inName, int inDefault, const UIBuilderContext& inContext);
// The signals of the component of that name, else of the action of that name when it has signals.
Signals* FindSignals(const UIBuilderContext& inContext, const std::string& inName);
Slots* FindSlots(const UIBuilderContext& inContext, const std::string& inName);
bool Connect(Signals* inSource, Slots* inDestination, const std::string& inSignal, const std::string& inSlot);

} // namespace ActionWiring

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
