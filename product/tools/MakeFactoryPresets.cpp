// make-factory-presets: writes the product's factory presets and its featured-preset list with the
// product's own preset writer, from the parameter file's mappings.
//
//     make-factory-presets <parameter file> <output folder>
//
// The output folder receives "<product>/Factory/<pack>/<preset>" files and
// "<product>/presets.featured.xml", the layout the plug-in installs into the user's presets folder.

#include "CException.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentIds.h"
#include "Params/ProductPresetKinds.h"
#include "Params/InstrumentParamDesc.h"
#include "Preset/PresetData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Norvane::WrapperLib;
using Norvane::JuceNorvaneLib::PresetData;

// Raised with each new set of shipped presets: installed copies of a lower version are replaced.
constexpr int kFeaturedListVersion = 7;
// A fixed save time keeps regenerated files identical.
constexpr uint64_t kSaveTime = 1765670400; // 2025-12-14 00:00:00 UTC

// A setting: plain values of mapped parameters, item indices of discrete ones, and the styles the
// browser's style filter shows it under. The default preset (the first featured one) has none: its
// stored identity is part of a fresh instance's state.
struct FactoryPreset
{
    // Pack and name identify the preset twice: MakePreset stores them in the preset's id, and main
    // joins them into the path in the featured list. Both uses read these two fields, so the list
    // follows when either changes.
    std::string mPack;
    // Also the key by which FactoryPresets finds the preset's tip, so a renamed preset loses its
    // tip unless the tips table is changed with it.
    std::string mName;
    // Has to be one of InstrumentIds::kProductPresetTypes; main throws on any other type before it
    // writes the preset.
    std::string mType;
    std::string mComment;
    // Keyed by parameter name, in the parameter's own units. MakePreset sends each value through
    // the parameter's mapping, and the result has to land in 0 .. 1.
    std::map<std::string, float> mPlain;
    // Counted from zero. MakePreset spreads the items evenly over 0 .. 1, so an index means
    // something else as soon as the parameter file adds or removes items.
    std::map<std::string, int> mItems;
    // May stay empty. Each style given has to be in InstrumentIds::kProductPresetStyles, or main
    // stops.
    std::vector<std::string> mStyles;
    // False still writes the preset file but leaves it out of presets.featured.xml.
    bool mFeatured = true;
    // Sound design tips: the tip parameter and the marked range of its control, normalised.
    std::map<std::string, std::pair<float, float>> mTips;
};

