/*
 * Gives the browser's text helpers, playlist entry factories and row callbacks constant results.
 * MakeRandomHexId returns its pattern unchanged, and the other helpers and factories return empty
 * values whatever they are given. The callbacks read no column and leave their context pointer
 * untouched.
 */
#include "PresetBrowser/BrowserUtilities.h"

namespace Norvane::JuceNorvaneLib {

std::string MakeRandomHexId(const std::string& inPattern) { return inPattern; }
std::string GetPlaylistTerm(bool) { return {}; }
std::u16string ToWidePath(const std::string&) { return {}; }
PlaylistEntry PlaylistEntry::FromSong(const Song&) { return {}; }
PlaylistEntry PlaylistEntry::FromPlaylist(const Playlist&) { return {}; }
std::string JoinEscapedTexts(const std::string&, const std::vector<std::string>&) { return {}; }
std::string JoinEscapedSetTexts(const std::string&, const std::set<std::string>&) { return {}; }
std::string BuildInstrumentValues(uint32_t) { return {}; }
std::string JoinInstrumentValues(const std::string&, const std::set<uint32_t>&) { return {}; }
std::string JoinPackValues(const std::string&, const std::map<std::string, bool>&) { return {}; }
std::string JoinPlaceholders(const std::string&, const std::string&, std::size_t) { return {}; }
// These functions have the shape of sqlite3_exec row callbacks, where 0 lets the query go on to
// its next row and any other value aborts it; keep returning 0 on success.
int StoreKeyAndText(void*, int, char**, char**) { return 0; }
int AppendSingleColumnText(void*, int, char**, char**) { return 0; }
int OnPlaylistListRow(void*, int, char**, char**) { return 0; }
int StoreTwoTexts(void*, int, char**, char**) { return 0; }
int AppendNameWithIndexBelow(void*, int, char**, char**) { return 0; }
int AppendNameWithIndexAbove(void*, int, char**, char**) { return 0; }
int StoreSearchResultText(void*, int, char**, char**) { return 0; }
int OnPresetMetadataRow(void*, int, char**, char**) { return 0; }

} // namespace Norvane::JuceNorvaneLib
