#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// The VST2 adapter's answers that depend on nothing but their arguments.
namespace Norvane::Vst2 {

// The vendor-specific requests of NKS hosts (first argument: family in the high 16 bits,
// sub-opcode in the low 16 bits; second: the size of the buffer; third: the buffer). Families
// 'NI' and 'Ni' write their answer only into a buffer at least as large as the answer; 'ni'
// requests read the host's view mode or version from the buffer and report it on inReport.
// False when the family is none of the three (outAnswer untouched); otherwise outAnswer holds the
// answer (0 for an unknown sub-opcode, a short buffer or a missing one where one is needed).
bool AnswerNKSVendorSpecific(int32_t inIndex, intptr_t inSize, void* inBuffer, intptr_t& outAnswer,
                             std::ostream& inReport);

// The adapter's can-do answers: 1 for the texts it knows (compared case-sensitively), else 0.
intptr_t AnswerCanDo(const char* inText);

// The VST2 unit label of a parameter: "semi" for a unit that mentions semitones in an NKS host,
// otherwise the unit's first kMaxLabelCharacters characters.
constexpr size_t kMaxLabelCharacters = 8;
std::string MakeParamLabel(const std::string& inUnit, bool inNKSHost);

// Copies a text into a host's buffer of inBufferSize bytes, cut so that it ends with a zero.
void CopyText(const std::string& inText, char* outBuffer, size_t inBufferSize);

} // namespace Norvane::Vst2
