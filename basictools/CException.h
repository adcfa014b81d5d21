#pragma once

#include <exception>
#include <string>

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

} // namespace Norvane

// Throws a CException located at the calling function and line.
#define NTHROW(message) throw ::Norvane::CException((message), __func__, __LINE__)
