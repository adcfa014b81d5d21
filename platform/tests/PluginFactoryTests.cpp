/*
 * Exercises the plug-in factory through its COM-style interface: class records go in, come back in
 * their three versions, and are turned into instances. The small create functions stand for the
 * outcomes the factory has to handle: an object, null and an exception. Objects made by
 * CreateCounted are tracked in the static Counted::sAlive, which the tests share and compare with
 * exact values, so a test has to bring it back to 0 before it ends. The remaining tests follow
 * reference counts, those of the factory itself and of the host context it holds.
 */
#include "vst3/PluginFactory.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

using namespace Steinberg;

namespace {

// A plug-in object that counts the live instances.
class Counted : public FUnknown
{
public:
    static int sAlive;
    Counted() { ++sAlive; }
    virtual ~Counted() { --sAlive; }
    // The macro returns by itself on a match, after adding a reference for the caller. The lines
    // below it run only for another interface, where the out pointer has to be cleared.
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        QUERY_INTERFACE(inIid, outObject, FUnknown::iid, FUnknown)
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mCount; }
    uint32 PLUGIN_API release() override
    {
        // The count is kept in a local because mCount is gone once the object has deleted itself.
        const uint32 count = --mCount;
        if (count == 0)
            delete this;
        return count;
    }
    // A new object already carries its creator's reference. A successful query raises it to 2, so
    // whoever created the object has to release once to leave the caller as sole owner.
    uint32 mCount = 1;
};
int Counted::sAlive = 0;

FUnknown* CreateCounted(void*)
{
    return new Counted;
}
FUnknown* CreateNothing(void*)
{
    return nullptr;
}
FUnknown* CreateThrowing(void*)
{
    throw std::runtime_error("construction failed");
}

// Copies exactly 16 bytes and no terminating zero, so the text needs at least 16 characters. The
// size is taken from the type: outCid itself is only a pointer here.
void Cid(TUID outCid, const char* inText)
{
    std::memcpy(outCid, inText, sizeof(TUID));
}

PClassInfo2 Record(const char* inCid, const char* inName)
{
    TUID cid;
    Cid(cid, inCid);
    return PClassInfo2(cid, PClassInfo::kManyInstances, "Category", inName, 1, "Sub", "", "1.0", "VST 3.6.13");
}

PFactoryInfo Info()
{
    return PFactoryInfo("Vendor", "https://vendor.example", "mailto:a@vendor.example", PFactoryInfo::kUnicode);
}

// Stops at a zero or after inMax units, whichever comes first, so a field filled to its last unit
// can be read without running into the next one.
std::u16string Text16(const char16* inText, size_t inMax)
{
    std::u16string text;
    for (size_t i = 0; i < inMax && inText[i] != 0; ++i)
        text.push_back(static_cast<char16_t>(inText[i]));
    return text;
}

} // namespace

TEST(PluginFactory, AnswersItsRecordsInEveryVersion)
{
    // owned() takes over the reference the factory was born with instead of adding one, so the
    // pointer's end of scope destroys the factory.
    IPtr<CPluginFactory> factory = owned(new CPluginFactory(Info()));
    const PClassInfo2 first = Record("AAAAAAAAAAAAAAAA", "First");
    const PClassInfo2 second = Record("BBBBBBBBBBBBBBBB", "Second");
    EXPECT_TRUE(factory->registerClass(&first, &CreateCounted));
    EXPECT_TRUE(factory->registerClass(&second, &CreateCounted));
    // The cast selects one of the registerClass overloads, which a bare nullptr would leave
    // ambiguous. A refused record must not be counted, hence 2 below.
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo2*>(nullptr), &CreateCounted));
    ASSERT_EQ(factory->countClasses(), 2);

    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Vendor");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    PClassInfo v1;
    // Indices follow the order of registration, so 1 is the second record.
    ASSERT_EQ(factory->getClassInfo(1, &v1), kResultOk);
    EXPECT_EQ(std::memcmp(v1.cid, second.cid, sizeof(TUID)), 0);
    EXPECT_STREQ(v1.name, "Second");
    EXPECT_EQ(v1.cardinality, PClassInfo::kManyInstances);

    PClassInfo2 v2;
    ASSERT_EQ(factory->getClassInfo2(0, &v2), kResultOk);
    // Compares the whole structure, including the bytes behind each text's terminating zero.
    EXPECT_EQ(std::memcmp(&v2, &first, sizeof v2), 0);

    PClassInfoW w;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &w), kResultOk);
    EXPECT_EQ(Text16(w.name, PClassInfo::kNameSize), u"First");
    EXPECT_EQ(Text16(w.sdkVersion, PClassInfoW::kVersionSize), u"VST 3.6.13");
    EXPECT_STREQ(w.subCategories, "Sub");
    EXPECT_EQ(w.classFlags, 1u);

    // The nearest invalid indices on both sides of the valid range 0 to 1.
    for (int32 index : {-1, 2})
    {
        EXPECT_EQ(factory->getClassInfo(index, &v1), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &v2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &w), kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
}

