#pragma once

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>

namespace Norvane::WrapperLib {

// Values travel between the edit controller and the audio component as connection-point messages
// with this id. A value message carries one binary attribute "setInternalParam":
//   offset 0: parameter id (uint32, little-endian; bit 31 = internal)
//   offset 4: data size n (uint32, little-endian)
//   offset 8: n data bytes (a float32 for a VST parameter's normalised value)
// The attribute is n + 8 bytes long.
constexpr const char* kWrapperMessageId = "norvanewrapperlibmsg";
constexpr const char* kWrapperParamAttribute = "setInternalParam";
// The 8-byte attribute the controller sends once on connect instead of "setInternalParam". It holds
// a handle of InProcessHandles, never an address.
constexpr const char* kControllerToProcessorAttribute = "ContToProc";
constexpr uint32_t kWrapperParamHeaderSize = 8;
// The largest data block a value message can carry (the attribute size is a 32-bit count).
constexpr uint32_t kWrapperParamMaxDataSize = 0xFFFFFFFFu - kWrapperParamHeaderSize;

// The message's attributes when its id is kWrapperMessageId; null (logged) otherwise.
Steinberg::Vst::IAttributeList* GetWrapperMessageAttributes(Steinberg::Vst::IMessage* inMessage);

// Reads a value message. On success outData points at the data inside the message (owned by it,
// valid while the message lives). An attribute shorter than its 8-byte header is refused before
// anything is read; a declared size that differs from the attribute's is refused after the
// outputs were set.
bool ReadWrapperParamMessage(Steinberg::Vst::IMessage* inMessage, uint32_t& outParamId, const void*& outData,
                             uint32_t& outSize);

// Fills a message (allocated by the sender through the host) with the id and the value attribute.
// Refuses data larger than kWrapperParamMaxDataSize and a null data pointer with a size.
bool WriteWrapperParamMessage(uint32_t inParamId, const void* inData, uint32_t inSize,
                              Steinberg::Vst::IMessage* inMessage);

// Sets the message id and the "ContToProc" attribute: the 8 little-endian bytes of the handle.
bool WriteControllerHandleMessage(uint64_t inHandle, Steinberg::Vst::IMessage* inMessage);
// The handle of a "ContToProc" attribute of 1 to 8 bytes (little-endian, missing high bytes 0); false
// when the message is no wrapper message or has no such attribute. The value is only ever looked up
// with InProcessHandles::Resolve, never used as an address.
bool ReadControllerHandleMessage(Steinberg::Vst::IMessage* inMessage, uint64_t& outHandle);

} // namespace Norvane::WrapperLib
