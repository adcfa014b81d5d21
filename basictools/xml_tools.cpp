#include "xml_tools.h"

#include "StringTools.h"
#include "BoundedFile.h"
#include "CException.h"
#include "FileTools.h"
#include "ZeroPageArray.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidxml/rapidxml_print.hpp>

namespace xml_tools {

namespace {

const char* const kRootNodeName = "rootnode";

// Element nesting accepted by the parser. The parser recurses once per open element, so a deeper
// document could exhaust the calling thread's stack.
const int kMaxElementDepth = 256;

// Longest excerpt of the text quoted by a parse error.
const size_t kMaxExcerptLength = 100;

[[noreturn]] void Throw(const std::string& inMessage, int inLine)
{
    throw Norvane::CException(inMessage, __FILE__, inLine);
}

std::string ContextPrefix(const std::string& inContext)
{
    return inContext.empty() ? std::string() : inContext + ": ";
}

std::string RequiredAttributeMessage(const std::string& inName)
{
    return "Attribute (" + inName + ") required not defined";
}

bool NameIs(const Node* inNode, const char* inName)
{
    const size_t length = std::strlen(inName);
    return inNode->name_size() == length && std::memcmp(inNode->name(), inName, length) == 0;
}

Document* DocumentOf(Node* inNode)
{
    Document* document = inNode ? inNode->document() : nullptr;
    if (!document)
        Throw("Node not attached to a document", __LINE__);
    return document;
}

char* CopyToDocument(Document* inDocument, const std::string& inText)
{
    return inDocument->allocate_string(inText.c_str(), inText.size() + 1);
}

void AppendAttributeTo(Document* inDocument, Node* inNode, const std::string& inName, const std::string& inValue)
{
    inNode->append_attribute(inDocument->allocate_attribute(CopyToDocument(inDocument, inName),
                                                            CopyToDocument(inDocument, inValue), inName.size(),
                                                            inValue.size()));
}

// The decimal text of a constant rounded to the nearest integer, halves away from zero.
std::string RoundedConstantText(double inValue)
{
    if (std::isnan(inValue))
        return "nan";
    if (std::isinf(inValue))
        return inValue < 0 ? "-inf" : "inf";
    double rounded = std::round(inValue);
    if (rounded == 0)
        rounded = 0; // no "-0"
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", rounded);
    return text;
}

bool ParseBoolWithNumericConstant(const std::string& inValue, const std::string& inNodeName,
                                  const std::string& inAttributeName,
                                  const std::map<std::string, double>& inNumericConstants)
{
    const auto found = inNumericConstants.find(inValue);
    if (found != inNumericConstants.end())
        return ParseBoolValue(RoundedConstantText(found->second), inNodeName, inAttributeName);
    return ParseBoolValue(inValue, inNodeName, inAttributeName);
}


// The character classes of the nesting walk, one bit each in a table: the walk asks for one of
// them at nearly every character of a document.
enum CharClass : unsigned char
{
    kBlank = 1,
    kNodeNameChar = 2,
    kAttributeNameChar = 4,
};

struct CharClassTable
{
    unsigned char mClasses[256];

