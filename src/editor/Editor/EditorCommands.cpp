// The commands of a built editor that only its builder can answer, knowing the components by
// name, and the check of its tutorials.
#include "Editor/StandardCatalog.h"

#include "CLog.h"
#include "DeclarativeUI/ElementCatalog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "GUIActions/TutorialAction.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "widgets/AboutPanel.h"
#include "widgets/Button.h"

namespace Norvane::JuceNorvaneLib::Editor {

namespace {

using namespace DeclarativeUI;

void OpenAboutBox(UIBuilder& ioBuilder)
{
    if (auto* panel = dynamic_cast<AboutPanel*>(ioBuilder.GetContext().FindComponent("AboutPanel")))
    {
        panel->Open(std::string());
        return;
    }
    NLOG("gui", kLogError, NLOG_LOCATION, "No component called AboutPanel");
}

// With the browser's playlists panel in the editor, its fold button goes off and the panel hides,
// so that the search has the page to itself.
void FoldPlaylistsPanel(UIBuilder& ioBuilder, const SmartSearchBarPresetBrowser& inSearchBar)
{
    PresetBrowserController* browser = inSearchBar.GetBrowserController();
    SmartComponent* root = ioBuilder.GetRootComponent();
    if (!browser || !root || !browser->GetPlaylistController().GetPlaylistView())
        return;
    auto* fold = dynamic_cast<Button*>(root->GetChildComponent("Fold Playlists Filter", true));
    if (!fold)
        return;
    fold->SetToggleState(false);
    if (SmartComponent* panel = root->GetChildComponent("Playlists Zoomable", true))
        panel->setVisible(false);
}

void FocusSearchBar(UIBuilder& ioBuilder)
{
    SmartComponent* component = ioBuilder.GetContext().FindComponent("searchbar");
    if (!component)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "No component called searchbar");
        return;
    }
    auto* searchBar = dynamic_cast<SmartSearchBarPresetBrowser*>(component);
    if (!searchBar)
        return;
    FoldPlaylistsPanel(ioBuilder, *searchBar);
    searchBar->SetFocused(true);
    searchBar->Focus();
    searchBar->MoveCaretToEnd();
}

std::vector<std::string> GetTutorialNames(UIBuilder& ioBuilder)
{
    if (!ioBuilder.mTutorialAction)
        return {};
    return ioBuilder.mTutorialAction->GetTutorialNames();
}

bool CheckTutorialsAreValid(UIBuilder& ioBuilder, std::string& outError)
{
    // Every step of every tutorial is shown once, so that a step naming a missing component is
    // found when the GUI loads.
    const auto& actions = ioBuilder.GetContext().mActions;
    const auto found = actions.find("TutorialAction");
    auto* tutorials = found == actions.end() ? nullptr : dynamic_cast<TutorialAction*>(found->second.get());
    const std::vector<std::string> names = tutorials ? tutorials->GetTutorialNames() : std::vector<std::string>();
    if (names.empty())
    {
        NLOG("gui", kLogNotice, "No tutorial to check: nothing was checked");
        return true;
    }
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        try
        {
            tutorials->StartTutorial(static_cast<int>(index));
            const std::vector<TutorialAction::Step> steps = tutorials->GetWorkingSteps();
            for (std::size_t step = 0; step < steps.size(); ++step)
                tutorials->ShowStep();
        }
        catch (...)
        {
            outError = "[XML] Fail to load tutorial " + names[index];
            NLOG("gui", kLogError, NLOG_LOCATION, outError);
            return false;
        }
    }
    NLOG("gui", kLogNotice, "Checked ", names.size(), " tutorials");
    return true;
}

} // namespace

void AddEditorCommands(ElementCatalog& ioCatalog)
{
    ioCatalog.mOpenAboutBox = OpenAboutBox;
    ioCatalog.mFocusSearchBar = FocusSearchBar;
    ioCatalog.mTutorialNames = GetTutorialNames;
    ioCatalog.mCheckTutorials = CheckTutorialsAreValid;
}

} // namespace Norvane::JuceNorvaneLib::Editor
