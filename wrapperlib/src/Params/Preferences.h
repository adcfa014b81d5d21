#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

// Values that outlive presets and host projects, kept in "plugin.pref.xml" in the folder "tmp"
// of an instrument's user folder (the place of "tmp" beside its resources folder, which lies in the
// read-only bundle): parameter values as numbers or data blocks, and named GUI numbers and texts.
// The lists and maps are read directly by their users after a load.
class Preferences
{
public:
    Preferences();
    virtual ~Preferences();

    // The file becomes the parent of inFolder + "/tmp/plugin.pref.xml".
    void SetFolder(const std::string& inFolder);
    // The file becomes inUserFolder + "/tmp/plugin.pref.xml"; none for an empty folder.
    void SetUserFolder(const std::string& inUserFolder);
    // Sets the first entry of that name, or appends one.
    void SetParamValue(const std::string& inName, float inValue);
    void SetDataValue(const std::string& inName, const void* inData, size_t inSize);

    // Replaces the content with the file's; true when the file was read completely. A data value
    // that is not valid Base64 is logged and left out.
    bool Load();
    // Writes the content to the file through a temporary file renamed into place: a failed save
    // leaves the previous file as it was. A file that already holds this content is not written
    // again. A file that exists but may not be written is left alone, and a path that is not
    // absolute is refused.
    bool Save();

    std::vector<std::pair<std::string, float>> mParamValues;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> mDataValues;
    std::map<std::string, float> mGuiValues;
    std::map<std::string, std::string> mGuiStrings;
    std::string mFilePath;
};

} // namespace Norvane::WrapperLib