    constexpr CharClassTable()
        : mClasses()
    {
        for (int c = 1; c < 256; ++c)
        {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            unsigned char classes = blank ? kBlank : 0;
            // Characters the parser accepts in an element name.
            if (!blank && c != '/' && c != '>' && c != '?')
                classes |= kNodeNameChar;
            // Characters the parser accepts in an attribute name (quotes included).
            if (!blank && c != '!' && c != '/' && c != '<' && c != '=' && c != '>' && c != '?')
                classes |= kAttributeNameChar;
            mClasses[c] = classes;
        }
    }
};
constexpr CharClassTable kCharClasses;

bool HasClass(char inChar, CharClass inClass)
{
    return (kCharClasses.mClasses[static_cast<unsigned char>(inChar)] & inClass) != 0;
}

bool IsXmlBlank(char inChar)
{
    return HasClass(inChar, kBlank);
}

bool IsAttributeNameChar(char inChar)
{
    return HasClass(inChar, kAttributeNameChar);
}

// The first character from inText outside the class. Four characters per round: names and
// indentation run for a few to a few dozen characters. A character is read only once the one
// before it belongs to the class, and the terminating NUL belongs to none.
template <CharClass Class>
const char* SkipClass(const char* inText)
{
    const unsigned char* const classes = kCharClasses.mClasses;
    const char* p = inText;
    for (;;)
    {
        if (!(classes[static_cast<unsigned char>(p[0])] & Class))
            return p;
        if (!(classes[static_cast<unsigned char>(p[1])] & Class))
            return p + 1;
        if (!(classes[static_cast<unsigned char>(p[2])] & Class))
            return p + 2;
        if (!(classes[static_cast<unsigned char>(p[3])] & Class))
            return p + 3;
        p += 4;
    }
}

const char* SkipBlanks(const char* inText)
{
    return SkipClass<kBlank>(inText);
}

// The position after the first inEnd, or null when the text has none (the parser fails there).
const char* SkipPast(const char* inText, const char* inEnd)
{
    const char* found = std::strstr(inText, inEnd);
    return found ? found + std::strlen(inEnd) : nullptr;
}

// Skips the attributes of a tag as the parser reads them: name, blanks, "=", blanks, quoted value,
// counting them into ioAttributes. Returns where the parser goes on after them, or null where it
// fails.
const char* SkipAttributes(const char* inText, size_t& ioAttributes)
{
    // Counted apart: a store through the reference could alias the text being read.
    size_t attributes = 0;
    const char* p = inText;
    while (IsAttributeNameChar(*p))
    {
        ++attributes;
        p = SkipClass<kAttributeNameChar>(p + 1);
        if (*p != '=')
        {
            p = SkipBlanks(p);
            if (*p != '=')
                return nullptr;
        }
        ++p;
        if (*p != '\'' && *p != '"')
        {
            p = SkipBlanks(p);
            if (*p != '\'' && *p != '"')
                return nullptr;
        }
        const char* close = std::strchr(p + 1, *p);
        if (!close)
            return nullptr;
        p = SkipBlanks(close + 1);
    }
    ioAttributes += attributes;
    return p;
}

// What the parser will lay out in the document's pool, as the nesting walk counts it: nodes
// (elements, texts, markup) and attributes.
struct MarkupCount
{
    size_t mNodes = 0;
    size_t mAttributes = 0;
};

// Walks the markup the way the parser reads it and returns the first element start at which the
// nesting would exceed kMaxElementDepth, or null (also when the parser would fail before that).
// ioCount counts the markup walked.
const char* FindExcessiveNesting(const char* inText, bool inFullParse, MarkupCount& ioCount)
{
    int depth = 0;
    const char* p = inText;
    if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3; // the parser skips a UTF-8 byte order mark
    while (p && *p)
    {
        if (*p != '<')
        {
            // Text is allowed inside elements only; inside one, it runs to the next tag.
            if (depth > 0)
            {
                // Mostly the indentation before the next tag.
                p = SkipBlanks(p);
                if (*p != '<')
                {
                    ++ioCount.mNodes;
                    p = std::strchr(p, '<');
                }
                continue;
            }
            if (!IsXmlBlank(*p))
                return nullptr;
            ++p;
            continue;
        }
        const char* tag = p++;
        if (*p != '/')
            ++ioCount.mNodes;
        if (*p == '/')
        {
            if (depth == 0)
                return nullptr;
            --depth;
            p = SkipBlanks(SkipClass<kNodeNameChar>(p + 1));
            if (*p != '>')
                return nullptr;
            ++p;
        }
        else if (*p == '?')
        {
            ++p;
            const bool declaration = (p[0] == 'x' || p[0] == 'X') && (p[1] == 'm' || p[1] == 'M') &&
                                     (p[2] == 'l' || p[2] == 'L') && IsXmlBlank(p[3]);
            if (declaration && inFullParse)
            {
                // A kept declaration has real attributes, whose values may hold "?>".
                p = SkipAttributes(SkipBlanks(p + 4), ioCount.mAttributes);
                if (!p || p[0] != '?' || p[1] != '>')
                    return nullptr;
                p += 2;
            }
            else
                p = SkipPast(p, "?>");
        }
        else if (*p == '!')
        {
            if (p[1] == '-' && p[2] == '-')
                p = SkipPast(p + 3, "-->");
            else if (std::strncmp(p + 1, "[CDATA[", 7) == 0)
                p = SkipPast(p + 8, "]]>");
            else if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && IsXmlBlank(p[8]))
            {
                p += 9;
                int brackets = 0;
                while (*p && (*p != '>' || brackets > 0))
                {
                    if (*p == '[')
                        ++brackets;
                    else if (*p == ']' && brackets > 0)
                        --brackets;
                    ++p;
                }
                p = *p ? p + 1 : nullptr;
            }
            else
            {
                const char* close = std::strchr(p, '>');
                p = close ? close + 1 : nullptr;
            }
        }
        else
        {
            if (++depth > kMaxElementDepth)
                return tag;
            const char* name = p;
            p = SkipClass<kNodeNameChar>(p);
            if (p == name)
                return nullptr;
            p = SkipAttributes(SkipBlanks(p), ioCount.mAttributes);
            if (!p)
                return nullptr;
            if (*p == '>')
                ++p;
            else if (p[0] == '/' && p[1] == '>')
            {
                --depth;
                p += 2;
            }
            else
                return nullptr;
        }
    }
    return nullptr;
}

// The text quoted by a parse error: from the error position to the first NUL or line feed
// (excluded) or the first '>' (included), at most kMaxExcerptLength characters, within the buffer.
std::string ParseErrorExcerpt(const std::string& inBuffer, const char* inWhere)
{
    const char* begin = inBuffer.data();
    const char* end = begin + inBuffer.size();
    if (!inWhere || inWhere < begin || inWhere > end)
        return std::string();
    std::string excerpt;
    for (const char* p = inWhere; p < end && excerpt.size() < kMaxExcerptLength; ++p)
    {
        if (*p == '\0' || *p == '\n')
            break;
        excerpt += *p;
        if (*p == '>')
            break;
    }
    return excerpt;
}

[[noreturn]] void ThrowParseError(const std::string& inPath, const std::string& inBuffer, const char* inMessage,
                                  const char* inWhere, int inLine)
{
    Throw("Failed to parse file: " + inPath + "\n" + "with message: \"" + inMessage + "\"\n" + "at location: " +
              ParseErrorExcerpt(inBuffer, inWhere),
          inLine);
}

} // namespace

