#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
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
    // Appends an entry that holds a parameter's default, unless the name has one: a value this
    // object never chose, which the file's entry of another instance replaces at the next save.
    void SetParamDefault(const std::string& inName, float inValue);
    void SetDataDefault(const std::string& inName, const void* inData, size_t inSize);
    bool HasParamValue(const std::string& inName) const;
    bool HasDataValue(const std::string& inName) const;

    // Replaces the content with the file's; true when the file was read completely. A data value
    // that is not valid Base64 is logged and left out.
    bool Load();
    // Writes the content to the file through a temporary file renamed into place: a failed save
    // leaves the previous file as it was. A file that already holds this content is not written
    // again. A file that exists but may not be written is left alone, and a path that is not
    // absolute, or whose folder is a symbolic link, is refused (the content stays in memory).
    // Another instance may share the file: under the store's lock (StoreLock) the file is read
    // again and merged by key. The keys this object changed, added or removed since its last load
    // or save keep its value; the others take the file's value, go when the file lost them, and
    // the file's new keys join. The merge updates the lists and maps in place, entry by entry: an
    // entry changes or goes only when the other instance changed or removed its key, and the
    // other's new keys are appended. A file that cannot be read is kept as "<file>.bck" before it
    // is replaced.
    bool Save();

    std::vector<std::pair<std::string, float>> mParamValues;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> mDataValues;
    std::map<std::string, float> mGuiValues;
    std::map<std::string, std::string> mGuiStrings;
    std::string mFilePath;

    // The four collections of entries, as the file holds them.
    struct Content
    {
        std::vector<std::pair<std::string, float>> mParamValues;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> mDataValues;
        std::map<std::string, float> mGuiValues;
        std::map<std::string, std::string> mGuiStrings;
    };

private:
    // The content of the file at mFilePath as this object last read or wrote it (its base), and the
    // path it was of: what differs from it is this object's own change.
    Content mBase;
    std::string mBasePath;
    // The names whose entries are defaults appended since the last load or save, not changes.
    std::set<std::string> mDefaults;
};

} // namespace Norvane::WrapperLib
