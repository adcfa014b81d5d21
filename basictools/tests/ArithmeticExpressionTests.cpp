/*
 * Pins down the behaviour of ArithmeticExpression: operator results, name lookup, error texts, the
 * nesting limit and reuse of a parser object. Most checks use the static evaluate with a text and
 * one or two constant tables; the last test evaluates one object repeatedly. Error checks pass
 * through ThrownText, which turns an exception into a string to compare. Results are mostly
 * compared exactly, so a change in rounding or in the order of evaluation can show up here.
 */
#include "math/ArithmeticExpression.h"

#include "CException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using Norvane::ArithmeticExpression;
using Constants = ArithmeticExpression::NumericConstants;

namespace {

// Returns a marker when nothing is thrown, so a missing error fails the caller's prefix comparison
// and is visible in its output. Exceptions of other types are not caught here.
std::string ThrownText(const std::string& inText, const Constants& inConstants)
{
    try
    {
        ArithmeticExpression::evaluate(inText, inConstants);
    }
    catch (const Norvane::CException& e)
    {
        return e.what();
    }
    return "<no exception>";
}

} // namespace

TEST(ArithmeticExpression, EvaluatesTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The names are chosen to be awkward: one contains an operator character, and one is empty and
    // must not affect any result below.
    const Constants constants = {{"W", 10.0}, {"H", 2.5}, {"a-b", 5.0}, {"", 7.0}};
    // Backslash division rounds down, so -7\2 is -4, while % keeps the sign of the left operand,
    // so -7%3 is -1. Division by zero gives infinity instead of an error, and a lone point reads
    // as 0.
    const std::pair<std::string, double> cases[] = {
        {"2+3*4", 14.0},   {"(2+3)*4", 20.0}, {"2 * -3", -6.0},    {"--2", 2.0},       {"+-2", -2.0},
        {"++ +1", 1.0},    {"-2*3", -6.0},    {"2*-(1+2)", -6.0},  {"8/2/2", 2.0},     {"8-2-2", 4.0},
        {"7\\2", 3.0},     {"-7\\2", -4.0},   {"7\\-2", -4.0},     {"6\\3", 2.0},      {"7%3", 1.0},
        {"-7%3", -1.0},    {"7%-3", 1.0},     {"5.5%2", 1.5},      {"1/0", inf},       {"-1/0", -inf},
        {"1\\0", inf},     {"5.", 5.0},       {".5", 0.5},         {".", 0.0},         {"0.25", 0.25},
        {"007", 7.0},      {" 1 + 2 ", 3.0},  {"((((3))))", 3.0},  {"W*2", 20.0},      {"W-1", 9.0},
        {"W*H+1", 26.0},   {"-W", -10.0},     {"(W)", 10.0},       {"a-b*2", 10.0},    {"2 *  ( W - H ) ", 15.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArithmeticExpression::evaluate(c.first, constants), c.second) << c.first;

    // Two tables read as one: the first's value where both hold a name, the shortest name that
    // the text continues with from either.
    const Constants variables = {{"W", 1.0}, {"X", 4.0}};
    // W comes from the first table and H from the second: 1 + 2.5 * 4 = 11. Taking W from the
    // second would give 20.
    EXPECT_EQ(ArithmeticExpression::evaluate("W+H*X", variables, constants), 11.0);
    EXPECT_EQ(ArithmeticExpression::evaluate("a-b", variables, constants), 5.0);
    EXPECT_THROW(ArithmeticExpression::evaluate("WH", {{"WH", 3.0}}, constants), Norvane::CException)
        << "W is read first, then H follows it without an operator";

    // NaN compares unequal even to itself, so these cases cannot sit in the table above.
    EXPECT_TRUE(std::isnan(ArithmeticExpression::evaluate("0/0", {})));
    EXPECT_TRUE(std::isnan(ArithmeticExpression::evaluate("1%0", {})));
    // 400 nines exceed the range of a double and must become infinity, not an error.
    EXPECT_TRUE(std::isinf(ArithmeticExpression::evaluate(std::string(400, '9'), {})));
    // The final digit is too small to affect a double, so a very long fraction must still read as
    // 1.
    EXPECT_DOUBLE_EQ(ArithmeticExpression::evaluate("1." + std::string(500, '0') + "1", {}), 1.0);
}

TEST(ArithmeticExpression, ErrorsCarryMessageAndLocation)
{
    // W begins WIDTH and A begins AB, so the shorter name is read first and the longer texts end
    // in an error at the letters left over.
    const Constants constants = {{"W", 10.0}, {"WIDTH", 300.0}, {"A", 1.0}, {"AB", 2.0}};
    struct Case
    {
        // The location tells which parsing step raised the error: factor for a missing operand or
        // bracket, constant where no operand can be read, evaluate for text left over after a
        // complete expression.
        std::string text;
        std::string message;
        std::string location;
    };
    const Case cases[] = {
        {"", "Unexpected end of expression ", "Norvane::ArithmeticExpression::factor"},
        {"1+", "Unexpected end of expression 1+", "Norvane::ArithmeticExpression::factor"},
        {"2*", "Unexpected end of expression 2*", "Norvane::ArithmeticExpression::factor"},
        {"(", "Unexpected end of expression (", "Norvane::ArithmeticExpression::factor"},
        {"- ", "Unexpected end of expression - ", "Norvane::ArithmeticExpression::factor"},
        {"(2+3", "Mismatching parenthesis in expression(2+3", "Norvane::ArithmeticExpression::factor"},
        {"((1)", "Mismatching parenthesis in expression((1)", "Norvane::ArithmeticExpression::factor"},
        {"1.2.3", "Unknown character in expression 1.2.3", "Norvane::ArithmeticExpression::evaluate"},
        {"2)", "Unknown character in expression 2)", "Norvane::ArithmeticExpression::evaluate"},
        {"1e5", "Unknown character in expression 1e5", "Norvane::ArithmeticExpression::evaluate"},
        {"1\t2", "Unknown character in expression 1\t2", "Norvane::ArithmeticExpression::evaluate"},
        {"1\n", "Unknown character in expression 1\n", "Norvane::ArithmeticExpression::evaluate"},
        {"2 3", "Unknown character in expression 2 3", "Norvane::ArithmeticExpression::evaluate"},
        {"WIDTH", "Unknown character in expression WIDTH", "Norvane::ArithmeticExpression::evaluate"},
        {"AB", "Unknown character in expression AB", "Norvane::ArithmeticExpression::evaluate"},
        {"\t1", "Unknown character in expression \t1", "Norvane::ArithmeticExpression::constant"},
        {"x+1", "Unknown character in expression x+1", "Norvane::ArithmeticExpression::constant"},
        {"1+w", "Unknown character in expression 1+w", "Norvane::ArithmeticExpression::constant"},
        {"2^3", "Unknown character in expression 2^3", "Norvane::ArithmeticExpression::evaluate"},
        {"sin(1)", "Unknown character in expression sin(1)", "Norvane::ArithmeticExpression::constant"},
    };
    for (const auto& c : cases)
    {
        // The prefix stops just before the line number, so edits that move code in the parser do
        // not break these cases.
        const std::string prefix = c.message + "(" + c.location + "::Line ";
        const std::string text = ThrownText(c.text, constants);
        EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << "[" << c.text << "] -> " << text;
    }
    // An embedded NUL is an unknown character, not the end of the text.
    EXPECT_THROW(ArithmeticExpression::evaluate(std::string("1+\0", 3), constants), Norvane::CException);
    // The explicit length keeps the NUL in the string. Without it the text would be just 1, which
    // evaluates without error.
    EXPECT_THROW(ArithmeticExpression::evaluate(std::string("1\0", 2), constants), Norvane::CException);
}

TEST(ArithmeticExpression, DeepNestingIsRefusedNotOverflowed)
{
    const int limit = ArithmeticExpression::kMaxNestingDepth;
    // One level below the limit must still work. The cases further down go past it, and a depth of
    // exactly the limit is not checked.
    const std::string nested = std::string(limit - 1, '(') + "4" + std::string(limit - 1, ')');
    EXPECT_EQ(ArithmeticExpression::evaluate(nested, {}), 4.0);
    // An expected -4 needs an odd number of minus signs, so this line relies on kMaxNestingDepth
    // being even.
    EXPECT_EQ(ArithmeticExpression::evaluate(std::string(limit - 1, '-') + "4", {}), -4.0);

    // The unclosed run of brackets must report the depth error, not the missing operand or
    // bracket, so the limit has to act while descending. Leading minus signs count towards depth
    // as well.
    const std::string hostile[] = {
        std::string(100000, '(') + "1" + std::string(100000, ')'),
        std::string(100000, '(') ,
        std::string(100000, '-') + "1",
        "1+" + std::string(limit + 1, '(') + "1" + std::string(limit + 1, ')'),
    };
    for (const auto& text : hostile)
    {
        const std::string thrown = ThrownText(text, {});
        const std::string prefix = "Expression nested too deeply ";
        // Only the first 60 characters are printed, which keeps a failure readable for inputs this
        // long.
        EXPECT_EQ(thrown.compare(0, prefix.size(), prefix), 0) << thrown.substr(0, 60);
    }

    // Long flat expressions are not nesting.
    std::string flat = "0";
    // Adds 100000 terms at one level; the sum is a whole number that a double holds exactly.
    for (int i = 0; i < 100000; ++i)
        flat += "+1";
    EXPECT_EQ(ArithmeticExpression::evaluate(flat, {}), 100000.0);
    // Leading plus signs, unlike the minus signs above, must not use up depth.
    EXPECT_EQ(ArithmeticExpression::evaluate(std::string(100000, '+') + "3", {}), 3.0);
}

TEST(ArithmeticExpression, MemberFormRestartsFromTheBeginning)
{
    const std::string text = "W*2";
    ArithmeticExpression parser(text);
    // The second call must read the text from its start again and use its own table: 1.5 * 2 = 3,
    // not the earlier 20.
    EXPECT_EQ(parser.evaluate({{"W", 10.0}}), 20.0);
    EXPECT_EQ(parser.evaluate({{"W", 1.5}}), 3.0);

    const std::string bad = "(((";
    ArithmeticExpression badParser(bad);
    // A failed evaluation must leave the parser in a state where the same bad text fails again.
    EXPECT_THROW(badParser.evaluate({}), Norvane::CException);
    EXPECT_THROW(badParser.evaluate({}), Norvane::CException);
}
