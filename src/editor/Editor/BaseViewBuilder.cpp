/*
 * Holds the view's calls into its builder, each guarded so that a view without one does nothing,
 * or returns false or an empty string.
 */
#include "Editor/BaseView.h"

#include "DeclarativeUI/UIBuilder.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// What the base view asks of its GUI builder.

void BaseView::SetUIBuilder(UIBuilder* inBuilder)
{
    // The old builder must drop the toolbar's tracker before the pointer changes, as it cannot be
    // reached through this view afterwards.
    if (mDebugToolbarShown)
        ClearBuilderDebugListener();
    mBuilder = inBuilder;
    if (mBuilder)
        SetDebugToolbarVisible(IsBuilderDebugOn());
}

bool BaseView::IsBuilderDebugOn() const
{
    // Read from the context at each call, so a changed debug flag counts at once.
    return mBuilder && mBuilder->GetContext().mDebugMode;
}

void BaseView::SetBuilderDebugListener()
{
    if (mBuilder)
        mBuilder->SetDebugListener(mDebugToolbar.GetComponentTracker());
}

void BaseView::ClearBuilderDebugListener()
{
    if (mBuilder)
        mBuilder->SetDebugListener(nullptr);
}

std::string BaseView::GetBuilderLastError() const
{
    return mBuilder ? mBuilder->GetLastError() : std::string();
}

void BaseView::ReloadBuilderImages()
{
    if (mBuilder)
        mBuilder->UpdateImagesForResolution();
}

void BaseView::SaveCurrentComponentBounds()
{
    if (mBuilder)
        mBuilder->SaveComponentBoundsInFile(mDebugToolbar.GetCurrentComponent(), mBuilder->GetXmlPath());
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
