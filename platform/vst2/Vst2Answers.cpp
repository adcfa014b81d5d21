/*
 * Answers host queries from constant tables and the caller's arguments, keeping no state between
 * calls, so the functions can be called in any order. A vendor request is split into family and
 * sub-opcode; the family picks a table or the branch that reads the buffer. The returned bool says
 * only whether the family was recognised, while outAnswer says whether the request was met.
 */
#include "vst2/Vst2Answers.h"

#include <algorithm>
#include <cstring>

namespace Norvane::Vst2 {

namespace {

constexpr int32_t kFamilyNI = 0x4E49; // 'NI'
constexpr int32_t kFamilyNi = 0x4E69; // 'Ni'
constexpr int32_t kFamilyni = 0x6E69; // 'ni'

// 'NI': a value of 1, 4 or 8 bytes written into the buffer.
struct ValueAnswer
{
    uint16_t mSubOpcode;
    // Must be 1, 4 or 8: the writer treats whatever is not 1 or 4 as eight bytes, while the buffer
    // check goes by this number.
    size_t mBytes;
    uint64_t mValue;
};
constexpr ValueAnswer kNIAnswers[] = {
    {12, 4, 3},
    {13, 4, 0},
    {28, 1, 1},
    {32, 8, 1},
};

// 'Ni': a 64-bit size followed by a one-byte flag.
struct SizedFlagAnswer
{
    uint16_t mSubOpcode;
    uint64_t mSize;
    uint8_t mFlag;
};
constexpr SizedFlagAnswer kNiAnswers[] = {
    {12, 4, 0},
    {13, 4, 1},
    {22, 1, 0},
    {28, 1, 0},
    {32, 8, 1},
};

// The sign is tested before the cast, since a size of -1 would turn into the largest size_t and
// pass.
bool FitsBuffer(void* inBuffer, intptr_t inSize, size_t inBytes)
{
    return inBuffer && inSize >= 0 && static_cast<size_t>(inSize) >= inBytes;
}

} // namespace

bool AnswerNKSVendorSpecific(int32_t inIndex, intptr_t inSize, void* inBuffer, intptr_t& outAnswer,
                             std::ostream& inReport)
{
    // An index of 0x4E49000C gives family 0x4E49 and sub-opcode 12. Shifting the unsigned value
    // keeps a set top bit from being smeared downwards.
    const int32_t family = static_cast<int32_t>((static_cast<uint32_t>(inIndex) >> 16) & 0xFFFF);
    const uint16_t subOpcode = static_cast<uint16_t>(inIndex & 0xFFFF);
    if (family == kFamilyNI)
    {
        outAnswer = 0;
        for (const ValueAnswer& answer : kNIAnswers)
        {
            if (answer.mSubOpcode != subOpcode)
                continue;
            // Still returns true, with outAnswer at 0: the family is known even though nothing was
            // written.
            if (!FitsBuffer(inBuffer, inSize, answer.mBytes))
                return true;
            if (answer.mBytes == 1)
                *static_cast<uint8_t*>(inBuffer) = static_cast<uint8_t>(answer.mValue);
            else if (answer.mBytes == 4)
            {
                // Narrowed first, so that the four bytes copied are the value's low half on any
                // byte order; memcpy also spares the host's buffer an alignment requirement.
                const uint32_t value = static_cast<uint32_t>(answer.mValue);
                std::memcpy(inBuffer, &value, sizeof value);
            }
            else
                std::memcpy(inBuffer, &answer.mValue, sizeof answer.mValue);
            outAnswer = 1;
        }
        return true;
    }
    if (family == kFamilyNi)
    {
        outAnswer = 0;
        for (const SizedFlagAnswer& answer : kNiAnswers)
        {
            if (answer.mSubOpcode != subOpcode)
                continue;
            // Nine bytes, counted by hand because sizeof SizedFlagAnswer would include its
            // sub-opcode and padding. Sub-opcode 13 puts 4 into the first eight bytes and 1 into
            // the ninth.
            constexpr size_t kBytes = sizeof(uint64_t) + 1;
            // Known requests answer 1 also without a buffer; a buffer too short for the answer
            // is left alone and answers 0.
            if (!inBuffer)
                outAnswer = 1;
            else if (FitsBuffer(inBuffer, inSize, kBytes))
            {
                std::memcpy(inBuffer, &answer.mSize, sizeof answer.mSize);
                static_cast<uint8_t*>(inBuffer)[sizeof answer.mSize] = answer.mFlag;
                outAnswer = 1;
            }
        }
        return true;
    }
    if (family == kFamilyni)
    {
        outAnswer = 0;
        // The size must match exactly here, unlike the table families, which accept a larger
        // buffer.
        if (subOpcode == 13 && inSize == 4 && inBuffer)
        {
            int32_t mode = 0;
            std::memcpy(&mode, inBuffer, sizeof mode);
            // Modes other than 1 and 2, negative ones included, are reported as not embedded.
            const char* text = mode == 2 ? "compact" : mode == 1 ? "big" : "not embedded";
            inReport << "Set the plugin to " << text << " view" << std::endl;
            outAnswer = 1;
        }
        else if (subOpcode == 32 && inSize == 8 && inBuffer)
        {
            int64_t version = 0;
            std::memcpy(&version, inBuffer, sizeof version);
            inReport << "Current host version is: " << version << std::endl;
            outAnswer = 1;
        }
        return true;
    }
    return false;
}

intptr_t AnswerCanDo(const char* inText)
{
    if (!inText)
        return 0;
    for (const char* known : {"receiveVstEvents", "receiveVstMidiEvent", "NKSCallbacks"})
        if (std::strcmp(inText, known) == 0)
            return 1;
    return 0;
}

std::string MakeParamLabel(const std::string& inUnit, bool inNKSHost)
{
    // A substring search, so "semitones" matches as well as "semitone".
    if (inNKSHost && inUnit.find("semitone") != std::string::npos)
        return "semi";
    // substr stops at the end of a shorter unit; "percentage" becomes "percenta".
    return inUnit.substr(0, kMaxLabelCharacters);
}

void CopyText(const std::string& inText, char* outBuffer, size_t inBufferSize)
{
    if (!outBuffer || inBufferSize == 0)
        return;
    // One byte is kept for the zero: "Reverb" in a buffer of 4 becomes "Rev". The subtraction
    // cannot wrap because size 0 has already returned.
    const size_t length = std::min(inText.size(), inBufferSize - 1);
    std::memcpy(outBuffer, inText.data(), length);
    outBuffer[length] = '\0';
}

} // namespace Norvane::Vst2
