#include "DeclarativeUI/BaseView.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// What the base view asks of its GUI builder.

bool BaseView::IsBuilderDebugOn() const
{
    return false;
}

void BaseView::SetBuilderDebugListener() {}

void BaseView::ClearBuilderDebugListener() {}

std::string BaseView::GetBuilderLastError() const
{
    return {};
}

void BaseView::ReloadBuilderImages() {}

void BaseView::SaveCurrentComponentBounds() {}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
