// Featured presets (the list file "presets.featured.xml" of the presets folder) and the variation
// of each preset, derived from the value of the instrument's variation parameter.
#include "PresetBrowser/PresetBrowserController.h"

#include "CLog.h"
#include "FileTools.h"
#include "Params/InstrumentVariationTable.h"
#include "XMLReader.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib {

namespace {

// Numbers the featured presets in the database after an XML list and links presets to the
// variation of their instrument. PopulateFeatured compares the list with the stored positions and
// writes the differences in one transaction. PopulateVariations goes through the instruments of
// the variation table and hands their presets with variation key 1 to FixPresetVariation, which
// reads the preset file and updates its row. GetVariationIndex goes the other way, from a stored
// key to an index. Rows are updated by file path, so a path must equal the stored file_path text.
const char* const kDatabaseCategory = "database";
const char* const kFeaturedListName = "presets.featured.xml";
constexpr int32_t kModeFromVariationInstrument = 7;

} // namespace

void PresetBrowserController::PopulateFeatured()
{
    CTiming timing("populate Featured");
    std::string folder = GetPresetsFolderOfDatabase();
    std::error_code error;
    // Resolves links and dot segments, because the paths built from this folder are compared as
    // text with file_path. If that fails, the folder is used as it came.
    const fs::path canonical = fs::canonical(folder, error);
    if (!error)
        folder = canonical.generic_string();
    const std::string listPath = folder + "/" + kFeaturedListName;
    if (!fs::exists(listPath, error))
        return;

    std::unique_ptr<XMLReader> reader;
    try
    {
        reader = std::make_unique<XMLReader>(listPath);
    }
    catch (const std::exception& exception)
    {
        NLOG(kDatabaseCategory, kLogError, "Featured list unreadable: ", listPath, " : ", exception.what());
        return;
    }
    if (!reader->IsOk())
        return;

    // The paths of the list, in order; an item without a path is left out.
    std::vector<std::string> listed;
    for (const xml_tools::Node* item = reader->GetRootNode()->first_node("item"); item;
         item = item->next_sibling("item"))
    {
        const xml_tools::Attribute* path = item->first_attribute("path");
        if (!path)
        {
            NLOG(kDatabaseCategory, kLogWarning, "Featured preset skipped: an item has no path in ", listPath);
            continue;
        }
        const std::string text(path->value(), path->value_size());
        // "/Pads/A" and "Pads/A" both become folder + "/Pads/A". An empty path is kept as folder +
        // "/" and still takes up a position.
        listed.push_back(!text.empty() && text[0] == '/' ? folder + text : folder + "/" + text);
    }

    Database& database = GetConnection();
    std::vector<std::string> previous;
    // kDBNbPresetFeaturedMax is the value of a preset that is not featured, so those rows are left
    // out. The order makes previous[n] comparable with listed[n].
    database.execute("SELECT file_path FROM Preset_Id WHERE featured_idx!=? ORDER BY featured_idx",
                     {SqlValue(static_cast<int64_t>(kDBNbPresetFeaturedMax))}, &AppendRowTexts, &previous);

    // Positions whose path changed: the presets that leave a position are cleared first, so that a
    // preset moving to another position keeps the new one.
    Transaction transaction(database);
    if (!transaction.IsOpen())
        return; // the next update sets the positions
    // Example: previous A, B and listed B, A. This loop clears both, then the next sets B to 1 and
    // A to 2. In a single loop, the step for n = 1 would clear B after it had received position 1.
    for (size_t n = 0; n < listed.size(); ++n)
        if (n < previous.size() && listed[n] != previous[n])
            database.execute("UPDATE Preset_Id SET featured_idx = ? WHERE file_path = ?",
                             {SqlValue(static_cast<int64_t>(kDBNbPresetFeaturedMax)), SqlValue(previous[n])}, nullptr,
                             nullptr);
    // Positions start at 1, hence n + 1. A listed path without a row in Preset_Id updates nothing.
    for (size_t n = 0; n < listed.size(); ++n)
        if (n >= previous.size() || listed[n] != previous[n])
            database.execute("UPDATE Preset_Id SET featured_idx = ? WHERE file_path = ?",
                             {SqlValue(static_cast<int64_t>(n + 1)), SqlValue(listed[n])}, nullptr, nullptr);
    transaction.Commit();

    if (listed.size() >= static_cast<size_t>(kDBNbPresetFeaturedMax) - 1)
        NLOG(kDatabaseCategory, kLogError,
             "Too many featured presets defined - you should increase kDBNbPresetFeaturedMax");
}

// Returns false, with the database untouched, when the preset file can't be read. True doesn't
// tell whether a row had this path.
bool PresetBrowserController::FixPresetVariation(const std::string& inPath)
{
    PresetData preset;
    if (!PresetData::ReadPresetFile(inPath, preset, false, false))
        return false;
    // Must come before the key lookup, which takes the variation index from the preset.
    preset.UpdateVariationIndex();
    const int32_t key = GetOrInsertVariation(preset.mId.mVariationIndex, preset.mId.mInstrumentIndex, false);
    Database& database = GetConnection();
    database.execute("UPDATE Preset_Id SET instrument_variation_key_id =? WHERE file_path = ?",
                     {SqlValue(static_cast<int64_t>(key)), SqlValue(inPath)}, nullptr, nullptr);
    // For this instrument the mode column follows the preset file too, reduced to the text "1" or
    // "0".
    if (preset.mId.mInstrumentIndex == kModeFromVariationInstrument)
        database.execute("UPDATE Preset_Id SET mode =? WHERE file_path = ?",
                         {SqlValue(std::string(preset.mId.mMode != 0 ? "1" : "0")), SqlValue(inPath)}, nullptr,
                         nullptr);
    return true;
}

void PresetBrowserController::PopulateVariations()
{
    CTiming timing("populate Variations");
    std::vector<uint32_t> instruments;
    for (const auto& entry : WrapperLib::InstrumentVariationTable::GetInstance()->mEntries)
        instruments.push_back(entry.first);
    for (uint32_t index : instruments)
    {
        std::vector<std::string> paths;
        GetConnection().execute(
            "SELECT file_path FROM Preset_Id WHERE instrument_key=? AND instrument_variation_key_id=?",
            {SqlValue(static_cast<int64_t>(index)), SqlValue(static_cast<int64_t>(1))}, &AppendRowTexts, &paths);
        // The paths are gathered before the loop because FixPresetVariation changes the very
        // column the query selects on. An abort keeps the rows already done, and those still on
        // key 1 are found again by the next run.
        for (const std::string& path : paths)
        {
            if (mAbortUpdate)
                return;
            FixPresetVariation(path);
        }
    }
}

// Returns 0 for an unknown key and for text that is not a number or is out of range, so a caller
// can't tell these from a stored index of 0.
int32_t PresetBrowserController::GetVariationIndex(int32_t inVariationKey)
{
    std::string text;
    GetConnection().execute("SELECT variation_idx FROM Variations WHERE key_id = ?",
                            {SqlValue(static_cast<int64_t>(inVariationKey))}, &StoreFirstColumnText, &text);
    try
    {
        return text.empty() ? 0 : static_cast<int32_t>(std::stol(text));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

} // namespace Norvane::JuceNorvaneLib
