// Feeds arbitrary bytes to the zip reader. Format errors are CException; anything else that
// escapes (another exception, a crash, a leak or an oversized allocation) is a finding.
#include "ZipFile.h"

#include "CException.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(inData), inSize));
    Norvane::zip::ZipFile zip;
    try
    {
        zip.Read(stream);
    }
    catch (const Norvane::CException&)
    {
        return 0;
    }
    // What was read is consistent: every record has its content, and writing it back works.
    for (const auto& entry : zip.GetEntries())
        if (zip.GetData().count(entry.mFileName) == 0)
            __builtin_trap();
    std::ostringstream out;
    zip.Write(out);
    return 0;
}