TEST(PluginFactory, WidensFullLengthTextsWithinTheirFields)
{
    // Every text fills its field: no terminating zero to stop at.
    const std::string name(PClassInfo::kNameSize, 'n');
    const std::string version(PClassInfo2::kVersionSize, 'v');
    const std::string sdk(PClassInfo2::kVersionSize, 's');
    TUID cid;
    Cid(cid, "CCCCCCCCCCCCCCCC");
    const PClassInfo2 record(cid, 1, "Category", name.c_str(), 7, "Sub", "Vendor", version.c_str(), sdk.c_str());
    // Makes sure that the record itself kept every character, so that a shorter text further down
    // can only come from the factory.
    EXPECT_EQ(std::memcmp(record.name, name.data(), name.size()), 0);

    IPtr<CPluginFactory> factory = owned(new CPluginFactory(Info()));
    factory->registerClass(&record, &CreateCounted);
    PClassInfoW w;
    // With a non-zero pattern underneath, a character the factory fails to write reads as 0x5555
    // and not as a convenient zero.
    std::memset(&w, 0x55, sizeof w);
    ASSERT_EQ(factory->getClassInfoUnicode(0, &w), kResultOk);
    EXPECT_EQ(Text16(w.name, PClassInfo::kNameSize), std::u16string(name.begin(), name.end()));
    EXPECT_EQ(Text16(w.version, PClassInfoW::kVersionSize), std::u16string(version.begin(), version.end()));
    EXPECT_EQ(Text16(w.sdkVersion, PClassInfoW::kVersionSize), std::u16string(sdk.begin(), sdk.end()));
    // The fields after each full one are intact.
    EXPECT_EQ(w.classFlags, 7u);
    EXPECT_EQ(Text16(w.vendor, PClassInfoW::kVendorSize), u"Vendor");
}

TEST(PluginFactory, UnicodeRecordsAreAnsweredInEightBitsToo)
{
    TUID cid;
    Cid(cid, "DDDDDDDDDDDDDDDD");
    // The third character lies outside ASCII. The 8-bit answer replaces it with one question mark,
    // so the text keeps its length: "Pi?no".
    const char16 name[] = {'P', 'i', 0x00E4, 'n', 'o', 0};
    const char16 version[] = {'2', '.', '0', 0};
    const PClassInfoW record(cid, 1, "Category", name, 0, "", nullptr, version, version);
    IPtr<CPluginFactory> factory = owned(new CPluginFactory(Info()));
    ASSERT_TRUE(factory->registerClass(&record, &CreateCounted));
    PClassInfo2 v2;
    ASSERT_EQ(factory->getClassInfo2(0, &v2), kResultOk);
    EXPECT_STREQ(v2.name, "Pi?no");
    EXPECT_STREQ(v2.version, "2.0");
    PClassInfoW w;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &w), kResultOk);
    // The wide answer is the registered record byte for byte, so the character lost in the 8-bit
    // version survives here.
    EXPECT_EQ(std::memcmp(&w, &record, sizeof w), 0);
}

