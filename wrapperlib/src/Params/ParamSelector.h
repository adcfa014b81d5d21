#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

class ParamMappingMgr;

// The widget that shows (and lets the user choose) what a mappable drives: the mapping pages set its
// text and send it their signals. This body holds only what the mapping pages use; the editor's
// widget builds on it.
class ParamSelector
{
public:
    // Registers with the manager's list of the mappable (when the manager knows it).
    ParamSelector(ParamMappingMgr& inManager, uint32_t inMappable, int32_t inMappingIndex, bool inShowPrefix);
    virtual ~ParamSelector();

    ParamSelector(const ParamSelector&) = delete;
    ParamSelector& operator=(const ParamSelector&) = delete;

    uint32_t GetMappable() const { return mMappable; }
    // -1: the selector stands for the whole mappable.
    int32_t GetMappingIndex() const { return mMappingIndex; }
    bool ShowsPrefix() const { return mShowPrefix; }
    bool IsMapped() const { return mMapped; }
    void SetMapped(bool inMapped) { mMapped = inMapped; }

    virtual void SetDisplayedText(const std::string& inText) { mDisplayedText = inText; }
    const std::string& GetDisplayedText() const { return mDisplayedText; }
    virtual void Repaint() {}
    // Mouse clicks reach the selector and its children.
    virtual void InterceptClicks() { mInterceptsClicks = true; }
    bool InterceptsClicks() const { return mInterceptsClicks; }
    // Emits one of its int signals ("SetParamDefined", "SetNbDiscretizationSteps", "SetBipolar",
    // "EnableClick"); the last value of each is kept.
    virtual void Emit(const std::string& inSignal, int32_t inValue);
    // The last value emitted on a signal, -1 when never.
    int32_t LastEmitted(const std::string& inSignal) const;

private:
    ParamMappingMgr& mManager;
    uint32_t mMappable;
    int32_t mMappingIndex;
    bool mShowPrefix;
    bool mMapped = false;
    bool mInterceptsClicks = false;
    std::string mDisplayedText;
    std::vector<std::pair<std::string, int32_t>> mEmitted;
};

} // namespace Norvane::WrapperLib
