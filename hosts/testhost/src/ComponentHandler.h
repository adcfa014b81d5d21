#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace Norvane::TestHost {

// The host side of an edit controller's edits: records every call, in order, from any thread.
//
// Reference counted; create it with Steinberg::owned(new ComponentHandler).
class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    enum class Kind
    {
        BeginEdit,
        PerformEdit,
        EndEdit,
        RestartComponent,
    };

    struct Edit
    {
        Kind mKind;
        Steinberg::Vst::ParamID mId;      // 0 for RestartComponent
        Steinberg::Vst::ParamValue mValue; // PerformEdit only
        Steinberg::int32 mFlags;           // RestartComponent only
        std::thread::id mThread;           // the thread the controller called on
    };

    ComponentHandler() = default;
    virtual ~ComponentHandler() = default;
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;

    std::vector<Edit> GetEdits() const;
    size_t GetEditCount() const;
    void Clear();

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID inId) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID inId,
                                              Steinberg::Vst::ParamValue inValueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID inId) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 inFlags) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    void Record(Kind inKind, Steinberg::Vst::ParamID inId, Steinberg::Vst::ParamValue inValue, Steinberg::int32 inFlags);

    mutable std::mutex mMutex;
    std::vector<Edit> mEdits;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

} // namespace Norvane::TestHost