// Item indices: Velocity Curve Soft 0, Medium 1, Hard 2, Fixed 3; Reverb Type Room 0, Hall 1,
// Chamber 2; Transpose -12 .. +12 at 0 .. 24; Polyphony 32, 64, 96, 128 at 0 .. 3; Piano Model
// Concert Grand 0, Upright 1, Felt 2. Tips mark the tone's range that makes the sound (the tone's
// plain -100 .. 100 at 0 .. 1).
std::vector<FactoryPreset> FactoryPresets()
{
    // The order counts: main saves the presets and lists the featured ones in this order, so the
    // default preset has to stay first. The fields are filled by position. An entry that ends
    // after its items gets no styles and is featured; one that sets the featured flag has to give
    // its styles before it, as "Detuned Glass" does.
    std::vector<FactoryPreset> presets = {
        {"Factory", "Concert Grand", "Grand", "A full concert grand in a hall",
         {{"Volume", 0.0f}, {"Brightness", 10.0f}, {"Decay", 12.0f}, {"Release", 0.5f}, {"Reverb Amount", 25.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", 1.0f}, {"EQ_Mid_Gain", 0.0f}, {"EQ_High_Gain", 1.0f}},
         {{"Velocity Curve", 1}, {"Reverb Type", 1}, {"Transpose", 12}, {"Polyphony", 3}, {"Piano Model", 0}}},
        {"Factory", "Bright Pop", "Upright", "Hard hammers that cut through a band mix",
         {{"Volume", -2.0f}, {"Brightness", 65.0f}, {"Decay", 5.0f}, {"Release", 0.25f}, {"Reverb Amount", 12.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", -3.0f}, {"EQ_Mid_Gain", 1.5f}, {"EQ_High_Gain", 5.0f}},
         {{"Velocity Curve", 2}, {"Reverb Type", 0}, {"Transpose", 12}, {"Polyphony", 2}, {"Piano Model", 1}}, {"Bright"}},
        {"Factory", "Soft Felt", "Upright", "Felt between hammers and strings: muted and intimate",
         {{"Volume", 2.0f}, {"Brightness", -75.0f}, {"Decay", 3.5f}, {"Release", 0.2f}, {"Reverb Amount", 22.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", 2.0f}, {"EQ_Mid_Gain", -1.0f}, {"EQ_High_Gain", -8.0f}},
         {{"Velocity Curve", 0}, {"Reverb Type", 2}, {"Transpose", 12}, {"Polyphony", 1}, {"Piano Model", 2}}, {"Soft", "Warm"}},
        {"Factory", "Dark Ballad", "Grand", "Long, warm notes for slow songs",
         {{"Volume", 0.0f}, {"Brightness", -40.0f}, {"Decay", 22.0f}, {"Release", 1.4f}, {"Reverb Amount", 45.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", 3.0f}, {"EQ_Mid_Gain", 0.0f}, {"EQ_High_Gain", -4.0f}},
         {{"Velocity Curve", 0}, {"Reverb Type", 1}, {"Transpose", 12}, {"Polyphony", 3}, {"Piano Model", 0}}, {"Dark", "Warm"}},
        {"Factory", "Honky-Tonk", "Upright", "A sharp, tinny saloon upright",
         {{"Volume", -1.0f}, {"Brightness", 45.0f}, {"Decay", 2.5f}, {"Release", 0.15f}, {"Reverb Amount", 8.0f},
          {"Tuning", 447.0f}, {"EQ_Low_Gain", -6.0f}, {"EQ_Mid_Gain", 4.0f}, {"EQ_High_Gain", 2.0f}},
         {{"Velocity Curve", 2}, {"Reverb Type", 0}, {"Transpose", 12}, {"Polyphony", 1}, {"Piano Model", 1}}, {"Bright"}},
        {"Factory", "Baroque Chamber", "Grand", "Historic pitch in a small chamber",
         {{"Volume", 0.0f}, {"Brightness", -10.0f}, {"Decay", 7.0f}, {"Release", 0.35f}, {"Reverb Amount", 35.0f},
          {"Tuning", 430.0f}, {"EQ_Low_Gain", -1.0f}, {"EQ_Mid_Gain", 1.0f}, {"EQ_High_Gain", 0.0f}},
         {{"Velocity Curve", 1}, {"Reverb Type", 2}, {"Transpose", 12}, {"Polyphony", 2}, {"Piano Model", 0}}, {"Soft"}},
        {"Factory", "Deep Octave", "Grand", "One octave down, for bass lines and drones",
         {{"Volume", -3.0f}, {"Brightness", 20.0f}, {"Decay", 15.0f}, {"Release", 0.8f}, {"Reverb Amount", 18.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", -2.0f}, {"EQ_Mid_Gain", 2.0f}, {"EQ_High_Gain", 3.0f}},
         {{"Velocity Curve", 1}, {"Reverb Type", 1}, {"Transpose", 0}, {"Polyphony", 3}, {"Piano Model", 0}}, {"Dark"}},
        {"Mono", "Mono Test", "Experimental", "Dry, fixed velocity, flat: for checking a mono set-up",
         {{"Volume", 0.0f}, {"Brightness", 0.0f}, {"Decay", 8.0f}, {"Release", 0.4f}, {"Reverb Amount", 0.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", 0.0f}, {"EQ_Mid_Gain", 0.0f}, {"EQ_High_Gain", 0.0f}},
         {{"Velocity Curve", 3}, {"Reverb Type", 0}, {"Transpose", 12}, {"Polyphony", 0}, {"Piano Model", 0}}},
        {"Mono", "Mono Dry Grand", "Grand", "The grand without reverb, for a mono bus",
         {{"Volume", 0.0f}, {"Brightness", 5.0f}, {"Decay", 10.0f}, {"Release", 0.45f}, {"Reverb Amount", 0.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", 0.0f}, {"EQ_Mid_Gain", 0.0f}, {"EQ_High_Gain", 0.0f}},
         {{"Velocity Curve", 1}, {"Reverb Type", 0}, {"Transpose", 12}, {"Polyphony", 3}, {"Piano Model", 0}}, {"Warm"}},
        {"Stage", "Tine Stage", "Electric", "A bell-like electric piano for a stage rig",
         {{"Volume", -1.0f}, {"Brightness", 80.0f}, {"Decay", 4.0f}, {"Release", 0.3f}, {"Reverb Amount", 15.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", 2.0f}, {"EQ_Mid_Gain", -3.0f}, {"EQ_High_Gain", 6.0f}},
         {{"Velocity Curve", 2}, {"Reverb Type", 0}, {"Transpose", 12}, {"Polyphony", 2}, {"Piano Model", 1}},
         {"Bright"}},
        {"Stage", "Warm Keys", "Electric", "A round electric piano with a soft attack",
         {{"Volume", 0.0f}, {"Brightness", -20.0f}, {"Decay", 6.0f}, {"Release", 0.5f}, {"Reverb Amount", 20.0f},
          {"Tuning", 440.0f}, {"EQ_Low_Gain", 4.0f}, {"EQ_Mid_Gain", 1.0f}, {"EQ_High_Gain", -2.0f}},
         {{"Velocity Curve", 0}, {"Reverb Type", 0}, {"Transpose", 12}, {"Polyphony", 2}, {"Piano Model", 2}},
         {"Warm", "Soft"}},
        {"Stage", "Detuned Glass", "Experimental", "A slightly sharp, glassy piano in a big space",
         {{"Volume", -4.0f}, {"Brightness", 95.0f}, {"Decay", 25.0f}, {"Release", 2.5f}, {"Reverb Amount", 70.0f},
          {"Tuning", 446.0f}, {"EQ_Low_Gain", -8.0f}, {"EQ_Mid_Gain", -2.0f}, {"EQ_High_Gain", 8.0f}},
         {{"Velocity Curve", 1}, {"Reverb Type", 1}, {"Transpose", 24}, {"Polyphony", 3}, {"Piano Model", 0}},
         {"Bright"}, false},
    };
    // Keyed by preset name. Each range surrounds its preset's own setting: Brightness 10 of
    // "Concert Grand" lies at (10 + 100) / 200 = 0.55, inside 0.45 .. 0.7, and -75 of "Soft Felt"
    // at 0.125, inside 0 .. 0.3. When a Brightness value changes, its range here may have to move
    // with it.
    const std::map<std::string, std::pair<float, float>> tips = {
        {"Concert Grand", {0.45f, 0.7f}}, {"Bright Pop", {0.7f, 0.95f}},
        {"Soft Felt", {0.0f, 0.3f}},      {"Tine Stage", {0.8f, 1.0f}},
    };
    // Taken by reference, so the tip lands in the returned presets and not in a copy. A preset
    // without an entry keeps an empty mTips, and MakePreset then stores no tip for it.
    for (FactoryPreset& preset : presets)
        if (const auto tip = tips.find(preset.mName); tip != tips.end())
            preset.mTips["Tone Tip"] = tip->second;
    return presets;
}

// Looks the id up by name, then the descriptor by id. An unknown name throws, so a misspelt
// parameter in the table ends the run instead of being stored under a key that the parameter file
// does not have.
const ParamDescriptor& Descriptor(const InstrumentParamDesc& inDescriptors, const std::string& inName)
{
    uint32_t id = 0;
    if (!inDescriptors.FindParamIdByName(inName, id))
        NTHROW("the parameter file has no parameter " + inName);
    return inDescriptors.GetDescriptor(id);
}

// Every value a preset stores, at its default, then the setting's own values.
PresetData MakePreset(const InstrumentParamDesc& inDescriptors, const FactoryPreset& inSetting,
                      const std::string& inVersion)
{
    // The order of the steps matters: defaults go in first, and the setting's values then replace
    // them under the same names. With the loops swapped, the defaults would overwrite the setting.
    PresetData preset;
    // The stored values are keyed by name, so parameters without one are left out; they would all
    // share the empty key.
    for (const ParamDescriptor& descriptor : inDescriptors.mVstParamDescriptors)
        if (descriptor.HasFlag(ParamDescriptor::kSavedInPreset) && !descriptor.mName.empty())
            preset.mFloatMap[descriptor.mName] = descriptor.mDefaultValue.GetFloat();
    for (const auto& [name, plain] : inSetting.mPlain)
    {
        const ParamDescriptor& descriptor = Descriptor(inDescriptors, name);
        // The preset holds normalised values, so the plain value goes through the same mapping
        // that the parameter file defines for the parameter.
        const float normalized = descriptor.mMapping.PlainToNormalized(plain);
        // Written as a negated range test so that a NaN from the mapping is refused too: each
        // comparison with NaN is false, which a test for "below 0 or above 1" would let through.
        if (!(normalized >= 0.0f && normalized <= 1.0f))
            NTHROW("value out of range for " + name);
        preset.mFloatMap[name] = normalized;
    }
    for (const auto& [name, item] : inSetting.mItems)
    {
        const ParamDescriptor& descriptor = Descriptor(inDescriptors, name);
        // The number of item texts gives the number of steps. Fewer than two items are refused
        // below, because the division by count - 1 would then have a divisor of zero or less.
        const int count = static_cast<int>(descriptor.mItemTexts.size());
        if (!descriptor.mIsDiscrete || count < 2 || item < 0 || item >= count)
            NTHROW("no item " + std::to_string(item) + " in " + name);
        // The first item lands on 0 and the last on 1. Transpose has 25 items, so index 12 gives
        // 12 / 24 = 0.5; Polyphony has 4, so index 2 gives 2 / 3, about 0.667. The cast to float
        // keeps this from being an integer division.
        preset.mFloatMap[name] = static_cast<float>(item) / static_cast<float>(count - 1);
    }
    for (const auto& [name, range] : inSetting.mTips)
    {
        const ParamDescriptor& descriptor = Descriptor(inDescriptors, name);
        // A tip parameter is recognised by its default: not a single float, but data exactly two
        // floats long. The range has to run upwards inside 0 .. 1. 0.8 .. 1.0 passes, while an
        // empty range such as 0.5 .. 0.5 throws.
        if (descriptor.mDefaultValue.IsFloat() || descriptor.mDefaultValue.GetDataSize() != sizeof(float) * 2 ||
            !descriptor.HasFlag(ParamDescriptor::kSavedInPreset) ||
            !(range.first >= 0.0f && range.first < range.second && range.second <= 1.0f))
            NTHROW("no tip " + name + " in " + inSetting.mName);
        // Two floats in the machine's order, as the tip parameter holds them.
        std::string bytes(sizeof(float) * 2, '\0');
        // The start of the range fills bytes 0 to 3 and the end bytes 4 to 7. Copying bytes avoids
        // any demand on the string buffer's alignment.
        std::memcpy(bytes.data(), &range.first, sizeof(float));
        std::memcpy(bytes.data() + sizeof(float), &range.second, sizeof(float));
        // Tips are raw data, so they go into the data map and not among the floats.
        preset.mDataMap[name] = bytes;
    }
    // A reference, so the assignments below fill the preset's own id.
    Norvane::JuceNorvaneLib::PresetDataId& id = preset.mId;
    id.mName = inSetting.mName;
    id.mPackName = inSetting.mPack;
    id.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
    id.mSoundDesigner = "Norvane";
    id.mType = inSetting.mType;
    id.mComment = inSetting.mComment;
    id.mStyles = inSetting.mStyles;
    // main clears and lists the product's "Factory" folder, so the presets made here have to carry
    // the factory flag.
    id.mIsFactory = true;
    id.mTimeLastSave = kSaveTime;
    // Comes from the parameter file that supplied the mappings, so a new file version changes each
    // preset file even when no value differs.
    id.mSavedWithVersion = inVersion;
    // Kept last, so that it works on the finished values and id.
    preset.UpdateVariationIndex();
    return preset;
}

const char* const kUsage =
    "usage: make-factory-presets [-h] <parameter file> <output folder>\n"
    "\n"
    "Writes the product's factory presets and its featured-preset list with the product's own preset\n"
    "writer: \"<product>/Factory/<pack>/<preset>\" files and \"<product>/presets.featured.xml\" below the\n"
    "output folder (its \"<product>/Factory\" folder is replaced).\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help message and exit\n"
    "  --          what follows is a path, even when it starts with \"-\"\n";

// The two paths of the command line; --help prints the usage and exits 0, an unknown option or
// another number of paths exits 2, before anything is read or written.
std::vector<std::string> ParseCommandLine(int inCount, char** inArguments)
{
    std::vector<std::string> paths;
    // Stays true until "--" is met. With "-- -params.xml out" the two paths are "-params.xml" and
    // "out".
    bool options = true;
    for (int i = 1; i < inCount; ++i)
    {
        const std::string argument = inArguments[i];
        // Arguments are handled from left to right, so the first one that ends the program
        // decides: "-h --bad" prints the help and exits 0, "--bad -h" exits 2.
        if (options && (argument == "-h" || argument == "--help"))
        {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        // Only the first "--" is swallowed; a second one is taken as a path. A lone "-" is a path
        // as well, because the option test below asks for more than one character.
        if (options && argument == "--")
            options = false;
        else if (options && argument.size() > 1 && argument[0] == '-')
        {
            std::fprintf(stderr, "make-factory-presets: unknown option %s\n%s", argument.c_str(), kUsage);
            std::exit(2);
        }
        else
            paths.push_back(argument);
    }
    // Counted after the whole line is read, so too many paths are refused just like too few.
    if (paths.size() != 2)
    {
        std::fprintf(stderr, "make-factory-presets: a parameter file and an output folder are needed\n%s", kUsage);
        std::exit(2);
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    // Outside the try block: it reports its own errors and exits with 2, while failures of the
    // work itself return 1.
    const std::vector<std::string> paths = ParseCommandLine(argc, argv);
    try
    {
        ContentLoader loader;
        // Has to come before the descriptors are fetched below, since they are read from the
        // shared array and not from the loader. A result of 3 ends the run.
        if (loader.Load(paths[0], "make-factory-presets") == 3)
            NTHROW("could not load the parameter file " + paths[0]);
        const InstrumentParamDesc& descriptors = InstrumentParamDescArray::GetInstance()->GetEntry(0);
        const ParamFileVersion& fileVersion = descriptors.mVersion;
        // Major, minor and bugfix joined with dots: 1, 4 and 2 give "1.4.2".
        const std::string version = std::to_string(fileVersion.mMajor) + "." + std::to_string(fileVersion.mMinor) +
                                    "." + std::to_string(fileVersion.mBugfix);

        const std::string product = InstrumentIds::GetInstrumentName(InstrumentIds::GetCurrentInstrumentIndex());
        const std::filesystem::path root = std::filesystem::path(paths[1]) / product;
        // Clears earlier output, so a preset dropped from the table does not linger. A missing
        // folder is no error. Anything else below the product's folder stays, and a failure
        // further down leaves the folder with the presets written up to then.
        std::filesystem::remove_all(root / "Factory");
        // Collects the list's entries during the loop; the list itself is written once every
        // preset is on disk.
        std::string items;
        for (const FactoryPreset& setting : FactoryPresets())
        {
            // The factory presets use only the types and styles the product declares.
            auto declared = [](const std::vector<std::string>& inList, const std::string& inName) {
                return std::find(inList.begin(), inList.end(), inName) != inList.end();
            };
            // Checked before the preset is built, so nothing is written for a preset with an
            // undeclared type or style.
            if (!declared(InstrumentIds::kProductPresetTypes, setting.mType))
                NTHROW("the type " + setting.mType + " of " + setting.mName + " is not one of the product's types");
            for (const std::string& style : setting.mStyles)
                if (!declared(InstrumentIds::kProductPresetStyles, style))
                    NTHROW("the style " + style + " of " + setting.mName + " is not one of the product's styles");
            const PresetData preset = MakePreset(descriptors, setting, version);
            // Gets only the product's folder; pack and name reach the writer through the preset's
            // id.
            if (!preset.SaveToFile(root.string()))
                NTHROW("could not write " + setting.mName);
            // The path is relative to the output folder and uses forward slashes, as in
            // "<product>/Factory/Stage/Tine Stage". Names go into the XML as they are, so they
            // have to stay free of characters such as & and quotation marks.
            if (setting.mFeatured)
                items += "\t<item path=\"" + product + "/Factory/" + setting.mPack + "/" + setting.mName + "\" />\n";
            std::printf("make-factory-presets: %s/%s\n", setting.mPack.c_str(), setting.mName.c_str());
        }
        // Binary mode keeps the line ends as written on every platform, so regenerated lists match
        // byte for byte. A preset that fails above throws before this point and leaves an earlier
        // list untouched.
        std::ofstream list(root / "presets.featured.xml", std::ios::binary | std::ios::trunc);
        list << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode version=\"" << kFeaturedListVersion << "\">\n"
             << items << "</rootnode>\n";
        // Also catches a file that could not be opened: the failed open marks the stream, and the
        // writes after it do not clear that.
        if (!list.good())
            NTHROW("could not write the featured list");
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "make-factory-presets: %s\n", error.what());
        return 1;
    }
}
