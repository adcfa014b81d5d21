/*
 * Evaluates the text while reading it, by recursive descent and without building a tree.
 * expression() adds and subtracts what term() returns, term() combines what factor() returns, and
 * factor() reads one operand or goes back to expression() for parentheses. They share one read
 * position, which each leaves just past what it consumed. An operator is applied as soon as its
 * right operand is read, so equal ranks group from the left: "8-3-2" gives 3.
 */
#include "math/ArithmeticExpression.h"

#include "CException.h"

#include <cmath>

namespace Norvane {

double ArithmeticExpression::evaluate(const std::string& inText, const NumericConstants& inNumericConstants)
{
    ArithmeticExpression parser(inText);
    return parser.evaluate(inNumericConstants);
}

double ArithmeticExpression::evaluate(const std::string& inText, const NumericConstants& inFirst,
                                      const NumericConstants& inSecond)
{
    ArithmeticExpression parser(inText);
    return parser.evaluate(inFirst, &inSecond);
}

ArithmeticExpression::ArithmeticExpression(const std::string& inText)
    : mText(inText)
{
}

double ArithmeticExpression::evaluate(const NumericConstants& inNumericConstants, const NumericConstants* inSecond)
{
    // Starting over here lets one parser be evaluated repeatedly, also after an exception left the
    // position midway.
    mPosition = 0;
    mDepth = 0;
    mConstants = &inNumericConstants;
    mSecondConstants = inSecond;
    const double result = expression();
    mConstants = nullptr;
    mSecondConstants = nullptr;
    // expression() returns quietly at a character it cannot use, so leftovers such as the ")" of
    // "1)" are caught here.
    if (mPosition != mText.size())
        throw CException("Unknown character in expression " + mText, "Norvane::ArithmeticExpression::evaluate",
                         __LINE__);
    return result;
}

int ArithmeticExpression::peek() const
{
    if (mPosition >= mText.size())
        return kEnd;
    // The cast keeps bytes above 127 positive; where char is signed, byte 255 would otherwise
    // equal kEnd.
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
            // Rounds towards minus infinity, while fmod below keeps the sign of the dividend:
            // "-7\2" gives -4 and "-7%2" gives -1.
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
        // The destructor lowers the depth on return and on exceptions alike, so the count stays
        // balanced.
        explicit DepthGuard(int& ioDepth) : mDepth(ioDepth) { ++mDepth; }
        ~DepthGuard() { --mDepth; }
        int& mDepth;
    } guard(mDepth);
    if (mDepth > kMaxNestingDepth)
        throw CException("Expression nested too deeply " + mText, "Norvane::ArithmeticExpression::factor", __LINE__);

    // Plus signs are consumed in a loop, so a long run of them adds no depth.
    while (peek() == ' ' || peek() == '+')
        ++mPosition;

    const int c = peek();
    if (c == '-')
    {
        ++mPosition;
        // Negates a single factor, so the sign binds tighter than the binary operators and may
        // follow one: "2*-3" gives -6.
        return -factor();
    }
    if ((c >= '0' && c <= '9') || c == '.')
        return number();
    if (c == '(')
    {
        ++mPosition;
        const double result = expression();
        // term() has already skipped blanks before the bracket, so "(1 )" passes.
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
    // The name read is the first of the table, in its order, that the text continues with. Those
    // names all begin one another, and a name sorts before the longer ones it begins: the first
    // is the shortest, looked up length by length instead of comparing every name.
    if (mConstants != nullptr)
    {
        std::string name;
        for (std::size_t end = mPosition; end < mText.size(); ++end)
        {
            name.push_back(mText[end]);
            // Both tables are tried at each length before the name grows, so a shorter name in the
            // second wins over a longer one in the first. With "A" and "AB" defined, the text "AB"
            // reads "A" and then fails on the "B".
            for (const NumericConstants* table : {mConstants, mSecondConstants})
            {
                if (table == nullptr)
                    continue;
                const auto found = table->find(name);
                if (found != table->end())
                {
                    mPosition = end + 1;
                    return found->second;
                }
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
        // Weight of the next decimal digit: "2.75" adds 7 * 0.1, then 5 * 0.01. Digits may be
        // absent on either side of the point, so ".5" and "5." are accepted.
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
