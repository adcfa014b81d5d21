/*
 * Packs and unpacks the binary attributes of the VST3 messages that carry parameter values and a
 * 64-bit handle. Both readers go through GetWrapperMessageAttributes, which checks the message id,
 * while both writers set that id themselves before they ask for the attributes. Integers are put
 * together byte by byte, so the layout depends neither on the machine's byte order nor on the
 * alignment of the message's buffer. A failure is answered with false or null, and no state is
 * kept between calls.
 */
#include "NorvaneProcessor/WrapperMessage.h"

#include "CLog.h"

#include <cstring>
#include <new>
#include <vector>

using namespace Steinberg;

namespace Norvane::WrapperLib {

namespace {

// Each byte is widened to 32 unsigned bits before its shift, because a plain uint8_t would become
// a signed int and a top byte of 0x80 or more would not fit after a shift by 24. The bytes 01 02
// 00 80 give 0x80000201. The caller guarantees four readable bytes.
uint32_t ReadLittleEndian32(const uint8_t* inBytes)
{
    return static_cast<uint32_t>(inBytes[0]) | static_cast<uint32_t>(inBytes[1]) << 8 |
           static_cast<uint32_t>(inBytes[2]) << 16 | static_cast<uint32_t>(inBytes[3]) << 24;
}

void WriteLittleEndian32(uint8_t* outBytes, uint32_t inValue)
{
    // The cast keeps the low eight bits of the shifted value, so 0x80000201 is stored as 01 02 00
    // 80.
    for (int i = 0; i < 4; ++i)
        outBytes[i] = static_cast<uint8_t>(inValue >> (8 * i));
}

} // namespace

Vst::IAttributeList* GetWrapperMessageAttributes(Vst::IMessage* inMessage)
{
    const char* messageId = inMessage ? inMessage->getMessageID() : nullptr;
    if (!messageId)
    {
        NLOG("message", kLogError, "this message has no id");
        return nullptr;
    }
    // Compared by content, since the pointer comes from the message and need not be the constant
    // itself.
    if (std::strcmp(messageId, kWrapperMessageId) != 0)
    {
        NLOG("message", kLogError, "the msg id received is not correct");
        return nullptr;
    }
    Vst::IAttributeList* attributes = inMessage->getAttributes();
    if (!attributes)
    {
        NLOG("message", kLogError, "could not retrive attributes");
        return nullptr;
    }
    return attributes;
}

bool ReadWrapperParamMessage(Vst::IMessage* inMessage, uint32_t& outParamId, const void*& outData, uint32_t& outSize)
{
    // A wrong or absent id has been logged by this call already, so the refusal below stays
    // silent.
    Vst::IAttributeList* attributes = GetWrapperMessageAttributes(inMessage);
    if (!attributes)
        return false;

    const void* data = nullptr;
    uint32 attributeSize = 0;
    // A message with the right id may carry the handle attribute instead, which is why this
    // failure is logged as information and not as an error.
    if (attributes->getBinary(kWrapperParamAttribute, data, attributeSize) != kResultTrue)
    {
        NLOG("internal", kLogInfo, "get binary of vst3 message to processor failed, maybe no attribute of this type ");
        return false;
    }
    // The header must be there before anything is read from it.
    if (attributeSize < kWrapperParamHeaderSize || !data)
    {
        NLOG("message", kLogError, "wrapper message shorter than its header ",
             CLogWatchItem<uint32_t>{"size", attributeSize});
        return false;
    }

    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t paramId = ReadLittleEndian32(bytes);
    const uint32_t declaredSize = ReadLittleEndian32(bytes + 4);
    // The check against the header size keeps this subtraction from wrapping: an attribute of 12
    // bytes leaves 4, one of 8 bytes leaves 0.
    const uint32_t size = attributeSize - kWrapperParamHeaderSize;
    outParamId = paramId;
    // The size handed out is the one counted from the attribute, not the declared one, so outData
    // and outSize stay inside the attribute even when the header disagrees. A 12-byte attribute
    // that declares 100 gives a size of 4 and the answer false.
    outSize = size;
    outData = bytes + kWrapperParamHeaderSize;
    if (declaredSize == size)
        return true;

    NLOG("message", kLogError, "incoherent data sizes ", CLogWatchItem<uint32_t>{"size", size},
         CLogWatchItem<uint32_t>{"uintdata[1]", declaredSize}, CLogWatchItem<uint32_t>{"paramid", paramId});
    return false;
}

bool WriteWrapperParamMessage(uint32_t inParamId, const void* inData, uint32_t inSize, Vst::IMessage* inMessage)
{
    // The upper limit keeps the sum of data and header within 32 bits: 0xFFFFFFF7 data bytes make
    // exactly 0xFFFFFFFF. A null pointer is accepted with a size of 0 and gives a message that
    // holds the header alone.
    if (inSize > kWrapperParamMaxDataSize || (!inData && inSize > 0))
    {
        NLOG("message", kLogError, "wrapper message data refused ", CLogWatchItem<uint32_t>{"size", inSize},
             CLogWatchItem<uint32_t>{"paramid", inParamId});
        return false;
    }
    if (!inMessage)
    {
        NLOG("message", kLogError, "could not retrive attributes");
        return false;
    }
    inMessage->setMessageID(kWrapperMessageId);
    Vst::IAttributeList* attributes = inMessage->getAttributes();
    if (!attributes)
    {
        NLOG("message", kLogError, "could not retrive attributes");
        return false;
    }

    std::vector<uint8_t> buffer;
    // The caller's size decides how much is allocated, so running out of memory is turned into an
    // ordinary refusal.
    try
    {
        buffer.resize(static_cast<size_t>(inSize) + kWrapperParamHeaderSize);
    }
    catch (const std::bad_alloc&)
    {
        NLOG("internal", kLogError, "set binary of vst3 message to processor failed: ");
        return false;
    }
    WriteLittleEndian32(buffer.data(), inParamId);
    WriteLittleEndian32(buffer.data() + 4, inSize);
    // With a size of 0 the source pointer may be null, which memcpy does not allow even for zero
    // bytes.
    if (inSize > 0)
        std::memcpy(buffer.data() + kWrapperParamHeaderSize, inData, inSize);

    if (attributes->setBinary(kWrapperParamAttribute, buffer.data(), static_cast<uint32>(buffer.size())) !=
        kResultTrue)
    {
        NLOG("internal", kLogError, "set binary of vst3 message to processor failed: ");
        return false;
    }
    return true;
}

bool WriteControllerHandleMessage(uint64_t inHandle, Vst::IMessage* inMessage)
{
    if (!inMessage)
        return false;
    inMessage->setMessageID(kWrapperMessageId);
    Vst::IAttributeList* attributes = inMessage->getAttributes();
    if (!attributes)
    {
        NLOG("message", kLogError, "could not retrive attributes");
        return false;
    }
    // Low byte first: the handle 0x0102 becomes 02 01 followed by six zero bytes.
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(inHandle >> (8 * i));
    return attributes->setBinary(kControllerToProcessorAttribute, bytes, sizeof(bytes)) == kResultTrue;
}

bool ReadControllerHandleMessage(Vst::IMessage* inMessage, uint64_t& outHandle)
{
    Vst::IAttributeList* attributes = GetWrapperMessageAttributes(inMessage);
    if (!attributes)
        return false;
    const void* data = nullptr;
    uint32 size = 0;
    // An empty attribute is refused too, so it cannot pass for the handle 0. outHandle is left
    // untouched on failure.
    if (attributes->getBinary(kControllerToProcessorAttribute, data, size) != kResultTrue || !data || size == 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t handle = 0;
    // The bound of 8 ignores further bytes and keeps the shift below 64, where it would be
    // undefined. The two bytes 02 01 give 0x0102.
    for (uint32 i = 0; i < size && i < 8; ++i)
        handle |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    outHandle = handle;
    return true;
}

} // namespace Norvane::WrapperLib
