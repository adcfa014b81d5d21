#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace Norvane {

// The exception type of the library code: a message and the place that threw it.
// Its text is the message, then "(" location "::Line " line ")".
class CException : public std::exception
{
public:
    CException(const std::string& inMessage, const char* inLocation, int inLine);
    CException(const std::string& inMessage, const std::string& inLocation, int inLine);
    ~CException() override;

    const char* what() const noexcept override;

private:
    std::string mText;
};

// The qualified function name of a __PRETTY_FUNCTION__ text:
// "virtual int Norvane::A::B::f(int) const" -> "Norvane::A::B::f".
std::string QualifiedFunctionName(const char* inPrettyFunction);
// The same as a view into the text (nothing allocated).
std::string_view QualifiedFunctionNameView(const char* inPrettyFunction);

} // namespace Norvane

// Throws a CException located at the calling function (its qualified name) and line.
#define NTHROW(message) \
    throw ::Norvane::CException((message), ::Norvane::QualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__)
