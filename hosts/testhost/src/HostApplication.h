#pragma once

#include "RunLoop.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "public.sdk/source/vst/hosting/pluginterfacesupport.h"

#include <atomic>
#include <mutex>
#include <string>

namespace Norvane::TestHost {

// The host context given to plug-in objects: the host's name, message and attribute-list
// creation, the interface-support query and, when the host runs one, the Linux run loop.
//
// Reference counted (plug-ins keep references to their context); create it with
// Steinberg::owned(new HostApplication(...)).
class HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    explicit HostApplication(const std::string& inName = "Norvane Test Host");
    virtual ~HostApplication() = default;
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    // The name in UTF-8; getName answers it in UTF-16, cut to 127 code units.
    void SetName(const std::string& inName);
    std::string GetName() const;

    // The run loop offered to plug-ins (queryInterface of Steinberg::Linux::IRunLoop); null
    // offers none.
    void SetRunLoop(RunLoop* inRunLoop);
    RunLoop* GetRunLoop() const;

    // IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 outName) override;
    // Creates host messages (IMessage) and attribute lists (IAttributeList).
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID inCid, Steinberg::TUID inIid,
                                                 void** outObject) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    mutable std::mutex mMutex;
    std::string mName;
    Steinberg::IPtr<RunLoop> mRunLoop;
    Steinberg::IPtr<Steinberg::Vst::PlugInterfaceSupport> mInterfaceSupport;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

} // namespace Norvane::TestHost
