#pragma once

#include "actions/IParamAction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// Watches one discrete source parameter; each of its values has an XML data file (an "algorithm
// file": "rootnode" holding "dest" elements, "id" 0-7, with "src" children, "id" 1-6). When the
// source takes a new value, the value's file becomes a 6-byte routing bit field (bit D x 6 + S - 1
// for each pair) stored into the destination data parameter. A file that cannot be read, or
// holds a malformed or out-of-range number, is logged and leaves the destination as it was.
class XMLDataLoader : public IParamAction
{
public:
    static constexpr size_t kBitFieldSize = 6;
    static constexpr int kMaxDestination = 7;
    static constexpr int kMaxSource = 6;

    // A new action for the element, owned by the caller; throws CException for a malformed element.
    static IParamAction* Create(XmlNode* inElement, const std::string& inElementName, const NameResolver& inResolver,
                                IParamActionHost* inController,
                                Context& ioContext);

    XMLDataLoader(IParamActionHost* inController, uint32_t inSourceId, uint32_t inDestinationId,
                  std::vector<std::string> inPaths);
    ~XMLDataLoader() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;

    const std::vector<std::string>& GetDataFilePaths() const { return mPaths; }

    // Reads a data file into the bit field; false, logged, when the file cannot be read or holds a
    // bad number (outBits is then meaningless). A "dest" or "src" without "id" stops the reading
    // silently: false, nothing logged.
    static bool ReadBitField(const std::string& inPath, std::vector<uint8_t>& outBits);

private:
    uint32_t mSourceId;
    uint32_t mDestinationId;
    std::vector<std::string> mPaths;
    std::vector<uint8_t> mBits;
    float mLastSourceValue = -1.0f;
};

} // namespace Norvane::WrapperLib