void CheckRequiredNode(const Node* inNode, const char* inFile, int inLine, const std::string& inName,
                       const std::string& inContext)
{
    if (!inNode)
        throw Norvane::CException(ContextPrefix(inContext) + "Node (" + inName + ") required not defined ", inFile,
                                  inLine);
}

void CheckRequiredAttribute(const Attribute* inAttribute, const char* inFile, int inLine, const std::string& inName,
                            const std::string& inContext)
{
    if (!inAttribute)
        throw Norvane::CException(ContextPrefix(inContext) + RequiredAttributeMessage(inName), inFile, inLine);
}

std::string GetRequiredAttributeValue(const Node* inNode, const std::string& inName)
{
    const Attribute* attribute = inNode ? inNode->first_attribute(inName.c_str(), inName.size()) : nullptr;
    if (!attribute)
        Throw(RequiredAttributeMessage(inName), __LINE__);
    return std::string(attribute->value(), attribute->value_size());
}

std::string GetAttributeNameFromId(int inId)
{
    switch (inId)
    {
    case 0:
        return "item";
    case 1:
        return "path";
    case 2:
        return "id";
    case 3:
        return "name";
    default:
        Throw("Attribute name not defined for id " + std::to_string(inId), __LINE__);
    }
}

bool ParseBoolValue(const std::string& inValue, const std::string& inNodeName, const std::string& inAttributeName)
{
    if (inValue == "0")
        return false;
    if (inValue == "1")
        return true;
    Throw("Invalid argument for attribute " + inAttributeName + " in node " + inNodeName +
              ": required 0 or 1 instead of : " + inValue,
          __LINE__);
}

bool GetBoolAttribute(const Attribute* inAttribute, const std::string& inNodeName)
{
    if (!inAttribute)
        Throw("Attribute empty for node " + inNodeName, __LINE__);
    return ParseBoolValue(std::string(inAttribute->value(), inAttribute->value_size()), inNodeName,
                          std::string(inAttribute->name(), inAttribute->name_size()));
}

