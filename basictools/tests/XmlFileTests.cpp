#include "XmlTestSupport.h"

#include "CException.h"
#include "xml_tools.h"

#include <gtest/gtest.h>

#include "FileOpenCounter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>

using Norvane::CException;
using xmltest::DataPath;
using xmltest::MessageOf;
using xmltest::TempFolder;

namespace {

std::string Attr(const xml_tools::Node* inNode, const char* inName)
{
    const xml_tools::Attribute* attribute = inNode ? inNode->first_attribute(inName) : nullptr;
    return attribute ? std::string(attribute->value(), attribute->value_size()) : "<missing>";
}

// The message of the CException that loading inPath throws, "<none>" when it loads.
std::string LoadError(const std::string& inPath, bool inFullParse = false)
{
    xml_tools::Document document;
    std::string buffer;
    try
    {
        xml_tools::LoadFile(inPath, &document, buffer, inFullParse);
    }
    catch (const CException& exception)
    {
        return MessageOf(exception);
    }
    return "<none>";
}

std::string ParseErrorText(const std::string& inPath, const std::string& inParserMessage, const std::string& inExcerpt)
{
    return "Failed to parse file: " + inPath + "\nwith message: \"" + inParserMessage + "\"\nat location: " + inExcerpt;
}

std::string Repeat(const std::string& inText, int inCount)
{
    std::string result;
    for (int i = 0; i < inCount; ++i)
        result += inText;
    return result;
}

} // namespace

TEST(XmlFile, EmptyOrMissingFileIsNotLoaded)
{
    TempFolder folder;
    for (const char* content : {"", "\n", "\n\n\n", "\r\n\r\n"})
    {
        xml_tools::Document document;
        std::string buffer;
        EXPECT_FALSE(xml_tools::LoadFile(folder.Write("empty.xml", content), &document, buffer));
        EXPECT_TRUE(buffer.empty());
        EXPECT_EQ(xml_tools::LoadFileAndGetRootNode(folder.File("empty.xml"), &document, buffer), nullptr);
    }
    xml_tools::Document document;
    std::string buffer;
    EXPECT_FALSE(xml_tools::LoadFile(folder.File("missing.xml"), &document, buffer));
    EXPECT_FALSE(xml_tools::LoadFile(folder.Path(), &document, buffer));
    EXPECT_FALSE(xml_tools::LoadFile(DataPath("rootnode.xml"), nullptr, buffer));
}

TEST(XmlFile, LineEndsReadAsOneBlank)
{
    xml_tools::Document document;
    std::string buffer;
    xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(DataPath("rootnode.xml"), &document, buffer);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Attr(root, "version"), "1.2.3");
    EXPECT_EQ(Attr(root->first_node("param"), "display_name"), "Output  gain");
    EXPECT_EQ(Attr(root->last_node("param"), "name"), "Pan");

    TempFolder folder;
    struct Case
    {
        std::string content, expected;
    };
    const Case cases[] = {
        {"<rootnode a=\"x\r\ny\"/>\r\n", "x y"},   // a line end reads as one blank
        {"<rootnode a=\"x\n\ny\"/>", "x  y"},
        {"<rootnode\na=\"1\"/>", "1"},             // a tag split across lines still parses
        {"<rootnode\r\n  a=\"1\"\r\n/>", "1"},
        {"<rootnode a=\"x\ry\"/>", "x\ry"},       // a carriage return alone is text
        {"<rootnode a=\"x\r\r\ny\"/>", "x\r y"}, // only the one before the line feed goes
    };
    for (const Case& c : cases)
    {
        xml_tools::Document doc;
        std::string text;
        xml_tools::Node* node = xml_tools::LoadFileAndGetRootNode(folder.Write("lines.xml", c.content), &doc, text);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Attr(node, "a"), c.expected);
    }
}

