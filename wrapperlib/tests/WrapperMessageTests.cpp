/*
 * Exercises how a parameter value and a controller handle are packed into binary attributes of VST
 * 3 messages and unpacked again. The helpers build messages and reach the raw attribute bytes, so
 * the writer can be compared with a literal layout and the reader can be fed blocks of
 * inconsistent size. Refusals are checked through return values, output arguments that must stay
 * as they were, and captured log entries. The handle test also registers live objects with
 * InProcessHandles and follows their handles through a message.
 */
#include "NorvaneProcessor/InProcessHandles.h"
#include "NorvaneProcessor/WrapperMessage.h"

#include "ParamsTestLog.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Norvane::WrapperLib;
using namespace Steinberg;
using ::testing::ElementsAre;

namespace {

// A null id leaves the message without one, so a test can show that a writer sets the id itself or
// that its absence is refused.
IPtr<Vst::HostMessage> NewMessage(const char* inId = kWrapperMessageId)
{
    IPtr<Vst::HostMessage> message = owned(new Vst::HostMessage());
    if (inId)
        message->setMessageID(inId);
    return message;
}

// Copies the bytes out, so the result does not depend on later changes to the attribute. A missing
// attribute and a zero-length one both come back empty.
std::vector<uint8_t> AttributeBytes(Vst::IMessage* inMessage, const char* inAttribute = kWrapperParamAttribute)
{
    const void* data = nullptr;
    uint32 size = 0;
    if (inMessage->getAttributes()->getBinary(inAttribute, data, size) != kResultTrue)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Bypasses the writer, so a test can store headers whose declared size disagrees with the bytes
// present.
void SetAttribute(Vst::IMessage* inMessage, const std::vector<uint8_t>& inBytes)
{
    // The SDK's attribute copies with memcpy, which must not be given a null pointer even for 0 bytes.
    static const uint8_t kNothing = 0;
    const uint8_t* bytes = inBytes.empty() ? &kNothing : inBytes.data();
    inMessage->getAttributes()->setBinary(kWrapperParamAttribute, bytes, static_cast<uint32>(inBytes.size()));
}

// A message without an attribute list.
class BareMessage : public Vst::IMessage
{
public:
    const char* PLUGIN_API getMessageID() override { return mId; }
    void PLUGIN_API setMessageID(const char*) override {}
    // The id is right but the list is null, so a caller gets past the id check and fails on the
    // attributes.
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Constant counts never delete the object, which lives on the test's stack.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    const char* mId = kWrapperMessageId;
};

} // namespace

TEST(WrapperMessage, WritesTheFixedLittleEndianLayout)
{
    // No id is set here, so the check below proves that the writer supplies it.
    IPtr<Vst::HostMessage> message = NewMessage(nullptr);
    const float value = 0.75f;
    // Id 0x80000102 becomes 02 01 00 80 and size 4 becomes 04 00 00 00, least significant byte
    // first.
    ASSERT_TRUE(WriteWrapperParamMessage(0x80000102u, &value, 4, message));
    EXPECT_STREQ(message->getMessageID(), "norvanewrapperlibmsg");
    // The expected data bytes come from the float in memory, because the data block is copied as
    // it is; only the id and size have a fixed byte order.
    uint8_t valueBytes[4];
    std::memcpy(valueBytes, &value, 4);
    EXPECT_THAT(AttributeBytes(message),
                ElementsAre(0x02, 0x01, 0x00, 0x80, 0x04, 0x00, 0x00, 0x00, valueBytes[0], valueBytes[1],
                            valueBytes[2], valueBytes[3]));

    // An empty data block is the 8-byte header alone and reads back with size 0.
    IPtr<Vst::HostMessage> empty = NewMessage();
    ASSERT_TRUE(WriteWrapperParamMessage(7, nullptr, 0, empty));
    EXPECT_THAT(AttributeBytes(empty), ElementsAre(7, 0, 0, 0, 0, 0, 0, 0));
    uint32_t id = 0;
    const void* data = &id;
    // Starts at a wrong value, so the 0 expected below must come from the reader.
    uint32_t size = 99;
    ASSERT_TRUE(ReadWrapperParamMessage(empty, id, data, size));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(size, 0u);
}

TEST(WrapperMessage, ReadsTheDataInPlaceAndRefusesIncoherentSizes)
{
    IPtr<Vst::HostMessage> message = NewMessage();
    // Header bytes 05 00 00 80 give id 0x80000005, and 04 00 00 00 announces exactly the four data
    // bytes that follow.
    SetAttribute(message, {0x05, 0x00, 0x00, 0x80, 0x04, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF});
    uint32_t id = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(ReadWrapperParamMessage(message, id, data, size));
    EXPECT_EQ(id, 0x80000005u);
    ASSERT_EQ(size, 4u);
    const auto* bytes = static_cast<const uint8_t*>(data);
    EXPECT_THAT(std::vector<uint8_t>(bytes, bytes + 4), ElementsAre(0xDE, 0xAD, 0xBE, 0xEF));

    ScopedLogCapture log;
    // The header announces 8 data bytes, but the 12-byte block leaves only 4 after the header; the
    // log must report both figures.
    SetAttribute(message, {0x05, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 1, 2, 3, 4});
    EXPECT_FALSE(ReadWrapperParamMessage(message, id, data, size));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].mCategory, "message");
    EXPECT_EQ(log.Entries()[0].mLevel, "error");
    EXPECT_EQ(log.Entries()[0].mMessage,
              "incoherent data sizes \n[LOG] ## size = 4\n[LOG] ## uintdata[1] = 8\n[LOG] ## paramid = 5");
}