TEST(PluginFactory, CreatesInstancesOrSaysWhyNot)
{
    IPtr<CPluginFactory> factory = owned(new CPluginFactory(Info()));
    const PClassInfo2 made = Record("MMMMMMMMMMMMMMMM", "Made");
    const PClassInfo2 listed = Record("LLLLLLLLLLLLLLLL", "Listed");
    const PClassInfo2 empty = Record("EEEEEEEEEEEEEEEE", "Empty");
    const PClassInfo2 throwing = Record("TTTTTTTTTTTTTTTT", "Throwing");
    factory->registerClass(&made, &CreateCounted);
    // A class may be registered without a create function: it is listed, but asking for an
    // instance answers kNotImplemented.
    factory->registerClass(&listed, nullptr);
    factory->registerClass(&empty, &CreateNothing);
    factory->registerClass(&throwing, &CreateThrowing);
    EXPECT_TRUE(factory->isClassRegistered(FUID::fromTUID(made.cid)));

    struct Case
    {
        const char* mCid;
        // A reference is enough, since the interface ids bound to it are static objects that
        // outlive the table.
        const FUID& mIid;
        tresult mResult;
    };
    const Case cases[] = {
        {"MMMMMMMMMMMMMMMM", FUnknown::iid, kResultOk},
        {"MMMMMMMMMMMMMMMM", Vst::IComponent::iid, kNoInterface},
        {"LLLLLLLLLLLLLLLL", FUnknown::iid, kNotImplemented},
        {"EEEEEEEEEEEEEEEE", FUnknown::iid, kResultFalse},
        {"TTTTTTTTTTTTTTTT", FUnknown::iid, kResultFalse},
        {"UUUUUUUUUUUUUUUU", FUnknown::iid, kNoInterface},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mCid);
        // Starts as a non-null value, so that null after a failure shows that the factory cleared
        // it.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->createInstance(c.mCid, c.mIid, &object), c.mResult);
        if (c.mResult == kResultOk)
        {
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(Counted::sAlive, 1);
            // The caller holds the only reference.
            EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u);
        }
        else
        {
            EXPECT_EQ(object, nullptr);
        }
        // Also covers the case of the unsupported interface: the object is constructed, its query
        // fails, and the factory has to release it again.
        EXPECT_EQ(Counted::sAlive, 0);
    }
    void* object = nullptr;
    EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, &object), kInvalidArgument);
    EXPECT_EQ(factory->createInstance("MMMMMMMMMMMMMMMM", FUnknown::iid, nullptr), kInvalidArgument);
}

TEST(PluginFactory, StopsBeingTheModulesFactoryWithItsLastReference)
{
    // A plain pointer, because the test gives back every reference itself. A smart pointer would
    // release once more after the object is gone.
    auto* factory = new CPluginFactory(Info());
    gPluginFactory = factory;
    EXPECT_EQ(factory->addRef(), 2u);
    EXPECT_EQ(factory->release(), 1u);
    // Dropping from 2 to 1 must leave the global alone. Only the last release clears it, so that
    // no one reads a dangling pointer from it.
    EXPECT_EQ(gPluginFactory, factory);
    EXPECT_EQ(factory->release(), 0u);
    EXPECT_EQ(gPluginFactory, nullptr);
}

TEST(PluginFactory, AnswersItsInterfacesAndKeepsTheHostContext)
{
    IPtr<CPluginFactory> factory = owned(new CPluginFactory(Info()));
    for (const FUID* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid})
    {
        void* object = nullptr;
        ASSERT_EQ(factory->queryInterface(*iid, &object), kResultOk);
        // Gives back the reference the query added. Without this the factory would outlive its
        // smart pointer.
        static_cast<FUnknown*>(object)->release();
    }
    void* object = nullptr;
    EXPECT_EQ(factory->queryInterface(Vst::IComponent::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);

    Counted* context = new Counted;
    EXPECT_EQ(factory->setHostContext(context), kResultOk);
    // One reference from construction and one taken by the factory.
    EXPECT_EQ(context->mCount, 2u);
    EXPECT_EQ(factory->getHostContext(), context);
    // From here on the factory's reference alone keeps the context alive, so destroying the
    // factory has to bring the count of live objects to 0.
    context->release();
    factory = nullptr;
    EXPECT_EQ(Counted::sAlive, 0);
}
