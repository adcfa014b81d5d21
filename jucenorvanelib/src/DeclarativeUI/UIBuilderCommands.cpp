// The commands of a built editor that only the builder can answer: it knows the components by name.
#include "DeclarativeUI/UIBuilder.h"

#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "GUIActions/LayoutActions.h"
#include "widgets/BrowserWidgets.h"
#include "widgets/ControlWidgets.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

void UIBuilder::OpenAboutBox()
{
    // The cast gives null for a missing component and for one of another type, such as the plain
    // placeholder the factory makes for "aboutpanel" in slot builders, so both cases end at the
    // log line.
    if (auto* panel = dynamic_cast<AboutPanel*>(mContext.FindComponent("AboutPanel")))
    {
        panel->Open(std::string());
        return;
    }
    NLOG("gui", kLogError, NLOG_LOCATION, "No component called AboutPanel");
}

void UIBuilder::FocusSearchBar()
{
    // Lookup and cast are separate steps here: a missing component is logged, while one of another
    // type is passed over silently.
    SmartComponent* component = mContext.FindComponent("searchbar");
    if (!component)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "No component called searchbar");
        return;
    }
    auto* searchBar = dynamic_cast<SmartSearchBarPresetBrowser*>(component);
    if (!searchBar)
        return;
    searchBar->SetFocused(true);
    searchBar->Focus();
    searchBar->MoveCaretToEnd();
}

std::vector<std::string> UIBuilder::GetTutorialNames()
{
    // Without a tutorial action the caller gets an empty list, not an error.
    if (!mTutorialAction)
        return {};
    return mTutorialAction->GetTutorialNames();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
