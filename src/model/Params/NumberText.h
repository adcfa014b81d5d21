#pragma once

#include <string>

namespace Norvane::WrapperLib::NumberText {

// Number texts in the C locale's form, whatever the process locale is.

// The value with a fixed number of decimals, as printf "%.*f" writes it in the C locale.
std::string FormatFixed(double inValue, int inDecimals);
// The floating-point number at the start of the text (leading blanks allowed); false when the
// text does not begin with one.
bool ParseLeadingDouble(const char* inText, double& outValue);
// The decimal integer at the start of the text (leading blanks and a sign allowed); false when the
// text does not begin with one. Out-of-range texts saturate.
bool ParseLeadingInteger(const char* inText, long long& outValue);

} // namespace Norvane::WrapperLib::NumberText
