#pragma once

// The composition root of the editors: what the GUI builder knows of the widgets, GUI actions,
// dialogs and preset browser views built on it.

namespace Norvane::JuceNorvaneLib {
class ColorSelector;
class ParamMidiAssignDialog;
} // namespace Norvane::JuceNorvaneLib

namespace Norvane::JuceNorvaneLib::DeclarativeUI {
class ElementCatalog;
class UIBuilder;
} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

namespace Norvane::JuceNorvaneLib::Editor {

// The name of the first-generation instrument, whose views in slot builders keep older widgets.
constexpr const char* kFirstGenerationSlotName = "Brisquel";

// Fills a builder's catalog with every component and action element of the editors, their
// shared components, reserved constants and commands. Once per catalog.
void InstallStandardCatalog(DeclarativeUI::ElementCatalog& ioCatalog);

// The MIDI assignment dialog and the developer colour selector of the builder's shared
// components; null when its GUI declares none.
ParamMidiAssignDialog* GetMidiAssignDialog(const DeclarativeUI::UIBuilder& inBuilder);
ColorSelector* GetColorSelector(const DeclarativeUI::UIBuilder& inBuilder);

// The parts of the standard catalog.
void AddStandardComponents(DeclarativeUI::ElementCatalog& ioCatalog);
void AddStandardActions(DeclarativeUI::ElementCatalog& ioCatalog);
void AddSharedComponents(DeclarativeUI::ElementCatalog& ioCatalog);
void AddProductConstants(DeclarativeUI::ElementCatalog& ioCatalog);
void AddEditorCommands(DeclarativeUI::ElementCatalog& ioCatalog);

} // namespace Norvane::JuceNorvaneLib::Editor