TEST(XmlFile, BufferIsAppendedAndRootIsTheFirstTopLevelRootnodeElement)
{
    TempFolder folder;
    xml_tools::Document document;
    std::string buffer = "<first/>";
    xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(
        folder.Write("two.xml", "<rootnode n=\"1\"><rootnode n=\"inner\"/></rootnode>\n<rootnode n=\"2\"/>"),
        &document, buffer);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Attr(root, "n"), "1");
    ASSERT_NE(document.first_node(), nullptr);
    EXPECT_STREQ(document.first_node()->name(), "first");

    // With the full parse a processing instruction may carry the name; it is not the root element.
    xml_tools::Document full;
    std::string fullBuffer;
    root = xml_tools::LoadFileAndGetRootNode(folder.Write("pi.xml", "<?rootnode x?><!--c--><rootnode n=\"e\"/>"), &full,
                                             fullBuffer, true);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type(), rapidxml::node_element);
    EXPECT_EQ(Attr(root, "n"), "e");

    xml_tools::Document other;
    std::string otherBuffer;
    EXPECT_EQ(xml_tools::LoadFileAndGetRootNode(DataPath("other_root.xml"), &other, otherBuffer), nullptr);
    EXPECT_FALSE(otherBuffer.empty());
}

TEST(XmlFile, FullParseKeepsMarkupNodesAndChecksClosingTags)
{
    xml_tools::Document plain;
    std::string plainBuffer;
    ASSERT_TRUE(xml_tools::LoadFile(DataPath("rootnode.xml"), &plain, plainBuffer, false));
    EXPECT_EQ(plain.first_node()->type(), rapidxml::node_element);

    xml_tools::Document full;
    std::string fullBuffer;
    ASSERT_TRUE(xml_tools::LoadFile(DataPath("rootnode.xml"), &full, fullBuffer, true));
    ASSERT_NE(full.first_node(), nullptr);
    EXPECT_EQ(full.first_node()->type(), rapidxml::node_declaration);
    EXPECT_EQ(full.first_node()->next_sibling()->type(), rapidxml::node_comment);

    TempFolder folder;
    const std::string path = folder.Write("mismatch.xml", "<rootnode><a></b></rootnode>");
    EXPECT_EQ(LoadError(path, false), "<none>");
    EXPECT_EQ(LoadError(path, true), ParseErrorText(path, "invalid closing tag name", ">"));
}

TEST(XmlFile, ParseErrorQuotesTheTextWhereTheParserStopped)
{
    EXPECT_EQ(LoadError(DataPath("malformed.xml")),
              ParseErrorText(DataPath("malformed.xml"), "expected >", "<param name=\"b\"/>"));

    TempFolder folder;
    struct Case
    {
        std::string content, parserMessage, excerpt;
    };
    const Case cases[] = {
        // At most 100 characters when no '>' comes first.
        {"<rootnode a=" + std::string(150, 'c') + "/>", "expected ' or \"", std::string(100, 'c')},
        {"<rootnode a=1/>", "expected ' or \"", "1/>"},
        // Errors at the end of the text quote nothing and read nothing beyond it.
        {"<rootnode>", "unexpected end of data", ""},
        {"<rootnode><a x='1", "expected ' or \"", ""},
        {std::string("<rootnode>\0<a/></rootnode>", 26), "unexpected end of data", ""},
        {"text<rootnode/>", "expected <", "text<rootnode/>"},
        {"<rootnode>&#xFFFFFFFFF;</rootnode>", "invalid numeric character entity",
         "&#xFFFFFFFFF;</rootnode>"},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.Write("bad.xml", c.content);
        EXPECT_EQ(LoadError(path), ParseErrorText(path, c.parserMessage, c.excerpt)) << c.content;
    }
}

