#include "CException.h"

namespace Norvane {

CException::CException(const std::string& inMessage, const char* inLocation, int inLine)
    : CException(inMessage, std::string(inLocation ? inLocation : ""), inLine)
{
}

CException::CException(const std::string& inMessage, const std::string& inLocation, int inLine)
{
    mText.reserve(inMessage.size() + inLocation.size() + 24);
    mText += inMessage;
    mText += "(";
    mText += inLocation;
    mText += "::Line ";
    mText += std::to_string(inLine);
    mText += ")";
}

CException::~CException() = default;

const char* CException::what() const noexcept
{
    return mText.c_str();
}

} // namespace Norvane
