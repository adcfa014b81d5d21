#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace Norvane {

// Evaluates small arithmetic expressions over named numeric constants, in double precision:
// numbers (digits with an optional fraction, no sign, no exponent), constant names, parentheses,
// unary "-" and "+", and the operators "+", "-", "*", "/", "\" (division rounded down) and "%"
// (floating remainder). Blanks (code 32) between tokens are skipped. Errors throw CException.
class ArithmeticExpression
{
public:
    using NumericConstants = std::map<std::string, double>;

    // Deepest nesting of parentheses and unary minus signs accepted in one expression.
    static constexpr int kMaxNestingDepth = 256;

    // Evaluates inText over inNumericConstants.
    static double evaluate(const std::string& inText, const NumericConstants& inNumericConstants);
    // Evaluates inText over two tables read as one; where both hold a name, inFirst's value counts.
    static double evaluate(const std::string& inText, const NumericConstants& inFirst, const NumericConstants& inSecond);

    // A parser reading inText, which must outlive it.
    explicit ArithmeticExpression(const std::string& inText);
    ArithmeticExpression(std::string&&) = delete;

    // Evaluates the parser's text from its beginning (inSecond, when given, as above).
    double evaluate(const NumericConstants& inNumericConstants, const NumericConstants* inSecond = nullptr);

private:
    static constexpr int kEnd = -1;

    double expression();
    double term();
    double factor();
    double constant();
    double number();
    // The current character (0..255), or kEnd past the last one.
    int peek() const;

    const std::string& mText;
    std::size_t mPosition = 0;
    const NumericConstants* mConstants = nullptr;
    const NumericConstants* mSecondConstants = nullptr;
    int mDepth = 0;
};

} // namespace Norvane
