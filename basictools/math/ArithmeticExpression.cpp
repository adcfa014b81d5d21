#include "math/ArithmeticExpression.h"

#include "CException.h"

#include <cmath>

namespace Norvane {

double ArithmeticExpression::evaluate(const std::string& inText, const NumericConstants& inNumericConstants)
{
    ArithmeticExpression parser(inText);
    return parser.evaluate(inNumericConstants);
}

ArithmeticExpression::ArithmeticExpression(const std::string& inText)
    : mText(inText)
{
}

double ArithmeticExpression::evaluate(const NumericConstants& inNumericConstants)
{
    mPosition = 0;
    mDepth = 0;
    mConstants = &inNumericConstants;
    const double result = expression();
    mConstants = nullptr;
    if (mPosition != mText.size())
        throw CException("Unknown character in expression " + mText, "Norvane::ArithmeticExpression::evaluate",
                         __LINE__);
    return result;
}

int ArithmeticExpression::peek() const
{
    if (mPosition >= mText.size())
        return kEnd;
    return static_cast<unsigned char>(mText[mPosition]);
}

double ArithmeticExpression::expression()
{
    double result = term();
    for (;;)
    {
        const int c = peek();
        if (c == ' ')
        {
            ++mPosition;
        }
        else if (c == '+')
        {
            ++mPosition;
            result += term();
        }
        else if (c == '-')
        {
            ++mPosition;
            result -= term();
        }
        else
        {
            return result;
        }
    }
}

double ArithmeticExpression::term()
{
    double result = factor();
    for (;;)
    {
        const int c = peek();
        if (c == ' ')
        {
            ++mPosition;
        }
        else if (c == '*')
        {
            ++mPosition;
            result *= factor();
        }
        else if (c == '/')
        {
            ++mPosition;
            result /= factor();
        }
        else if (c == '\\')
        {
            ++mPosition;
            result = std::floor(result / factor());
        }
        else if (c == '%')
        {
            ++mPosition;
            result = std::fmod(result, factor());
        }
        else
        {
            return result;
        }
    }
}

double ArithmeticExpression::factor()
{
    // Unary minus signs and parentheses recurse: bound the depth so that hostile input cannot
    // exhaust the stack.
    struct DepthGuard
    {
        explicit DepthGuard(int& ioDepth) : mDepth(ioDepth) { ++mDepth; }
        ~DepthGuard() { --mDepth; }
        int& mDepth;
    } guard(mDepth);
    if (mDepth > kMaxNestingDepth)
        throw CException("Expression nested too deeply " + mText, "Norvane::ArithmeticExpression::factor", __LINE__);

    while (peek() == ' ' || peek() == '+')
        ++mPosition;

    const int c = peek();
    if (c == '-')
    {
        ++mPosition;
        return -factor();
    }
    if ((c >= '0' && c <= '9') || c == '.')
        return number();
    if (c == '(')
    {
        ++mPosition;
        const double result = expression();
        if (peek() != ')')
            throw CException("Mismatching parenthesis in expression" + mText, "Norvane::ArithmeticExpression::factor",
                             __LINE__);
        ++mPosition;
        return result;
    }
    if (c == kEnd)
        throw CException("Unexpected end of expression " + mText, "Norvane::ArithmeticExpression::factor", __LINE__);
    return constant();
}

double ArithmeticExpression::constant()
{
    if (mConstants != nullptr)
    {
        for (const auto& entry : *mConstants)
        {
            const std::string& name = entry.first;
            if (!name.empty() && mText.compare(mPosition, name.size(), name) == 0)
            {
                mPosition += name.size();
                return entry.second;
            }
        }
    }
    throw CException("Unknown character in expression " + mText, "Norvane::ArithmeticExpression::constant", __LINE__);
}

double ArithmeticExpression::number()
{
    double value = 0.0;
    while (peek() >= '0' && peek() <= '9')
    {
        value = value * 10.0 + (peek() - '0');
        ++mPosition;
    }
    if (peek() == '.')
    {
        ++mPosition;
        double f = 0.1;
        while (peek() >= '0' && peek() <= '9')
        {
            value += (peek() - '0') * f;
            f *= 0.1;
            ++mPosition;
        }
    }
    return value;
}

} // namespace Norvane
