#pragma once

#include <map>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The context of one build from an XML description (a GUI file or an actions file), handed by
// reference to every creator: the constants the description defines and where its files live.
struct UIBuilderContext
{
    std::map<std::string, double> mNumericConstants;
    std::map<std::string, std::string> mStringConstants;
    std::string mResourcesFolder;
    bool mStrict = true;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
