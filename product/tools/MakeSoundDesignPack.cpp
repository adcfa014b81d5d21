// make-sound-design-pack: writes a small pack of the product's presets with deliberate findings for
// the sound design tool's validation: one preset that passes every check and presets that each
// break some of them.
//
//     make-sound-design-pack <output folder>
//
// The output folder receives "<product>/Factory/Demo Checks/<preset>" and
// "<product>/User/Demo Checks/<preset>" files, the layout of the user's presets folder.

#include "Params/InstrumentIds.h"
#include "Preset/PresetData.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Norvane::WrapperLib;
using Norvane::JuceNorvaneLib::PresetData;

constexpr uint64_t kSaveTime = 1765670400; // 2025-12-14 00:00:00 UTC, for identical regenerated files
const char* const kPack = "Demo Checks";
const char* const kGoodComment = "A plain grand piano for the checks.";

struct PackPreset
{
    std::string mName;
    std::string mType = "Keys";
    std::vector<std::string> mStyles = {"Bright"};
    std::string mComment = kGoodComment;
    bool mFactory = true;
    bool mFavorite = false;
    float mBand2Q = 0.1f; // the equalizer's second band; 0.1 is the expected default
};

// What each preset breaks is in its name's comment.
const std::vector<PackPreset> kPresets = {
    {"Clean Grand"},                                                 // nothing
    {"Felt Upright", "Keys", {"Soft"}, "too short", true, true},     // favourite; comment: 0, 1, 12
    {"Pad ( Dark )"},                                                // name: 2, 3
    {"soft_keys"},                                                   // name: 4, 5
    {"Stage FM", "Keys", {"FM", "Warm"}},                            // style: 9, and 17 for "Warm"
    {"Drone Keys", "Drone"},                                         // type: 15
    {"Mine", "Keys", {"Bright"}, kGoodComment, false},               // a user preset: 7
    {"Wide Band", "Keys", {"Bright"}, kGoodComment, true, false, 0.7f}, // equalizer guideline
};

PresetData MakePreset(const PackPreset& inSpec)
{
    PresetData preset;
    preset.mFloatMap = {{"Volume", 0.7f}, {"EQ_Low_Gain", 0.5f}, {"EQ_Mid_Gain", 0.5f}, {"EQ_High_Gain", 0.5f}};
    for (int band = 1; band <= 3; ++band)
    {
        const std::string prefix = "Equalizer Band " + std::to_string(band) + " ";
        preset.mFloatMap[prefix + "Gain"] = 0.5f;
        preset.mFloatMap[prefix + "Active"] = 0.0f;
        preset.mFloatMap[prefix + "Q"] = band == 2 ? inSpec.mBand2Q : 0.1f;
    }
    Norvane::JuceNorvaneLib::PresetDataId& id = preset.mId;
    id.mName = inSpec.mName;
    id.mPackName = kPack;
    id.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
    id.mSoundDesigner = "Norvane";
    id.mType = inSpec.mType;
    id.mStyles = inSpec.mStyles;
    id.mComment = inSpec.mComment;
    id.mIsFactory = inSpec.mFactory;
    id.mIsFavorite = inSpec.mFavorite;
    id.mTimeLastSave = kSaveTime;
    id.mSavedWithVersion = "1.0.0";
    return preset;
}

const char* const kUsage = "usage: make-sound-design-pack [-h] <output folder>\n"
                           "\n"
                           "Writes the pack \"Demo Checks\" of presets with deliberate findings for the sound design\n"
                           "tool below the output folder: \"<product>/Factory/Demo Checks/<preset>\" and\n"
                           "\"<product>/User/Demo Checks/<preset>\".\n"
                           "\n"
                           "options:\n"
                           "  -h, --help  show this help message and exit\n";

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument.size() > 1 && argument[0] == '-')
        {
            std::fprintf(stderr, "make-sound-design-pack: unknown option %s\n%s", argument.c_str(), kUsage);
            return 2;
        }
        paths.push_back(argument);
    }
    if (paths.size() != 1)
    {
        std::fprintf(stderr, "make-sound-design-pack: an output folder is needed\n%s", kUsage);
        return 2;
    }
    const std::filesystem::path root = std::filesystem::u8path(paths[0]) / InstrumentIds::kProductFullName;
    for (const PackPreset& spec : kPresets)
    {
        const PresetData preset = MakePreset(spec);
        const std::string path = preset.mId.GetFilePath(root.generic_string());
        std::filesystem::create_directories(std::filesystem::u8path(path).parent_path());
        if (!PresetData::WritePresetFile(path, preset))
        {
            std::fprintf(stderr, "make-sound-design-pack: could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