bool GetBoolAttributeWithConstants(const Attribute* inAttribute, const std::string& inNodeName,
                                   const std::map<std::string, double>& inNumericConstants)
{
    if (!inAttribute)
        Throw("Attribute empty for node " + inNodeName, __LINE__);
    return ParseBoolWithNumericConstant(std::string(inAttribute->value(), inAttribute->value_size()), inNodeName,
                                        std::string(inAttribute->name(), inAttribute->name_size()),
                                        inNumericConstants);
}

bool GetBoolAttributeWithAllConstants(const Attribute* inAttribute, const std::string& inNodeName,
                                      const std::map<std::string, double>& inNumericConstants,
                                      const std::map<std::string, std::string>& inStringConstants)
{
    if (!inAttribute)
        Throw("Attribute empty for node " + inNodeName, __LINE__);
    const std::string value(inAttribute->value(), inAttribute->value_size());
    if (value == "0")
        return false;
    if (value == "1")
        return true;
    return ParseBoolWithNumericConstant(ApplyStringConstants(value, inStringConstants), inNodeName,
                                        std::string(inAttribute->name(), inAttribute->name_size()),
                                        inNumericConstants);
}

bool GetVersionAttribute(const Node* inNode, int& outMajor, int& outMinor, int& outPatch)
{
    const std::string value = GetRequiredAttributeValue(inNode, "version");
    const size_t first = value.find('.');
    if (first == std::string::npos)
        Throw("Version without . : " + value, __LINE__);
    const size_t second = value.find('.', first + 1);
    if (second == std::string::npos)
        Throw("Version without 2 . : " + value, __LINE__);
    const int major = Norvane::StoiWithFixedTexts(value.substr(0, first));
    const int minor = Norvane::StoiWithFixedTexts(value.substr(first + 1, second - first - 1));
    const int patch = Norvane::StoiWithFixedTexts(value.substr(second + 1));
    outMajor = major;
    outMinor = minor;
    outPatch = patch;
    return true;
}

Node* CreateNode(Document* inDocument, const std::string& inName, Node* inParent)
{
    if (!inDocument)
        return nullptr;
    Node* node = inDocument->allocate_node(rapidxml::node_element, CopyToDocument(inDocument, inName), nullptr,
                                           inName.size());
    if (inParent)
        inParent->append_node(node);
    return node;
}

void AppendAttribute(Node* inNode, const std::string& inName, const std::string& inValue)
{
    AppendAttributeTo(DocumentOf(inNode), inNode, inName, inValue);
}

void AppendAttributes(Node* inNode, const std::string& inName1, const std::string& inValue1,
                      const std::string& inName2, const std::string& inValue2)
{
    AppendAttribute(inNode, inName1, inValue1);
    AppendAttribute(inNode, inName2, inValue2);
}

Node* CreateNodeWithAttributes(Document* inDocument, const std::string& inName, Node* inParent,
                               const std::string& inName1, const std::string& inValue1, const std::string& inName2,
                               const std::string& inValue2)
{
    Node* node = CreateNode(inDocument, inName, inParent);
    if (!node)
        return nullptr;
    // The document is known here, so a node without parent gets its attributes too.
    AppendAttributeTo(inDocument, node, inName1, inValue1);
    AppendAttributeTo(inDocument, node, inName2, inValue2);
    return node;
}

Node* CloneNodeWithConstants(const std::string& inName, Node* inParent, const Node* inSource,
                             const std::map<std::string, std::string>& inStringConstants)
{
    Document* document = DocumentOf(inParent);
    if (!inSource)
        Throw("Node (" + inName + ") required not defined ", __LINE__);
    // A clone placed inside its own source would be copied again and again.
    for (const Node* ancestor = inParent; ancestor; ancestor = ancestor->parent())
        if (ancestor == inSource)
            Throw("Cannot clone node " + std::string(inSource->name(), inSource->name_size()) + " into itself",
                  __LINE__);
    Node* clone = CreateNode(document, inName, inParent);
    for (const Attribute* attribute = inSource->first_attribute(); attribute; attribute = attribute->next_attribute())
    {
        const std::string value = ApplyStringConstants(std::string(attribute->value(), attribute->value_size()),
                                                       inStringConstants);
        AppendAttribute(clone, std::string(attribute->name(), attribute->name_size()), value);
    }
    for (const Node* child = inSource->first_node(); child; child = child->next_sibling())
    {
        if (child->type() == rapidxml::node_element)
            CloneNodeWithConstants(std::string(child->name(), child->name_size()), clone, child, inStringConstants);
    }
    return clone;
}

