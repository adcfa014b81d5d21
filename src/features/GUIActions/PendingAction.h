#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

// A GUI action class whose behaviour is not built yet: named by its title, with named signals and
// slots that can be wired (none registered); the first one made of each class logs that the class
// is not built yet.
class PendingAction : public DeclarativeUI::ISmartComponentListener,
                      public DeclarativeUI::Signals,
                      public DeclarativeUI::Slots
{
public:
    PendingAction(const std::string& inTitle, const char* inClassName);
    ~PendingAction() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    const char* GetPendingClassName() const { return mClassName; }

private:
    const char* mClassName;
};

} // namespace Norvane::JuceNorvaneLib
