#include "GUIActions/LayoutActions.h"

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/ControlWidgets.h"

namespace Norvane::JuceNorvaneLib {

void TabbedGroup::InitFromXml(rapidxml::xml_node<char>* inElement, const std::string&,
                              DeclarativeUI::UIBuilderContext& ioContext)
{
    mSetActiveOnShow = DeclarativeUI::UIBuilderUtils::GetBoolAttribute("set-active-on-show", inElement, nullptr, false,
                                                                       ioContext);
}

void TabbedGroup::AddTab(Button* inButton, DeclarativeUI::SmartComponent* inPage,
                         DeclarativeUI::SmartComponent* inOffPage)
{
    mTabs.push_back({inButton, inPage, inOffPage});
    if (!mOffPage && inOffPage)
        mOffPage = inOffPage;
}

void TabbedGroup::SetActivePage(int inIndex, bool)
{
    if (inIndex < 0 || inIndex >= static_cast<int>(mTabs.size()))
        return;
    mActivePage = inIndex;
    for (int i = 0; i < static_cast<int>(mTabs.size()); ++i)
    {
        const Tab& tab = mTabs[static_cast<size_t>(i)];
        if (tab.mPage)
            tab.mPage->setVisible(i == inIndex);
        if (tab.mButton)
            tab.mButton->SetToggleState(i == inIndex);
    }
}

void TabbedGroup::SetSingleTabState(bool inOn)
{
    mSingleTabState = inOn ? 1 : 0;
    if (mTabs.size() != 1)
        return;
    const Tab& tab = mTabs.front();
    if (tab.mButton)
        tab.mButton->SetToggleState(inOn);
    if (tab.mPage)
        tab.mPage->setVisible(inOn);
    if (tab.mOffPage)
        tab.mOffPage->setVisible(!inOn);
}

} // namespace Norvane::JuceNorvaneLib
