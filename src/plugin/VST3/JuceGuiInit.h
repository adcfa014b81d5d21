#pragma once

#include <cstddef>

namespace Norvane::WrapperLib {

class BaseController;

// The edit controllers of the module that use JUCE's GUI. Each one that joins is a user of the
// module's look-and-feel, which the first user creates and which becomes JUCE's default before the
// first editor component is made (InstallDefaultLookAndFeel); when its last user leaves (a
// controller here, or an open editor's NLookAndFeel::ScopedUser), the look-and-feel and the image
// cache are deleted. A controller that joins again stays listed once. The first join starts opening
// the libraries an editor needs in the background, the last leave stops it (StartEditorLibraryWarmup).
void JuceGuiInit(BaseController* inController);
void JuceGuiShutdown(BaseController* inController);
// Makes the module's look-and-feel JUCE's default, on the message thread (at once when called
// there); nothing when no controller uses the GUI or when it is the default already. The editor
// calls it before it makes its components.
//
// It is not done when a controller starts: making it the default starts JUCE's Desktop, and on
// Linux that start runs a child process ("gsettings") whose pipe JUCE closes twice, which can
// close a descriptor that another thread of the host has just opened. Scanners, renderers and
// hosts that never open the editor must not pay for that, nor run that risk.
void InstallDefaultLookAndFeel();
// Whether the module's look-and-feel is JUCE's default now.
bool IsDefaultLookAndFeelInstalled();
// Whether the controller has joined and not left.
bool IsJuceGuiUser(BaseController* inController);
// How many controllers have joined.
size_t GetJuceGuiUserCount();

} // namespace Norvane::WrapperLib
