#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// What the mapping manager drives on a view that shows the destination of a mappable (the editor's
// param selector): its text, its mapped state, its int signals and whether it takes clicks. The
// manager keeps the views of each mappable, not owned; a view registers and unregisters itself.
// Message thread only.
class IParamSelectionView
{
public:
    virtual ~IParamSelectionView() = default;

    // -1: the view stands for the whole mappable.
    virtual int32_t GetMappingIndex() const = 0;
    // Whether the view shows the destination's prefix before its name.
    virtual bool ShowsPrefix() const = 0;
    virtual void SetMapped(bool inMapped) = 0;
    virtual void SetDisplayedText(const std::string& inText) = 0;
    virtual void Repaint() = 0;
    // Mouse clicks reach the view and its children.
    virtual void InterceptClicks() = 0;
    // One of the view's int signals ("SetParamDefined", "SetNbDiscretizationSteps", "SetBipolar",
    // "EnableClick").
    virtual void Emit(const std::string& inSignal, int32_t inValue) = 0;
};

} // namespace Norvane::WrapperLib
