#pragma once

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// One size of the editor: its name (a percentage such as "90%"), the size variant of its images
// (read the same way) and the root's size in pixels.
struct Resolution
{
    std::string mName;
    std::string mPath;
    int32_t mWidth = 0;
    int32_t mHeight = 0;

    bool operator==(const Resolution& inOther) const
    {
        return mName == inOther.mName && mPath == inOther.mPath && mWidth == inOther.mWidth &&
               mHeight == inOther.mHeight;
    }
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
