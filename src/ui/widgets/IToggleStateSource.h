#pragma once

namespace Norvane::JuceNorvaneLib {

// What a toggle button offers the decorations that follow its state.
class IToggleStateSource
{
public:
    virtual ~IToggleStateSource() = default;
    virtual bool GetToggleState() const = 0;
};

} // namespace Norvane::JuceNorvaneLib