namespace {

// Joins the lines of the text in place: each line end (a line feed, with the carriage return just
// before it) becomes one blank, a last line feed none; a last line without a line feed keeps its
// carriage return. Returns the joined size; outAnyContent tells whether a line holds a character.
size_t JoinLines(char* ioText, size_t inSize, bool& outAnyContent)
{
    const char* in = ioText;
    const char* const end = ioText + inSize;
    char* out = ioText;
    bool first = true;
    outAnyContent = false;
    while (in < end)
    {
        const char* lineFeed = static_cast<const char*>(std::memchr(in, '\n', static_cast<size_t>(end - in)));
        const char* lineEnd = lineFeed ? lineFeed : end;
        if (lineFeed && lineEnd > in && lineEnd[-1] == '\r')
            --lineEnd;
        if (!first)
            *out++ = ' ';
        first = false;
        const size_t length = static_cast<size_t>(lineEnd - in);
        outAnyContent = outAnyContent || length > 0;
        // The joined text never runs ahead of the text read: a line moves down or stays.
        if (out != in)
            std::memmove(out, in, length);
        out += length;
        in = lineFeed ? lineFeed + 1 : end;
    }
    return static_cast<size_t>(out - ioText);
}

// Appends the file's text to ioBuffer as LoadFile reads it; false when it cannot be opened.
bool ReadFileText(const std::string& inPath, std::string& ioBuffer)
{
    // An empty buffer takes the bytes straight away and its lines are joined in place: no second
    // copy of the text is made.
    std::string appended;
    std::string& bytes = ioBuffer.empty() ? ioBuffer : appended;
    std::string reason;
    if (!Norvane::ReadBoundedFile(inPath, Norvane::kMaxXmlFileBytes, bytes, reason))
    {
        // A file that cannot be opened (or a folder) answers false; one that must not be read (a
        // pipe, a device, an oversized file) is refused by name.
        struct stat status{};
        const bool folder = ::stat(inPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if (folder || (reason != Norvane::kNotRegularFile && reason.compare(0, 12, "larger than ") != 0))
            return false;
        throw Norvane::CException("The file " + inPath + " is refused: " + reason, __FILE__, __LINE__);
    }
    // A file of nothing but line ends adds nothing.
    bool anyContent = false;
    const size_t joined = JoinLines(bytes.data(), bytes.size(), anyContent);
    if (&bytes == &ioBuffer)
        ioBuffer.resize(anyContent ? joined : 0);
    else if (anyContent)
        ioBuffer.append(bytes, 0, joined);
    return true;
}

// Room for the pool's own header and block alignment beside the markup counted.
const size_t kPoolMargin = 256;

// The bytes of the next block of a document's pool that this thread's parse will write (parses
// on other threads have their own).
thread_local size_t sOverflowBytes = 0;

// Allocates a block of a document's pool as the pool itself does (so the pool's own release frees
// it), making present the part the parse running will write.
void* AllocatePoolBlock(std::size_t inSize)
{
    char* block = new char[inSize];
    const size_t used = std::exchange(sOverflowBytes, 0);
    if (used > 0)
        Norvane::PopulateWritablePages(block, std::min(inSize, used));
    return block;
}

bool ParseBuffer(const std::string& inPath, Document* inDocument, std::string& ioBuffer, bool inFullParse)
{
    if (ioBuffer.empty())
        return false;
    char* text = &ioBuffer[0];
    MarkupCount count;
    if (const char* tooDeep = FindExcessiveNesting(text, inFullParse, count))
        ThrowParseError(inPath, ioBuffer, "elements nested too deeply", tooDeep, __LINE__);
    // The parser lays its nodes and attributes out from the start of the document's own pool,
    // then in the blocks it allocates once that is full: making the pages the counted markup
    // takes present in one request costs less than taking a fault on each as it is first written.
    const size_t poolBytes = count.mNodes * sizeof(Node) + count.mAttributes * sizeof(Attribute) + kPoolMargin;
    Norvane::PopulateWritablePages(inDocument, std::min(sizeof(Document), poolBytes));
    if (poolBytes > sizeof(Document))
    {
        sOverflowBytes = poolBytes - sizeof(Document) + kPoolMargin;
        inDocument->set_allocator(&AllocatePoolBlock, nullptr);
    }
    try
    {
        if (inFullParse)
            inDocument->parse<rapidxml::parse_full>(text);
        else
            inDocument->parse<rapidxml::parse_default>(text);
    }
    catch (const rapidxml::parse_error& error)
    {
        sOverflowBytes = 0;
        ThrowParseError(inPath, ioBuffer, error.what(), error.where<char>(), __LINE__);
    }
    sOverflowBytes = 0;
    return true;
}

struct CachedText
{
    Norvane::FileState mState;
    std::string mText;
};

std::mutex& TextCacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, CachedText>& TextCache()
{
    static std::map<std::string, CachedText> cache;
    return cache;
}

// Appends the file's text from the cache, reading and keeping it when the file is not there in
// the same state; false when it cannot be read.
bool AppendCachedFileText(const std::string& inPath, std::string& ioBuffer)
{
    Norvane::FileState before;
    if (!Norvane::ReadFileState(inPath, before))
        return ReadFileText(inPath, ioBuffer);
    {
        const std::lock_guard<std::mutex> lock(TextCacheLock());
        const auto found = TextCache().find(inPath);
        if (found != TextCache().end() && found->second.mState == before)
        {
            ioBuffer += found->second.mText;
            return true;
        }
    }
    std::string text;
    if (!ReadFileText(inPath, text))
        return false;
    Norvane::FileState after;
    if (Norvane::IsFileStateSettled(before, false) && Norvane::ReadFileState(inPath, after) && after == before)
    {
        const std::lock_guard<std::mutex> lock(TextCacheLock());
        TextCache()[inPath] = CachedText{before, text};
    }
    ioBuffer += text;
    return true;
}

} // namespace

bool LoadFile(const std::string& inPath, Document* inDocument, std::string& ioBuffer, bool inFullParse)
{
    if (!inDocument || !ReadFileText(inPath, ioBuffer))
        return false;
    return ParseBuffer(inPath, inDocument, ioBuffer, inFullParse);
}

bool LoadFileOnce(const std::string& inPath, Document* inDocument, std::string& ioBuffer, bool inFullParse)
{
    if (!inDocument || !AppendCachedFileText(inPath, ioBuffer))
        return false;
    return ParseBuffer(inPath, inDocument, ioBuffer, inFullParse);
}

namespace {

Node* FindRootNode(Document* inDocument)
{
    for (Node* node = inDocument->first_node(); node; node = node->next_sibling())
    {
        if (node->type() == rapidxml::node_element && NameIs(node, kRootNodeName))
            return node;
    }
    return nullptr;
}

} // namespace

Node* LoadFileAndGetRootNode(const std::string& inPath, Document* inDocument, std::string& ioBuffer, bool inFullParse)
{
    return LoadFile(inPath, inDocument, ioBuffer, inFullParse) ? FindRootNode(inDocument) : nullptr;
}

Node* LoadFileOnceAndGetRootNode(const std::string& inPath, Document* inDocument, std::string& ioBuffer,
                                 bool inFullParse)
{
    return LoadFileOnce(inPath, inDocument, ioBuffer, inFullParse) ? FindRootNode(inDocument) : nullptr;
}

namespace {

struct SourceText
{
    const char* mBegin;
    const char* mEnd;
    std::string mPath;
};

std::mutex& SourceTextsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<SourceText>& SourceTexts()
{
    static std::vector<SourceText> texts;
    return texts;
}

// The 1-based line of the file whose text LoadFile turned into a buffer, for an offset in that
// buffer: each line end became one blank, a carriage return before it was dropped.
int LineOfOffset(const std::string& inPath, std::size_t inOffset)
{
    std::ifstream file(inPath);
    std::string line;
    std::size_t start = 0;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        if (!file.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
        start += line.size() + 1;
        if (inOffset < start)
            return number;
    }
    return number;
}

} // namespace

ScopedSourceText::ScopedSourceText(const std::string& inBuffer, std::string inPath)
    : mBegin(inBuffer.data())
{
    const std::lock_guard<std::mutex> guard(SourceTextsLock());
    SourceTexts().push_back({inBuffer.data(), inBuffer.data() + inBuffer.size(), std::move(inPath)});
}

ScopedSourceText::~ScopedSourceText()
{
    const std::lock_guard<std::mutex> guard(SourceTextsLock());
    auto& texts = SourceTexts();
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        if (it->mBegin == mBegin)
        {
            texts.erase(std::next(it).base());
            break;
        }
}

std::string SourcePlace(const char* inWhere)
{
    std::string path;
    std::size_t offset = 0;
    {
        const std::lock_guard<std::mutex> guard(SourceTextsLock());
        for (auto it = SourceTexts().rbegin(); it != SourceTexts().rend(); ++it)
            if (inWhere >= it->mBegin && inWhere < it->mEnd)
            {
                path = it->mPath;
                offset = static_cast<std::size_t>(inWhere - it->mBegin);
                break;
            }
    }
    if (path.empty())
        return std::string();
    return path + ":" + std::to_string(LineOfOffset(path, offset));
}

Node* CreateDocument(Document* inDocument)
{
    if (!inDocument)
        return nullptr;
    Node* declaration = inDocument->allocate_node(rapidxml::node_declaration);
    inDocument->append_node(declaration);
    AppendAttributes(declaration, "version", "1.0", "encoding", "utf-8");
    return CreateNode(inDocument, kRootNodeName, inDocument);
}

namespace {

// Whether the regular file inPath holds inText and nothing more.
bool FileHoldsExactly(const std::string& inPath, const std::string& inText)
{
    struct stat existing{};
    if (::stat(inPath.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)
        || static_cast<uint64_t>(existing.st_size) != inText.size())
        return false;
    const int fd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string content(inText.size(), '\0');
    size_t done = 0;
    while (done < content.size())
    {
        const ssize_t count = ::read(fd, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
    ::close(fd);
    return done == inText.size() && content == inText;
}

} // namespace

bool SaveFile(const std::string& inPath, const Document* inDocument, bool inUnlessUnchanged)
{
    // A relative path would land in whatever folder the host runs in.
    if (!inDocument || inPath.empty() || inPath.front() != '/')
        return false;
    std::string text;
    rapidxml::print(std::back_inserter(text), *inDocument);
    if (inUnlessUnchanged && FileHoldsExactly(inPath, text))
        return true;

    // Written beside the target, then renamed over it: a failed write leaves the old file.
    static std::atomic<unsigned> sCounter{0};
    std::string temporaryPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporaryPath = inPath + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(sCounter++);
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    struct stat existing{};
    if (::stat(inPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    bool written = true;
    const char* data = text.data();
    size_t remaining = text.size();
    while (remaining > 0)
    {
        const ssize_t count = ::write(fd, data, remaining);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            written = false;
            break;
        }
        data += count;
        remaining -= static_cast<size_t>(count);
    }
    if (written && ::fsync(fd) != 0)
        written = false;
    if (::close(fd) != 0)
        written = false;
    if (!written || ::rename(temporaryPath.c_str(), inPath.c_str()) != 0)
    {
        ::unlink(temporaryPath.c_str());
        return false;
    }
    return true;
}

} // namespace xml_tools

bool ReplaceAll(std::string& ioText, const std::string& inFrom, const std::string& inTo)
{
    if (inFrom.empty())
        return false;
    bool replaced = false;
    size_t position = 0;
    while ((position = ioText.find(inFrom, position)) != std::string::npos)
    {
        ioText.replace(position, inFrom.size(), inTo);
        position += inTo.size();
        replaced = true;
    }
    return replaced;
}

std::string ApplyStringConstants(const std::string& inText, const std::map<std::string, std::string>& inStringConstants)
{
    const auto exact = inStringConstants.find(inText);
    if (exact != inStringConstants.end())
        return exact->second;
    std::string result = inText;
    bool replaced = false;
    for (const auto& constant : inStringConstants)
        replaced |= ReplaceAll(result, constant.first, constant.second);
    if (replaced)
    {
        const auto named = inStringConstants.find(result);
        if (named != inStringConstants.end())
            return named->second;
    }
    return result;
}
