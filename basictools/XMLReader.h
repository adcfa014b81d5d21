#pragma once

#include "xml_tools.h"

#include <memory>
#include <string>

namespace Norvane {

// Opens and parses one XML file of the system's own format and keeps its "rootnode" element.
// A missing or unusable file leaves IsOk() false (and is logged); a malformed one throws
// CException from the constructor. The root node lives as long as the reader.
class XMLReader
{
public:
    explicit XMLReader(const std::string& inPath);
    virtual ~XMLReader();

    bool IsOk() const { return mOk; }
    // The "rootnode" element, null unless IsOk().
    xml_tools::Node* GetRootNode() const { return mRootNode; }

private:
    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    bool mOk = false;
    std::unique_ptr<xml_tools::Document> mDocument;
    std::string mBuffer;
    xml_tools::Node* mRootNode = nullptr;
};

} // namespace Norvane
