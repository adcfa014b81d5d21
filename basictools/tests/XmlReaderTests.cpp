/*
 * Checks the three outcomes of constructing an XMLReader. A good file gives a root node and no
 * "gui" log lines; a missing, empty or wrongly rooted file clears IsOk and logs one error;
 * malformed markup throws a CException out of the constructor.
 */
#include "XmlTestSupport.h"

#include "CException.h"
#include "XMLReader.h"

#include <gtest/gtest.h>

using xmltest::DataPath;
using xmltest::LogCapture;

namespace {

// The "gui" error lines of the reader: the location prefix, then the message.
std::vector<LogCapture::Line> ReaderErrors(LogCapture& inLog)
{
    // Filters by category alone; the level is left for the caller to check.
    std::vector<LogCapture::Line> found;
    for (const LogCapture::Line& line : inLog.Lines())
        if (line.category == "gui")
            found.push_back(line);
    return found;
}

bool HasLocationAndEnding(const std::string& inMessage, const std::string& inEnding)
{
    // The text between this prefix and the function tag is left open, so the check doesn't depend
    // on it.
    const std::string prefix = "XMLReader.cpp:";
    const std::string function = " [ Norvane::XMLReader::XMLReader ] ";
    // The size test must precede the subtraction, which would wrap around for a message shorter
    // than the ending. The last condition makes the ending follow the function tag directly, with
    // nothing between them.
    return inMessage.compare(0, prefix.size(), prefix) == 0 && inMessage.find(function) != std::string::npos &&
           inMessage.size() >= inEnding.size() &&
           inMessage.compare(inMessage.size() - inEnding.size(), inEnding.size(), inEnding) == 0 &&
           inMessage.find(function) + function.size() + inEnding.size() == inMessage.size();
}

} // namespace

TEST(XmlReader, ReadsTheRootnodeElement)
{
    LogCapture log;
    Norvane::XMLReader reader(DataPath("rootnode.xml"));
    ASSERT_TRUE(reader.IsOk());
    ASSERT_NE(reader.GetRootNode(), nullptr);
    EXPECT_STREQ(reader.GetRootNode()->name(), "rootnode");
    EXPECT_EQ(xml_tools::GetRequiredAttributeValue(reader.GetRootNode()->first_node("param"), "name"), "Gain");
    EXPECT_TRUE(ReaderErrors(log).empty());
}

TEST(XmlReader, UnusableFilesClearTheFlagAndLogOneLine)
{
    xmltest::TempFolder folder;
    struct Case
    {
        std::string path;
        std::string ending;
    };
    // The file holding only line feeds exists, so it is reported as an opening error and not as
    // missing.
    const Case cases[] = {
        {folder.File("missing.xml"), " File not found : " + folder.File("missing.xml")},
        {DataPath("other_root.xml"), " Error on opening XML file : " + DataPath("other_root.xml")},
        {folder.Write("empty.xml", "\n\n"), " Error on opening XML file : " + folder.File("empty.xml")},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // Held by pointer so that the reader outlives the assertion statement that constructs it.
        std::unique_ptr<Norvane::XMLReader> reader;
        ASSERT_NO_THROW(reader = std::make_unique<Norvane::XMLReader>(c.path));
        EXPECT_FALSE(reader->IsOk());
        EXPECT_EQ(reader->GetRootNode(), nullptr);
        const auto lines = ReaderErrors(log);
        // Fatal on a mismatch, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_EQ(lines[0].level, "error");
        EXPECT_TRUE(HasLocationAndEnding(lines[0].message, c.ending)) << lines[0].message;
    }
}

TEST(XmlReader, MalformedFileThrowsFromTheConstructor)
{
    // Caught by hand because the message is compared too; its excerpt starts where the parser
    // stopped and ends with the next '>'.
    try
    {
        Norvane::XMLReader reader(DataPath("malformed.xml"));
        ADD_FAILURE() << "no exception";
    }
    catch (const Norvane::CException& exception)
    {
        EXPECT_EQ(xmltest::MessageOf(exception), "Failed to parse file: " + DataPath("malformed.xml") +
                                                     "\nwith message: \"expected >\"\nat location: <param name=\"b\"/>");
    }
}
