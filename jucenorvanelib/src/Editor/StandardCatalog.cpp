/*
 * Fills the caller's catalog by handing it to five Add functions in a fixed order, and keeps no
 * state itself.
 */
#include "Editor/StandardCatalog.h"

#include "DeclarativeUI/ElementCatalog.h"

namespace Norvane::JuceNorvaneLib::Editor {

void InstallStandardCatalog(DeclarativeUI::ElementCatalog& ioCatalog)
{
    AddStandardComponents(ioCatalog);
    AddStandardActions(ioCatalog);
    AddSharedComponents(ioCatalog);
    AddProductConstants(ioCatalog);
    AddEditorCommands(ioCatalog);
}

} // namespace Norvane::JuceNorvaneLib::Editor
