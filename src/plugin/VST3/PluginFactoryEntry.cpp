#include "VST3/PluginFactoryEntry.h"

#include "vst3/PluginFactory.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace Norvane::WrapperLib {

namespace {

void CopyClassId(TUID outCid, const char* inText)
{
    std::memset(outCid, 0, sizeof(TUID));
    if (inText)
        std::memcpy(outCid, inText, strnlen(inText, sizeof(TUID)));
}

// Copies a text up to the field's size and pads the rest with zeros; a longer text is cut at the
// field's size with no terminating zero.
template <size_t N>
void CopyText(char8 (&outField)[N], const char* inText)
{
    std::memset(outField, 0, N);
    if (inText)
        std::memcpy(outField, inText, strnlen(inText, N));
}

} // namespace

PFactoryInfo MakeFactoryInfo(const ProductIdentity& inIdentity)
{
    PFactoryInfo info;
    CopyText(info.vendor, inIdentity.mVendor);
    CopyText(info.url, inIdentity.mVendorUrl);
    CopyText(info.email, inIdentity.mVendorEmail);
    info.flags = PFactoryInfo::kUnicode;
    return info;
}

PClassInfo2 MakeProcessorClassInfo(const ProductIdentity& inIdentity)
{
    TUID cid;
    CopyClassId(cid, inIdentity.mProcessorClassId);
    return PClassInfo2(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, inIdentity.mProductName,
                       Vst::kDistributable, inIdentity.mProcessorSubCategories, nullptr, inIdentity.mClassVersion,
                       inIdentity.mSdkVersion);
}

PClassInfo2 MakeControllerClassInfo(const ProductIdentity& inIdentity)
{
    TUID cid;
    CopyClassId(cid, inIdentity.mControllerClassId);
    return PClassInfo2(cid, PClassInfo::kManyInstances, kVstComponentControllerClass, inIdentity.mProductName, 0,
                       nullptr, nullptr, inIdentity.mClassVersion, inIdentity.mSdkVersion);
}

IPluginFactory* GetModuleFactory(const ProductIdentity& inIdentity, const ModuleClassCreators& inCreators)
{
    try
    {
        std::lock_guard<std::mutex> lock(ModuleFactoryMutex());
        // A factory whose last reference another thread has just released is being destroyed: a
        // new one is made in its place.
        if (auto* existing = static_cast<CPluginFactory*>(gPluginFactory); existing && existing->TryAddRef())
            return existing;
        const ProductIdentity& identity = RecordModuleProductIdentity(inIdentity);
        // Built once per process; a factory made again after the last release reuses them.
        static const PFactoryInfo sFactoryInfo = MakeFactoryInfo(identity);
        static const PClassInfo2 sProcessorInfo = MakeProcessorClassInfo(identity);
        static const PClassInfo2 sControllerInfo = MakeControllerClassInfo(identity);
        static const ModuleClassCreators sCreators = inCreators;

        auto* factory = new CPluginFactory(sFactoryInfo);
        factory->registerClass(&sProcessorInfo, sCreators.mProcessor);
        factory->registerClass(&sControllerInfo, sCreators.mController);
        gPluginFactory = factory;
        return factory;
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace Norvane::WrapperLib
