#pragma once

#include <cstddef>

namespace Norvane::WrapperLib {

class BaseController;

// The edit controllers of the module that use JUCE's GUI. The first one to join installs the
// module's look-and-feel as JUCE's default; when the last one leaves, the look-and-feel and the
// image cache are deleted. A controller that joins again stays listed once.
void JuceGuiInit(BaseController* inController);
void JuceGuiShutdown(BaseController* inController);
// Whether the controller has joined and not left.
bool IsJuceGuiUser(BaseController* inController);
// How many controllers have joined.
size_t GetJuceGuiUserCount();

} // namespace Norvane::WrapperLib
