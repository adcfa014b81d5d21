#pragma once

#include "Editor/ViewComp.h"

namespace testsupport {

// Mesa's OpenGL context may take long to come up on a loaded machine: while this lives, a view
// waits that long for it instead of giving up after its usual delay and painting in software.
struct LongContextWait
{
    static constexpr int kMs = 120000;
    using View = Norvane::JuceNorvaneLib::DeclarativeUI::ViewComp;
    LongContextWait() { View::SetContextWaitMs(kMs); }
    ~LongContextWait() { View::SetContextWaitMs(View::kContextWaitMs); }
    LongContextWait(const LongContextWait&) = delete;
    LongContextWait& operator=(const LongContextWait&) = delete;
};

} // namespace testsupport