TEST(XmlFile, DeepNestingIsRefusedInsteadOfExhaustingTheStack)
{
    TempFolder folder;
    const int deep = 200000;
    struct Case
    {
        const char* what;
        std::string content;
        bool fullParse;
    };
    const Case cases[] = {
        {"plain", Repeat("<a>", deep), false},
        {"self-closed siblings between", Repeat("<a><b/><c x='/>'/>", deep), false},
        {"closing tags in a comment", "<r><!-- " + Repeat("</a>", 1000) + " -->" + Repeat("<a>", deep), false},
        {"closing tags in an attribute", "<r x='" + Repeat("</a>", 1000) + "'>" + Repeat("<a>", deep), false},
        {"closing tags in CDATA", "<r><![CDATA[" + Repeat("</a>", 1000) + "]]>" + Repeat("<a>", deep), false},
        {"byte order mark", "\xEF\xBB\xBF" + Repeat("<a>", deep), false},
        {"quotes in an attribute name", "<r 'x='y'>" + Repeat("<a>", deep) + "'", false},
        {"quote in an element name", "<a\">" + Repeat("<a>", deep) + "\"", false},
        {"quote in a closing name", "<a></a\"><r>" + Repeat("<a>", deep) + "\"", false},
        {"doctype with brackets", "<!DOCTYPE r [<!ENTITY x '>'>]>" + Repeat("<a>", deep), false},
        {"declaration value holding ?>", "<?xml version=\"?><a x='\"?><r>" + Repeat("<a>", deep) + "'", true},
        {"processing instruction", "<?pi " + Repeat("</a>", 1000) + "?>" + Repeat("<a>", deep), true},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.Write("deep.xml", c.content);
        const std::string message = LoadError(path, c.fullParse);
        EXPECT_NE(message.find("with message: \"elements nested too deeply\"\nat location: <"), std::string::npos)
            << c.what << ": " << message.substr(0, 200);
    }

    // Files nested up to the limit load.
    const std::string atLimit = folder.Write("limit.xml", Repeat("<a>", 256) + Repeat("</a>", 256));
    xml_tools::Document document;
    std::string buffer;
    EXPECT_TRUE(xml_tools::LoadFile(atLimit, &document, buffer));
    const std::string overLimit = folder.Write("over.xml", Repeat("<a>", 257) + Repeat("</a>", 257));
    EXPECT_EQ(LoadError(overLimit), ParseErrorText(overLimit, "elements nested too deeply", "<a>"));
    const std::string wide = folder.Write("wide.xml", "<r>" + Repeat("<a><b/></a>", 10000) + "</r>");
    EXPECT_EQ(LoadError(wide), "<none>");
}

