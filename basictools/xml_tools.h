#pragma once

#include <functional>
#include <map>
#include <string>

#include <rapidxml/rapidxml.hpp>

// Checked access to XML documents, boolean attributes with constants, string-constant substitution
// and whole-document loading and saving. Every failure throws Norvane::CException; nothing here logs.
//
// Numeric constants: name -> double; string constants: name -> text. Both are ordered by name
// (byte-wise), and substitution follows that order.
namespace xml_tools {

using Document = rapidxml::xml_document<char>;
using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

// Throws ctx ": " "Node (" name ") required not defined " when inNode is null, located at the
// caller's file and line. An empty ctx adds no prefix.
void CheckRequiredNode(const Node* inNode, const char* inFile, int inLine, const std::string& inName,
                       const std::string& inContext = std::string());
// Throws ctx ": " "Attribute (" name ") required not defined" when inAttribute is null, located at
// the caller's file and line.
void CheckRequiredAttribute(const Attribute* inAttribute, const char* inFile, int inLine, const std::string& inName,
                            const std::string& inContext = std::string());
// The value of the node's first attribute named exactly inName.
std::string GetRequiredAttributeValue(const Node* inNode, const std::string& inName);
// 0 "item", 1 "path", 2 "id", 3 "name".
std::string GetAttributeNameFromId(int inId);

// "0" gives false, "1" true; anything else throws.
bool ParseBoolValue(const std::string& inValue, const std::string& inNodeName, const std::string& inAttributeName);
bool GetBoolAttribute(const Attribute* inAttribute, const std::string& inNodeName);
// The value may also name a numeric constant, rounded to the nearest integer.
bool GetBoolAttributeWithConstants(const Attribute* inAttribute, const std::string& inNodeName,
                                   const std::map<std::string, double>& inNumericConstants);
// "0" or "1", else the value after string-constant substitution, which may name a numeric constant.
bool GetBoolAttributeWithAllConstants(const Attribute* inAttribute, const std::string& inNodeName,
                                      const std::map<std::string, double>& inNumericConstants,
                                      const std::map<std::string, std::string>& inStringConstants);
// Reads "version" as major.minor.patch. A part that is no number throws std::invalid_argument,
// one out of the int range std::out_of_range; the other failures throw CException.
bool GetVersionAttribute(const Node* inNode, int& outMajor, int& outMinor, int& outPatch);

// A new element; appended as inParent's last child when inParent is given. The name is copied into
// the document. Null when inDocument is null.
Node* CreateNode(Document* inDocument, const std::string& inName, Node* inParent);
// Copies both texts into the node's document and appends the attribute last. The node must belong
// to a document.
void AppendAttribute(Node* inNode, const std::string& inName, const std::string& inValue);
void AppendAttributes(Node* inNode, const std::string& inName1, const std::string& inValue1,
                      const std::string& inName2, const std::string& inValue2);
Node* CreateNodeWithAttributes(Document* inDocument, const std::string& inName, Node* inParent,
                               const std::string& inName1, const std::string& inValue1, const std::string& inName2,
                               const std::string& inValue2);
// Clones inSource under inParent as an element named inName: attributes in order with their values
// passed through ApplyStringConstants, then the child elements recursively. Text is not copied.
Node* CloneNodeWithConstants(const std::string& inName, Node* inParent, const Node* inSource,
                             const std::map<std::string, std::string>& inStringConstants);

// Reads the file into ioBuffer (appended; each line end read as one blank) and parses it in place. False when
// the file cannot be opened or holds no characters; a parse error throws. inFullParse keeps
// declaration, comment, doctype and processing-instruction nodes and checks closing-tag names.
bool LoadFile(const std::string& inPath, Document* inDocument, std::string& ioBuffer, bool inFullParse = false);
// LoadFile, then the first top-level element named "rootnode"; null when there is none.
Node* LoadFileAndGetRootNode(const std::string& inPath, Document* inDocument, std::string& ioBuffer,
                             bool inFullParse = false);
// LoadFile for the files that several objects read as an instance starts: the text read is kept
// for the process and the file is not read again while it stays as it was (same device, inode,
// size, modification and change times). A file changed within the last seconds is always read,
// since a rewrite within one step of the file system's clock could keep all of those.
bool LoadFileOnce(const std::string& inPath, Document* inDocument, std::string& ioBuffer, bool inFullParse = false);
// LoadFileOnce, then the first top-level element named "rootnode"; null when there is none.
Node* LoadFileOnceAndGetRootNode(const std::string& inPath, Document* inDocument, std::string& ioBuffer,
                                 bool inFullParse = false);
// Appends the declaration (version 1.0, encoding utf-8) and the element "rootnode"; returns it.
Node* CreateDocument(Document* inDocument);

// Where a loaded document's text came from, so that an error can name the file and line of an
// element or attribute: a text registered while it is parsed and read, and forgotten after.
class ScopedSourceText
{
public:
    // inBuffer holds the text LoadFile read from inPath (starting at its beginning).
    ScopedSourceText(const std::string& inBuffer, std::string inPath);
    ~ScopedSourceText();
    ScopedSourceText(const ScopedSourceText&) = delete;
    ScopedSourceText& operator=(const ScopedSourceText&) = delete;

private:
    const char* mBegin;
};
// "path:line" of a character inside a registered text (an element's name, an attribute's value),
// else an empty text.
std::string SourcePlace(const char* inWhere);
// A description being read whose elements may be written through templates (loops, conditions,
// constant definitions, alias blocks): its constants as they stand and the walk over an element's
// children with the templates expanded. The reader that owns the constants provides it.
class ITemplateReader
{
public:
    using ChildCallback = std::function<void(Node*)>;

    virtual ~ITemplateReader() = default;
    virtual const std::map<std::string, std::string>& GetStringConstants() const = 0;
    virtual const std::map<std::string, double>& GetNumericConstants() const = 0;
    // Calls inCallback for every element among inElement's children, in document order, after the
    // templates are expanded; a non-empty inChildName keeps only the elements of exactly that name.
    virtual void ForEachExpandedChild(Node* inElement, const std::string& inChildName,
                                      const ChildCallback& inCallback) = 0;
};

// Prints the document into the file, replacing it only once the whole text is written. Only an
// absolute path is written to: false for an empty or relative one. With inUnlessUnchanged, a
// regular file that already holds exactly that text is left as it is (true).
bool SaveFile(const std::string& inPath, const Document* inDocument, bool inUnlessUnchanged = false);

} // namespace xml_tools

// Replaces every occurrence of inFrom by inTo, searching on after each inserted copy. True when at
// least one replacement was made. An empty inFrom replaces nothing.
bool ReplaceAll(std::string& ioText, const std::string& inFrom, const std::string& inTo);

// The constant's value when inText is exactly a constant name; otherwise every constant name
// replaced by its value, in table order, and, when that produced exactly a constant name, its value.
std::string ApplyStringConstants(const std::string& inText, const std::map<std::string, std::string>& inStringConstants);
