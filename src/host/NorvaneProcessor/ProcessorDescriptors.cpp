/*
 * Keeps engine instances in the order they are added and finds them by name, main mark or id. Add
 * gives each record its position as id, so Get indexes the table directly, while the other lookups
 * walk it from the start. A lookup that finds no record answers the shared empty one, which
 * callers can tell by its id of -1.
 */
#include "NorvaneProcessor/ProcessorDescriptors.h"

#include "basictools/CLog.h"

#include <sstream>

namespace Norvane::WrapperLib {

bool ProcessorDescriptors::Add(const std::string& inLibraryPath, const std::string& inInstanceName, bool inIsMain)
{
    if (inLibraryPath.empty() || inInstanceName.empty())
    {
        NLOG("description", kLogError, "empty id or type of descriptor");
        return false;
    }
    ProcessorDescriptor descriptor;
    descriptor.mLibraryPath = inLibraryPath;
    descriptor.mProcessorInstanceName = inInstanceName;
    // The size before the append is the index the record will get: the third record added gets id
    // 2.
    descriptor.mProcessorId = static_cast<int32_t>(mDescriptors.size());
    descriptor.mIsMain = inIsMain;
    // Growing the vector may move the records, so a reference handed out earlier must not be kept
    // across an Add.
    mDescriptors.push_back(std::move(descriptor));
    return true;
}

const ProcessorDescriptor& ProcessorDescriptors::FindByName(const std::string& inInstanceName) const
{
    // Add does not refuse duplicate names; a later record with the same name is reachable by id
    // only.
    for (const ProcessorDescriptor& descriptor : mDescriptors)
        if (descriptor.mProcessorInstanceName == inInstanceName)
            return descriptor;
    NLOG("description", kLogError, "ProcessorDescriptors: processor not found: ", inInstanceName);
    return mEmptyDescriptor;
}

bool ProcessorDescriptors::Contains(const std::string& inInstanceName) const
{
    for (const ProcessorDescriptor& descriptor : mDescriptors)
        if (descriptor.mProcessorInstanceName == inInstanceName)
            return true;
    return false;
}

const ProcessorDescriptor& ProcessorDescriptors::GetMainDescriptor() const
{
    for (const ProcessorDescriptor& descriptor : mDescriptors)
        if (descriptor.mIsMain)
            return descriptor;
    return mEmptyDescriptor;
}

const ProcessorDescriptor& ProcessorDescriptors::Get(int32_t inProcessorId) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (inProcessorId < 0 || static_cast<size_t>(inProcessorId) >= mDescriptors.size())
    {
        NLOG("description", kLogError, "parameter not found");
        return mEmptyDescriptor;
    }
    return mDescriptors[static_cast<size_t>(inProcessorId)];
}

std::string ProcessorDescriptors::ToString() const
{
    std::ostringstream text;
    for (size_t i = 0; i < mDescriptors.size(); ++i)
    {
        const ProcessorDescriptor& descriptor = mDescriptors[i];
        text << "ProcessorDescriptor idx" << i << " Type:" << descriptor.mLibraryPath
             << " Name:" << descriptor.mProcessorInstanceName << " Id:" << descriptor.mProcessorId << "\n";
    }
    return text.str();
}

} // namespace Norvane::WrapperLib
