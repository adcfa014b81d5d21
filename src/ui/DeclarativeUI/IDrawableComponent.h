#pragma once

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The mix-in of components into which the user draws with the mouse. A widget laid over such a
// component (a range selector over its keyboard) clears the flag while it takes a gesture for
// itself, so the two never act on one drag.
class IDrawableComponent
{
public:
    virtual ~IDrawableComponent() = default;

    bool mDrawingEnabled = true;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
