#pragma once

#include <string>

// The entry points every VST3 module exports on Linux, besides its GetPluginFactory:
//   bool ModuleEntry(void* sharedLibraryHandle)  - a host calls it after loading the module
//   bool ModuleExit()                            - and before unloading it
//   bool InitDll(), bool ExitDll()               - kept for hosts that call them
// All four answer true. Link the object library platform_vst3_entry into a module to get them.

namespace Norvane::Vst3 {

// The handle the host passed to the first ModuleEntry, null before it and after the last
// ModuleExit.
void* GetModuleHandle();

// What the module does at the first ModuleEntry and at the ModuleExit that balances the last one
// (outside the entry's lock, on the host's thread; they must not throw). A module sets them
// before the host enters it, from a static object of its own; null does nothing.
using ModuleAction = void (*)();
void SetModuleActions(ModuleAction inOnFirstEntry, ModuleAction inOnLastExit);

// How many ModuleEntry calls are not yet balanced by ModuleExit.
int GetModuleEntryCount();

// The folder of the file that holds this module's code, with its trailing "/"; found once
// through dladdr on one of the module's own symbols. Empty when the path cannot be read.
const std::string& GetModuleFolder();

// The module path cut just after its last "/": the folder with its trailing "/"; the whole path
// when it holds no "/"; empty for an empty path.
std::string CutAfterLastSeparator(const std::string& inPath);

} // namespace Norvane::Vst3
