#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

// A widget class of the GUI XML whose own drawing and behaviour are not built yet. It is a plain
// smart component named by its title, so that a GUI naming it builds, lays out and wires its
// children; the first one made of each class logs that the class is not built yet.
class PendingWidget : public DeclarativeUI::SmartComponent
{
public:
    PendingWidget(const std::string& inTitle, const char* inClassName);

    const char* GetPendingClassName() const { return mClassName; }

    // Logs "<class> is not built yet" the first time it is asked for a class name; true then.
    static bool LogNotBuiltOnce(const char* inClassName);
    // Whether the class has been logged as not built yet in this process.
    static bool IsLoggedNotBuilt(const std::string& inClassName);

private:
    const char* mClassName;
};

} // namespace Norvane::JuceNorvaneLib
