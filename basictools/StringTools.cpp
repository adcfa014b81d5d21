#include "StringTools.h"

#include <array>
#include <iterator>
#include <limits>

#include <utf8.h>

namespace Norvane {

namespace {

// "C-2" to "G8": at most four characters and the terminating zero. Built by the compiler, so
// neither a load nor the first (possibly time-critical) call has any table to build.
using NoteName = std::array<char, 5>;

constexpr std::array<NoteName, 128> MakeNoteNames()
{
    constexpr const char* kPitchClasses[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::array<NoteName, 128> names{};
    for (int note = 0; note < 128; ++note)
    {
        NoteName& name = names[static_cast<size_t>(note)];
        size_t length = 0;
        for (const char* c = kPitchClasses[note % 12]; *c != 0; ++c)
            name[length++] = *c;
        int octave = note / 12 - 2;
        if (octave < 0)
        {
            name[length++] = '-';
            octave = -octave;
        }
        name[length] = static_cast<char>('0' + octave);
    }
    return names;
}

constexpr std::array<NoteName, 128> kNoteNames = MakeNoteNames();

} // namespace

std::string GetMidiNoteName(int inNote)
{
    if (inNote < 0 || inNote > 127)
        return "";
    return kNoteNames[static_cast<size_t>(inNote)].data();
}

int NormalizedToInt(float inValue, int inLow, int inHigh)
{
    const float value = (static_cast<float>(inHigh) - static_cast<float>(inLow)) * inValue + static_cast<float>(inLow);
    const double v = value >= 0 ? static_cast<double>(value) + 0.5 : static_cast<double>(value) - 0.5;
    // A value far outside [0, 1] must not overflow the conversion.
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int NormalizedToIndex(float inValue, int inCount)
{
    if (inCount < 1)
        return 0;
    const float scaled = static_cast<float>(inCount) * inValue;
    // Clamped before the conversion, so that no value (NaN included) overflows it.
    if (!(scaled >= 1.0f))
        return 0;
    if (scaled >= static_cast<float>(inCount))
        return inCount - 1;
    const int index = static_cast<int>(scaled);
    return index > inCount - 1 ? inCount - 1 : index;
}

} // namespace Norvane

namespace Norvane {

int StoiWithFixedTexts(const std::string& inText)
{
    try
    {
        return std::stoi(inText);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stoi argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stoi argument out of range");
    }
}

} // namespace Norvane

namespace Norvane {

std::string ValidUtf8(std::string_view inText)
{
    std::string valid;
    valid.reserve(inText.size());
    utf8::replace_invalid(inText.begin(), inText.end(), std::back_inserter(valid));
    return valid;
}

} // namespace Norvane
