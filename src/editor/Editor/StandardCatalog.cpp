/*
 * Fills a builder's catalog by running the five part installers in turn, then sets the undo system
 * lookup itself.
 */
#include "Editor/StandardCatalog.h"

#include "DeclarativeUI/ElementCatalog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Preset/IPresetManager.h"

namespace Norvane::JuceNorvaneLib::Editor {

void InstallStandardCatalog(DeclarativeUI::ElementCatalog& ioCatalog)
{
    AddStandardComponents(ioCatalog);
    AddStandardActions(ioCatalog);
    AddSharedComponents(ioCatalog);
    AddProductConstants(ioCatalog);
    AddEditorCommands(ioCatalog);
    // The preset manager is asked for at each call, not captured; a builder without one gives
    // null.
    ioCatalog.mUndoSystem = [](DeclarativeUI::UIBuilder& inBuilder) -> DeclarativeUI::IUndoSystem* {
        IPresetManager* presets = inBuilder.GetPresetManager();
        return presets ? presets->GetUndoSystem() : nullptr;
    };
}

} // namespace Norvane::JuceNorvaneLib::Editor
