/*
 * Holds the state of one filter list in the browser: its configuration, its owner, the available
 * names, whether it is shown and which entry is highlighted. The setters store a value and stop
 * there, without reloading items or redrawing. The packs, characteristics and tags controllers
 * have their own list queries, which give an empty SqlPiece as the general one does.
 */
#include "PresetBrowser/SmartFilledController.h"

#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

void SmartFilledController::Init(const SmartFilledConfig& inConfig, PresetBrowserController* inOwner)
{
    // The configuration is copied, so the caller's object may change or go away afterwards. The
    // owner is kept as a pointer and has to stay alive for as long as it is used. A second call
    // replaces both but leaves visibility and highlight alone.
    mConfig = inConfig;
    mOwner = inOwner;
}

SqlPiece SmartFilledController::BuildListQuery(const std::string&, const SqlPiece&, const std::string&,
                                               const SqlPiece&) const
{
    return {};
}
void SmartFilledController::LoadItems(Database&, const SqlPiece&) {}
// The SQL piece and the text are left as they are, so whatever the caller put there before the
// call is still there after it.
void SmartFilledController::BuildTerm(Database&, const std::string&, SqlPiece&, std::string&) const {}
void SmartFilledController::SetSelectedNames(const std::vector<std::string>&, bool) {}
void SmartFilledController::ClearSelection(bool) {}
// Replaces the whole set and does not merge: after {"A", "B"} and then {"B"}, only "B" is left in
// mAvailable.
void SmartFilledController::SetExcludedNames(const std::set<std::string>& inAvailable) { mAvailable = inAvailable; }
void SmartFilledController::SetVisible(bool inVisible) { mShown = inVisible; }
// Stored without a range check, so -1 or an index past the end is kept too, and a reader has to
// test it before indexing.
void SmartFilledController::SetHighlightedIndex(int32_t inIndex) { mHighlighted = inIndex; }
void SmartFilledController::ToggleHighlightedSelection() {}
std::vector<int32_t> SmartFilledController::GetAvailableIndices() const { return {}; }
std::vector<int32_t> SmartFilledController::GetBrowsableIndices() const { return {}; }
void SmartFilledController::RefreshComponent(bool) const {}

SqlPiece PacksController::BuildListQuery(const std::string&, const SqlPiece&, const std::string&,
                                         const SqlPiece&) const
{
    return {};
}
SqlPiece FilterCharacteristicsController::BuildListQuery(const std::string&, const SqlPiece&, const std::string&,
                                                         const SqlPiece&) const
{
    return {};
}
void FilterCharacteristicsController::BuildTerm(Database&, const std::string&, SqlPiece&, std::string&) const {}
SqlPiece FilterTagsController::BuildListQuery(const std::string&, const SqlPiece&, const std::string&,
                                              const SqlPiece&) const
{
    return {};
}
void FilterTagsController::BuildTerm(Database&, const std::string&, SqlPiece&, std::string&) const {}

} // namespace Norvane::JuceNorvaneLib
