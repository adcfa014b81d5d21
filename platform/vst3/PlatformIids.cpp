// Interface identifiers that the SDK subset declares but defines nowhere: the editor view and its
// frame (needed by the SDK's plug-in view and edit controller sources) and the Linux run-loop
// interfaces through which a host drives a plug-in's event loop.
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg {

DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)

namespace Linux {

DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IRunLoop)

} // namespace Linux

} // namespace Steinberg
