#pragma once

#include "basictools/CSingleton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// One engine instance named by a "processor" node of the product's parameter file.
struct ProcessorDescriptor
{
    std::string mLibraryPath;           // "libpath64" "/" "libname" + the library extension
    std::string mProcessorInstanceName; // "instance"
    int32_t mProcessorId = -1;          // position in the table; -1 in the empty record
    bool mIsMain = false;
};

// The process-wide table of engine instances. Filled while the own instrument's parameter file is
// read (under the load-once mutex), read-only afterwards. Records are never removed, so an
// identifier is a position for the life of the module.
class ProcessorDescriptors : public CSingleton<ProcessorDescriptors>
{
public:
    ProcessorDescriptors() = default;

    // Appends a record whose id is its position. Empty strings are refused (logged, false).
    bool Add(const std::string& inLibraryPath, const std::string& inInstanceName, bool inIsMain);

    // The first record with that instance name; logs and answers the empty record when none.
    const ProcessorDescriptor& FindByName(const std::string& inInstanceName) const;

    // True when a record has that instance name (no log).
    bool Contains(const std::string& inInstanceName) const;

    // The first record marked main, in table order; the empty record when none is (no log).
    const ProcessorDescriptor& GetMainDescriptor() const;

    // The record of a processor id (its position); the empty record (logged) when out of range.
    const ProcessorDescriptor& Get(int32_t inProcessorId) const;
    // One line per record: "ProcessorDescriptor idx<n> Type:<library> Name:<instance> Id:<id>".
    std::string ToString() const;

    const std::vector<ProcessorDescriptor>& GetDescriptors() const { return mDescriptors; }
    const ProcessorDescriptor& GetEmptyDescriptor() const { return mEmptyDescriptor; }

private:
    std::vector<ProcessorDescriptor> mDescriptors;
    ProcessorDescriptor mEmptyDescriptor;
};

} // namespace Norvane::WrapperLib