// The walk that guards the parser's recursion must read the markup as the parser does: the
// element at which it finds the nesting too deep tells how it counted, and a text the parser
// refuses earlier keeps the parser's own message.
TEST(XmlFile, NestingWalkReadsMarkupAsTheParserDoes)
{
    // 257 elements open: the last one, "<c>", goes past the limit; each element the text before
    // it leaves open moves the refusal one element earlier.
    const std::string deep = Repeat("<a>", 255) + "<b><c>";
    const char* const tooDeep = "elements nested too deeply";
    struct Case
    {
        std::string content;
        bool fullParse;
        // The parser's message and the quoted text; no message: the file loads.
        std::string message, excerpt;
    };
    const Case cases[] = {
        {deep, false, tooDeep, "<c>"},
        {"\xEF\xBB\xBF" + deep, false, tooDeep, "<c>"},
        {" \t " + deep, false, tooDeep, "<c>"},
        {"<r/>" + deep, false, tooDeep, "<c>"},
        {"<r></r >" + deep, false, tooDeep, "<c>"},
        {"<r x='>'>" + deep, false, tooDeep, "<b>"},
        {"<r x=\"<\" y='\"'>" + deep, false, tooDeep, "<b>"},
        {"<r x = '1'y=\"2\" >" + deep, false, tooDeep, "<b>"},
        {"<r x='1' />" + deep, false, tooDeep, "<c>"},
        {"<r>text > more" + deep, false, tooDeep, "<b>"},
        {"<r><!-- <x> -- > -->" + deep, false, tooDeep, "<b>"},
        {"<r><![CDATA[<x><y>]]>" + deep, false, tooDeep, "<b>"},
        {"<?pi <x> ?><r>" + deep, false, tooDeep, "<b>"},
        {"<?pi <x> ?><r>" + deep, true, tooDeep, "<b>"},
        {"<?xml version='1.0' x='?>'?><r>" + deep, true, tooDeep, "<b>"},
        {"<?xml version='1.0' x='?>'?><r>" + deep, false, "expected <", "'?>"},
        {"<?XmL\tversion='1.0'?><r>" + deep, true, tooDeep, "<b>"},
        {"<!DOCTYPE r [<!ENTITY e '>'>]><r>" + deep, false, tooDeep, "<b>"},
        {"<!DOCTYPE r><r>" + deep, true, tooDeep, "<b>"},
        {"<!other <x>><r>" + deep, false, "expected <", ">"},
        {"text" + deep, false, "expected <", "text<a>"},
        {"</r>" + deep, false, "expected element name", "/r>"},
        {"<r x='1>" + deep, false, "expected ' or \"", ""},
        {"<r <x>" + deep, false, "expected >", "<x>"},
        {"<r x>" + deep, false, "expected =", ">"},
        {"<r x='1' / >" + deep, false, "expected >", " >"},
        {"<r/ >" + deep, false, "expected >", " >"},
        {std::string("<r x='\0'>", 9) + deep, false, "expected ' or \"", ""},
        {"<r><!-- " + deep, false, "unexpected end of data", ""},
        {"<r><![CDATA[" + deep, false, "unexpected end of data", ""},
        {"<r><?pi " + deep, false, "unexpected end of data", ""},
        {"<!DOCTYPE r [" + deep, false, "unexpected end of data", ""},
        {Repeat("<a>", 256) + Repeat("</a>", 256), false, "", ""},
        {Repeat("<a x='1'>", 256) + "<b>" + Repeat("</a>", 256), false, tooDeep, "<b>"},
    };
    TempFolder folder;
    for (const Case& c : cases)
    {
        const std::string path = folder.Write("walk.xml", c.content);
        EXPECT_EQ(LoadError(path, c.fullParse),
                  c.message.empty() ? "<none>" : ParseErrorText(path, c.message, c.excerpt))
            << c.content.substr(0, 60);
    }
}

