/*
 * Checks how the module factory presents the product and how it lives under concurrent use. The
 * first test feeds texts longer and shorter than their fields through the three Make functions and
 * compares whole fields, byte by byte. The second lets several threads get and release the shared
 * factory at once.
 */
#include "VST3/PluginFactoryEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using Norvane::WrapperLib::ProductIdentity;

namespace {

// Takes all N bytes, zeros included. A completely filled field has no terminator, so reading it as
// a C string would run past its end.
template <size_t N>
std::string Field(const char8 (&inField)[N])
{
    return std::string(inField, N);
}

// Builds the expected content of a field that is longer than its text: the text followed by zeros
// up to the field's size.
std::string Padded(const std::string& inText, size_t inSize)
{
    std::string text = inText;
    text.resize(inSize, '\0');
    return text;
}

} // namespace

TEST(PluginFactoryEntry, CutsLongTextsAtTheirFieldsWithoutTerminator)
{
    const std::string vendor(70, 'v');
    const std::string name(80, 'n');
    const std::string subCategories(130, 's');
    // The vendor, name and subcategory texts are each a few characters too long, and the second
    // identifier has 21 characters for 16 bytes.
    const ProductIdentity identity{vendor.c_str(), "https://x.example", "mailto:a@x.example", "short",
                                   "0123456789abcdefEXTRA", name.c_str(), "1.2.3.4", "VST 3.6.13",
                                   subCategories.c_str()};

    const PFactoryInfo info = Norvane::WrapperLib::MakeFactoryInfo(identity);
    EXPECT_EQ(Field(info.vendor), vendor.substr(0, PFactoryInfo::kNameSize));
    EXPECT_EQ(Field(info.url), Padded("https://x.example", PFactoryInfo::kURLSize));
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    const PClassInfo2 processor = Norvane::WrapperLib::MakeProcessorClassInfo(identity);
    EXPECT_EQ(Field(processor.name), name.substr(0, PClassInfo::kNameSize));
    EXPECT_EQ(Field(processor.subCategories), subCategories.substr(0, PClassInfo2::kSubCategoriesSize));
    // A short identifier is zero padded, a long one cut to its 16 bytes.
    EXPECT_EQ(std::string(processor.cid, sizeof(TUID)), Padded("short", sizeof(TUID)));
    const PClassInfo2 controller = Norvane::WrapperLib::MakeControllerClassInfo(identity);
    EXPECT_EQ(std::string(controller.cid, sizeof(TUID)), "0123456789abcdef");
    EXPECT_EQ(Field(controller.subCategories), Padded("", PClassInfo2::kSubCategoriesSize));
    EXPECT_EQ(Field(controller.version), Padded("1.2.3.4", PClassInfo2::kVersionSize));
}

namespace {

// The threaded test only counts classes and never creates an instance, so a creator that yields
// nothing is enough.
FUnknown* NoInstance(void*)
{
    return nullptr;
}

} // namespace

// Hosts (and the module's own VST2 entry, which holds the factory only while it makes an instance)
// get and release the factory on several threads: a get that meets the last release of another
// thread answers a live factory, never the one being destroyed.
TEST(PluginFactoryEntry, GetsThatMeetTheLastReleaseOnAnotherThreadAnswerALiveFactory)
{
    static const ProductIdentity identity{"Vendor", "https://x.example", "mailto:a@x.example", "processor",
                                          "controller", "Name", "1.0.0", "VST 3.6.13", "Instrument"};
    const Norvane::WrapperLib::ModuleClassCreators creators{&NoInstance, &NoInstance};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] {
            // Each thread releases at once, so the count often falls to zero while another thread
            // asks. Counting the two classes, processor and controller, makes each round really
            // use the factory.
            for (int round = 0; round < 20000; ++round)
            {
                IPluginFactory* factory = Norvane::WrapperLib::GetModuleFactory(identity, creators);
                if (!factory || factory->countClasses() != 2)
                    ++failures;
                if (factory)
                    factory->release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
