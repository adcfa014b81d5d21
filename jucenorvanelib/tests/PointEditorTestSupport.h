#pragma once

#include "BoundControlTestSupport.h"
#include "DeclarativeUI/SignalsSlots.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace uitest {

// Calls the slot of that name and signature on an object, failing the test when it has none.
template <typename Signature, typename... Args>
void CallSlot(Norvane::JuceNorvaneLib::DeclarativeUI::Slots& ioObject, const std::string& inName, Args... inArgs)
{
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(ioObject.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<Signature>>(entry.mValue)(inArgs...);
}

// Each parameter of the map was last written the value given for it; every other one was never
// written.
inline void ExpectLastWrites(const std::map<int32_t, boundtest::Parameter>& inParameters,
                             const std::map<int32_t, float>& inWritten)
{
    for (const auto& [id, parameter] : inParameters)
    {
        const auto written = inWritten.find(id);
        if (written == inWritten.end())
        {
            EXPECT_TRUE(parameter.mWrites.empty()) << "p" << id;
            continue;
        }
        ASSERT_FALSE(parameter.mWrites.empty()) << "p" << id;
        EXPECT_NEAR(parameter.mWrites.back(), written->second, 1e-4f) << "p" << id;
    }
}

} // namespace uitest
