#include "widgets/IKeyboard.h"

namespace Norvane::JuceNorvaneLib {

float IKeyboard::ClampVelocityRatio(float inRatio)
{
    // Written so that a ratio that is not a number takes the lowest velocity.
    if (!(inRatio >= kVelocityStep))
        return kVelocityStep;
    return inRatio < 1.0f ? inRatio : 1.0f;
}

int32_t IKeyboard::VelocityOfRatio(float inRatio)
{
    return static_cast<int32_t>(127.0f * ClampVelocityRatio(inRatio));
}

bool IKeyboard::IsBlackNote(int32_t inNote)
{
    switch (((inNote % 12) + 12) % 12)
    {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10: return true;
    default: return false;
    }
}

} // namespace Norvane::JuceNorvaneLib
