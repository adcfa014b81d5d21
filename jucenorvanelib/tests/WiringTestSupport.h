#pragma once

#include "CException.h"

#include <functional>
#include <string>

namespace wiringtest {

// The message of the CException that the build throws, without its location; "no error" when
// nothing is thrown.
inline std::string BuildError(const std::function<void()>& inBuild)
{
    try
    {
        inBuild();
    }
    catch (const Norvane::CException& inError)
    {
        const std::string text = inError.what();
        return text.substr(0, text.rfind('('));
    }
    return "no error";
}

} // namespace wiringtest
