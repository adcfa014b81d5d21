#pragma once

#include "DeclarativeUI/SignalsSlots.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <functional>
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

} // namespace uitest
