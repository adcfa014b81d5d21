/*
 * Builds the model's database object from a path and keeps the same path beside it. The status,
 * row and folder functions return 0 or empty values and leave their output arguments as the caller
 * set them.
 */
#include "PresetBrowser/PresetBrowserModel.h"

namespace Norvane::JuceNorvaneLib {

const std::vector<std::pair<std::string, std::string>>& GetDatabaseTables()
{
    // Made on the first call and kept until the program ends, so the returned reference stays
    // valid. The language makes that first call safe from several threads at once.
    static const std::vector<std::pair<std::string, std::string>> tables;
    return tables;
}

void PresetRow::Set(const std::string&, const std::string&, const std::string&, const std::string&, int32_t, int32_t,
                    int32_t, int32_t, int32_t, int32_t, bool, bool, int32_t, int64_t, const std::string&, bool)
{
}

// Both members are built from the parameter and not from each other, so their order in the class
// does not matter. The list of names is not used.
PresetBrowserModel::PresetBrowserModel(const std::string& inDatabasePath, const std::vector<std::string>&)
    : mDatabase(inDatabasePath)
    , mDatabaseFile(inDatabasePath)
{
}
void PresetBrowserModel::CreateTables() {}
void PresetBrowserModel::AddInstruments(const std::vector<std::string>&, bool) {}
int32_t PresetBrowserModel::SetStatus(const std::string&, const std::string&) { return 0; }
// Neither output is written: a caller that reads them afterwards must give them a value first.
int32_t PresetBrowserModel::GetStatus(const std::string&, std::string&, uint64_t&) { return 0; }
void PresetBrowserModel::SetCurrentPreset(const PresetDataId&, const std::string&, int32_t) {}
std::pair<std::string, std::string> PresetBrowserModel::GetRowInfo(int32_t) { return {}; }
void PresetBrowserModel::ShuffleRows(bool) {}
std::string PresetBrowserModel::GetPresetsFolder() const { return {}; }

int32_t WriteStatusRow(Database&, const std::string&, const std::string&) { return 0; }
int32_t ReadStatusRow(Database&, const std::string&, std::string&, uint64_t&) { return 0; }
void FillPresetIdFromListRow(PresetDataId&, int, char**) {}
// The pointer is not read, so null gives 0 as well.
int64_t ParseLeadingInteger(const char*) { return 0; }

} // namespace Norvane::JuceNorvaneLib
