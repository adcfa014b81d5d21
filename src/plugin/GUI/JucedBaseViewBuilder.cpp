#include "GUI/JucedBaseView.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "GUI/JucedViewComp.h"
#include "VST3/BaseController.h"


namespace Norvane::WrapperLib {

// What the editor view asks of its GUI builder.

void JucedBaseView::FocusSearchBar()
{
    if (mBuilder)
        mBuilder->FocusSearchBar();
}

void JucedBaseView::Zoom(bool inIn)
{
    if (!mController || !mBuilder)
        return;
    if (inIn)
        mBuilder->ZoomIn();
    else
        mBuilder->ZoomOut();
}

bool JucedBaseView::IsNKSHost() const
{
    return mBuilder && mBuilder->GetContext().mNksHost;
}

void JucedBaseView::ShowUndoMessage(const std::string& inText)
{
    if (!mBuilder || !mBuilder->GetContext().mMessageManager)
        return;
    // The message panel shows a text through its "ShowNotification" slot for two seconds.
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
    if (mBuilder->GetContext().mMessageManager->GetSlot("ShowNotification", entry))
        if (auto* slot = boost::any_cast<std::function<void(const std::string&)>>(&entry.mValue))
            (*slot)(inText);
}

void JucedBaseView::OpenAboutBox()
{
    if (mBuilder)
        mBuilder->OpenAboutBox();
}

void JucedBaseView::OpenAboutBoxForHost()
{
    RunOnJuceThread([this] { OpenAboutBox(); });
}

} // namespace Norvane::WrapperLib
