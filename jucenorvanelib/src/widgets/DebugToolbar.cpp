#include "widgets/DebugToolbar.h"

namespace Norvane::JuceNorvaneLib {

DebugToolbar::DebugToolbar() : SmartComponent("Debug Toolbar")
{
    setSize(kWidth, kHeight);
}

DebugToolbar::~DebugToolbar() = default;

void DebugToolbar::AddButton(const std::string&) {}
void DebugToolbar::ClearButtons() {}

} // namespace Norvane::JuceNorvaneLib
