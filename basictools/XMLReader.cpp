/*
 * Loads one XML file during construction and counts it as usable when a root node comes back.
 */
#include "XMLReader.h"

#include "CLog.h"

#include <fstream>

namespace Norvane {

XMLReader::XMLReader(const std::string& inPath)
{
    {
        // Tells a missing file from one without a root node; the scope closes it before loading.
        std::ifstream probe(inPath);
        if (!probe.is_open())
        {
            NLOG("gui", kLogError, NLOG_LOCATION, " File not found : ", inPath);
            return;
        }
    }
    mDocument = std::make_unique<xml_tools::Document>();
    mRootNode = xml_tools::LoadFileAndGetRootNode(inPath, mDocument.get(), mBuffer, false);
    if (mRootNode)
        mOk = true;
    else
        NLOG("gui", kLogError, NLOG_LOCATION, " Error on opening XML file : ", inPath);
}

XMLReader::~XMLReader() = default;

} // namespace Norvane