TEST(WrapperMessage, AnAttributeShorterThanItsHeaderIsRefusedUnread)
{
    ScopedLogCapture log;
    // All four lengths stop short of the 8-byte header, the last by a single byte.
    for (size_t length : {0u, 1u, 4u, 7u})
    {
        SCOPED_TRACE(length);
        IPtr<Vst::HostMessage> message = NewMessage();
        SetAttribute(message, std::vector<uint8_t>(length, 0xFF));
        // Sentinels: a refused read must leave all three outputs untouched.
        uint32_t id = 11;
        const void* data = nullptr;
        uint32_t size = 12;
        EXPECT_FALSE(ReadWrapperParamMessage(message, id, data, size));
        EXPECT_EQ(id, 11u);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 12u);
    }
    EXPECT_EQ(log.Entries().size(), 4u);
}

TEST(WrapperMessage, WriterRefusesOversizeOrMissingData)
{
    ScopedLogCapture log;
    IPtr<Vst::HostMessage> message = NewMessage();
    uint8_t byte = 1;
    // In 32 bits, adding the 8-byte header wraps 0xFFFFFFF8 to 0 and 0xFFFFFFFF to 7. Only one
    // byte backs the pointer, so the refusal has to come before any copy.
    EXPECT_FALSE(WriteWrapperParamMessage(1, &byte, 0xFFFFFFF8u, message));
    EXPECT_FALSE(WriteWrapperParamMessage(1, &byte, 0xFFFFFFFFu, message));
    EXPECT_FALSE(WriteWrapperParamMessage(1, nullptr, 4, message));
    // None of the refused writes may leave an attribute behind.
    EXPECT_TRUE(AttributeBytes(message).empty());
    EXPECT_EQ(log.Entries().size(), 3u);
}

TEST(WrapperMessage, ChecksIdAndAttributesWithTheirTexts)
{
    ScopedLogCapture log("internal info\n");
    uint32_t id = 0;
    const void* data = nullptr;
    uint32_t size = 0;

    IPtr<Vst::HostMessage> noId = NewMessage(nullptr);
    EXPECT_EQ(GetWrapperMessageAttributes(noId), nullptr);
    IPtr<Vst::HostMessage> otherId = NewMessage("other");
    EXPECT_FALSE(ReadWrapperParamMessage(otherId, id, data, size));
    BareMessage bare;
    EXPECT_FALSE(ReadWrapperParamMessage(&bare, id, data, size));
    // The four bytes of id serve as valid data, so the missing attribute list is what causes the
    // refusal.
    EXPECT_FALSE(WriteWrapperParamMessage(1, &id, 4, &bare));

    // A handle message is a wrapper message without a value.
    IPtr<Vst::HostMessage> handleOnly = NewMessage(nullptr);
    ASSERT_TRUE(WriteControllerHandleMessage(42, handleOnly));
    EXPECT_FALSE(ReadWrapperParamMessage(handleOnly, id, data, size));

    // One text per refusal, in call order; the bare message gives the same text for reading and
    // for writing. The strings are compared whole, so their spelling counts.
    std::vector<std::string> expected = {"this message has no id", "the msg id received is not correct",
                                         "could not retrive attributes", "could not retrive attributes",
                                         "get binary of vst3 message to processor failed, maybe no attribute of this type "};
    EXPECT_EQ(log.Messages(), expected);
    EXPECT_EQ(log.Entries()[4].mCategory, "internal");
    EXPECT_EQ(log.Entries()[4].mLevel, "info");
}

TEST(WrapperMessage, ControllerHandleTravelsAsAHandleNotAnAddress)
{
    // Two objects of different types, so that a handle can also be resolved with the wrong type.
    int controller = 0;
    double other = 0.0;
    const uint64_t handle = InProcessHandles::Register(&controller);
    ASSERT_NE(handle, 0u);

    IPtr<Vst::HostMessage> message = NewMessage(nullptr);
    ASSERT_TRUE(WriteControllerHandleMessage(handle, message));
    EXPECT_EQ(AttributeBytes(message, kControllerToProcessorAttribute).size(), 8u);
    uint64_t received = 0;
    ASSERT_TRUE(ReadControllerHandleMessage(message, received));
    EXPECT_EQ(received, handle);
    EXPECT_EQ(InProcessHandles::Resolve<int>(received), &controller);

    // A value that is an address, a handle of another type or a forgotten handle resolves to nothing.
    EXPECT_EQ(InProcessHandles::Resolve<int>(reinterpret_cast<uintptr_t>(&controller)), nullptr);
    const uint64_t otherHandle = InProcessHandles::Register(&other);
    EXPECT_EQ(InProcessHandles::Resolve<int>(otherHandle), nullptr);
    EXPECT_EQ(InProcessHandles::Resolve<double>(otherHandle), &other);
    InProcessHandles::Unregister(handle);
    InProcessHandles::Unregister(otherHandle);
    EXPECT_EQ(InProcessHandles::Resolve<int>(handle), nullptr);
    EXPECT_NE(InProcessHandles::Register(&controller), handle); // never reused

    // Fewer than 8 bytes are zero-extended; an empty attribute is no handle.
    IPtr<Vst::HostMessage> shortHandle = NewMessage();
    // Least significant byte first: 34 12 reads as 0x1234, with the six absent bytes taken as
    // zero.
    const uint8_t two[2] = {0x34, 0x12};
    shortHandle->getAttributes()->setBinary(kControllerToProcessorAttribute, two, 2);
    ASSERT_TRUE(ReadControllerHandleMessage(shortHandle, received));
    EXPECT_EQ(received, 0x1234u);
    IPtr<Vst::HostMessage> none = NewMessage();
    // A failed read must keep this 5.
    received = 5;
    EXPECT_FALSE(ReadControllerHandleMessage(none, received));
    EXPECT_EQ(received, 5u);
}