TEST(XmlFile, SavedNewDocumentHoldsDeclarationAndEmptyRoot)
{
    TempFolder folder;
    xml_tools::Document document;
    ASSERT_NE(xml_tools::CreateDocument(&document), nullptr);
    const std::string path = folder.File("new.xml");
    ASSERT_TRUE(xml_tools::SaveFile(path, &document));
    EXPECT_EQ(xmltest::ReadFile(path), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n");

    xml_tools::Document loaded;
    std::string buffer;
    EXPECT_NE(xml_tools::LoadFileAndGetRootNode(path, &loaded, buffer), nullptr);
}

TEST(XmlFile, SaveReplacesTheFileOnlyWhenWritten)
{
    TempFolder folder;
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    xml_tools::CreateNodeWithAttributes(&document, "param", root, "name", "Gain", "value", "0.500000");
    xml_tools::Node* group = xml_tools::CreateNode(&document, "group", root);
    xml_tools::CreateNode(&document, "child", group);

    const std::string path = folder.Write("prefs.xml", "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(xml_tools::SaveFile(path, &document));
    EXPECT_EQ(xmltest::ReadFile(path), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                       "<rootnode>\n"
                                       "\t<param name=\"Gain\" value=\"0.500000\"/>\n"
                                       "\t<group>\n"
                                       "\t\t<child/>\n"
                                       "\t</group>\n"
                                       "</rootnode>\n\n");
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    EXPECT_FALSE(xml_tools::SaveFile(path, nullptr));
    EXPECT_FALSE(xml_tools::SaveFile(folder.File("no/such/folder.xml"), &document));
    // A target that cannot be replaced is reported and leaves no temporary file behind.
    const std::string busy = folder.File("busy");
    ::mkdir(busy.c_str(), 0755);
    xmltest::WriteFile(busy + "/inside", "x");
    EXPECT_FALSE(xml_tools::SaveFile(busy, &document));
    int entries = 0;
    if (DIR* dir = ::opendir(folder.Path().c_str()))
    {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                ++entries;
        ::closedir(dir);
    }
    EXPECT_EQ(entries, 2); // prefs.xml and busy
}

namespace {

// Names in a folder, without "." and "..".
int CountEntries(const std::string& inFolder)
{
    int entries = 0;
    if (DIR* dir = ::opendir(inFolder.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                ++entries;
        ::closedir(dir);
    }
    return entries;
}

} // namespace

// A host's working folder is nobody's place to write: a relative or empty path is refused, whatever
// folder the process runs in.
TEST(XmlFile, SaveRefusesPathsRelativeToTheWorkingFolder)
{
    TempFolder folder;
    xml_tools::Document document;
    xml_tools::CreateDocument(&document);
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    for (const char* path : {"", "prefs.xml", "./prefs.xml", "tmp/../prefs.xml", "\x90\x1f\x7f"})
        EXPECT_FALSE(xml_tools::SaveFile(path, &document)) << path;
    ::mkdir("tmp", 0755);
    EXPECT_FALSE(xml_tools::SaveFile("tmp/plugin.pref.xml", &document));
    EXPECT_TRUE(xml_tools::SaveFile(folder.File("absolute.xml"), &document));
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(CountEntries(folder.Path()), 2); // "tmp", left empty, and absolute.xml
    EXPECT_EQ(CountEntries(folder.File("tmp")), 0);
}

namespace {

// Dates the file inSeconds back, as a file not written during this run is.
void AgeFile(const std::string& inPath, int inSeconds)
{
    struct stat status{};
    ASSERT_EQ(::stat(inPath.c_str(), &status), 0);
    timespec times[2] = {status.st_atim, status.st_mtim};
    times[0].tv_sec -= inSeconds;
    times[1].tv_sec -= inSeconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, inPath.c_str(), times, 0), 0);
}

std::string RootAttribute(const std::string& inPath)
{
    xml_tools::Document document;
    std::string buffer;
    return Attr(xml_tools::LoadFileOnceAndGetRootNode(inPath, &document, buffer), "a");
}

} // namespace

// The files both halves of every instance read as they start are read once while they stay as they
// were: another state of the file (a new text, or the same text put in place again) is read again,
// and so is a file changed just now, whose next change could keep its size and times.
TEST(XmlFile, ReadOnceWhileTheFileStaysUnchanged)
{
    TempFolder folder;
    const std::string path = folder.File("controllers.xml");
    // The opens of the file while its root's attribute is read inReads times, each read answering inValue.
    auto opensOfReads = [&path](int inReads, const std::string& inValue) {
        testsupport::FileOpenCounter opens(path);
        for (int read = 0; read < inReads; ++read)
            EXPECT_EQ(RootAttribute(path), inValue);
        return opens.Count();
    };
    folder.Write("controllers.xml", "<rootnode a=\"1\"/>\n");
    AgeFile(path, 3600);
    EXPECT_EQ(opensOfReads(3, "1"), 1);
    EXPECT_EQ(opensOfReads(2, "1"), 0);

    folder.Write("controllers.xml", "<rootnode a=\"2\"/>\n");
    AgeFile(path, 1800);
    EXPECT_EQ(opensOfReads(2, "2"), 1);

    // Written just now: read every time.
    folder.Write("controllers.xml", "<rootnode a=\"3\"/>\n");
    EXPECT_EQ(opensOfReads(2, "3"), 2);

    // The parser works on a copy: a document cut up in place leaves the kept text whole.
    AgeFile(path, 900);
    xml_tools::Document document;
    std::string buffer;
    ASSERT_NE(xml_tools::LoadFileOnceAndGetRootNode(path, &document, buffer), nullptr);
    EXPECT_EQ(opensOfReads(1, "3"), 0);
}
