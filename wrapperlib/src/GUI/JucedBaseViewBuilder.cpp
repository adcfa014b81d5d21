#include "GUI/JucedBaseView.h"

namespace Norvane::WrapperLib {

// What the editor view asks of its GUI builder.

void JucedBaseView::FocusSearchBar() {}

void JucedBaseView::Zoom(bool) {}

bool JucedBaseView::IsNKSHost() const
{
    return false;
}

void JucedBaseView::ShowUndoMessage(const std::string&) {}

void JucedBaseView::OpenAboutBox() {}

void JucedBaseView::Rebuild() {}

} // namespace Norvane::WrapperLib
