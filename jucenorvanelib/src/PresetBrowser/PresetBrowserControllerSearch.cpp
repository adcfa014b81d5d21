/*
 * Keeps the search text and a two-level sort order in the controller, and supplies the SQL pieces
 * of a search as fixed values. The two setters store what they are given and start no search, so a
 * refresh is a separate call. The builders ignore their arguments.
 */
#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

const char* const kResultSelect = "";
// The blanks at both ends keep the words apart from the text joined on either side. Once the table
// has the alias pi, the other pieces must use that alias for its columns.
const char* const kResultFrom = " FROM Preset_Id pi ";
const char* const kResultJoins = "";
const char* const kPresetListSelect = "";
const char* const kPresetListJoins = "";

std::string GetSortColumnExpression(int32_t) { return {}; }
std::string AppendSortDirection(const std::string&, bool) { return {}; }
SqlPiece BuildSearchFoundExpression(const std::string&) { return {}; }
SqlPiece BuildResultSelectClause(const std::string&) { return {}; }
std::string BuildResultOrderBy(bool, int32_t, bool, int32_t, bool, bool) { return {}; }

void PresetBrowserController::filterResultList(bool, bool) {}
void PresetBrowserController::filterPresetList(const std::string&, bool, int32_t, bool, int32_t, bool) {}
void PresetBrowserController::SetSearchText(const std::string& inText) { mSearchText = inText; }
void PresetBrowserController::SetSort(int32_t inColumn, bool inDescending, int32_t inSecondColumn,
                                      bool inSecondDescending)
{
    // Column numbers are stored without a range check.
    mSortColumn = inColumn;
    mSortDescending = inDescending;
    mSecondSortColumn = inSecondColumn;
    mSecondSortDescending = inSecondDescending;
}
void PresetBrowserController::BuildWhereTerms(const std::string&, WhereTerms&, bool) {}
std::string PresetBrowserController::GetExcludedInstrumentsTerm() { return {}; }
// This condition holds for any row: joined with AND it leaves the other terms' result as it is,
// joined with OR it would let every row through.
std::string PresetBrowserController::GetInstrumentsTerm(const std::vector<std::string>&, bool) { return "(0=0)"; }
// In an sqlite3_exec callback, 0 asks for the next row and any other value aborts the query.
int PresetBrowserController::OnResultRow(void*, int, char**, char**) { return 0; }

} // namespace Norvane::JuceNorvaneLib
