#pragma once

namespace Norvane::JuceNorvaneLib {

// A parameter controller that can set its value as the plug-in's own work rather than a user's
// edit: no edit gesture, no undo record and no modified mark (a generator moving a parameter on a
// timer writes this way). Controllers without it take a plain SetValue.
class INonUserEditWriter
{
public:
    virtual ~INonUserEditWriter() = default;
    virtual void SetValueNotUserEdit(float inValue) = 0;
};

} // namespace Norvane::JuceNorvaneLib
