#include "CException.h"

#include <cstring>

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

namespace {

bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// At text[i] starts the keyword "operator" (not part of a longer identifier).
bool IsOperatorKeyword(std::string_view text, size_t i)
{
    static const size_t kLength = std::strlen("operator");
    if (text.compare(i, kLength, "operator") != 0)
        return false;
    if (i > 0 && IsIdentifierChar(text[i - 1]))
        return false;
    return i + kLength >= text.size() || !IsIdentifierChar(text[i + kLength]);
}

} // namespace

std::string QualifiedFunctionName(const char* inPrettyFunction)
{
    return std::string(QualifiedFunctionNameView(inPrettyFunction));
}

std::string_view QualifiedFunctionNameView(const char* inPrettyFunction)
{
    const std::string_view text = inPrettyFunction ? inPrettyFunction : "";
    // Walk the text at template depth 0: remember where the last blank-separated word starts and
    // stop at the opening parenthesis of the argument list. The symbol of an operator function
    // ("operator()", "operator<<", "operator->") is taken whole.
    int depth = 0;
    size_t start = 0;
    size_t end = text.size();
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (depth == 0 && IsOperatorKeyword(text, i))
        {
            i += std::strlen("operator");
            if (text.compare(i, 2, "()") == 0)
                ++i;
            // Skip the operator's symbol up to the argument list.
            while (i + 1 < text.size() && text[i + 1] != '(')
                ++i;
            continue;
        }
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0 && c == ' ')
            start = i + 1;
        else if (depth == 0 && c == '(')
        {
            end = i;
            break;
        }
    }
    if (start > end)
        start = end;
    return text.substr(start, end - start);
}

} // namespace Norvane
