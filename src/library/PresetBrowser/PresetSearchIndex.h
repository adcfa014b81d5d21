#pragma once

#include "PresetBrowser/PresetBrowserModel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Database;

// The columns of the preset rows that the browser's result list searches, filters and sorts, kept in
// memory once per process and database file. SQLite stays the store: every connection to the file
// reports the rows its statements insert, update or delete (SQLite's update hook), and publishes
// them here once its transaction has ended; the next search reads those rows again from the
// database (or everything, after many changes or when told that another process changed the file).
// A search is then one pass over the rows: the result list and what each filter still offers.
//
// Thread-safe: connections of any thread report changes; searches run on the message thread.
class PresetSearchIndex
{
public:
    // The tables whose rows the search reads; anything else is not tracked.
    enum Table : int32_t
    {
        kPresets = 0,
        kCharacteristicLinks,
        kTagLinks,
        kTypes,
        kInstruments,
        kPacks,
        kVariations,
        kSoundDesigners,
        kCharacteristics,
        kTags,
        kTableCount,
        kUntracked = -1,
    };
    static Table TableOfName(const char* inName);

    // The index of a database file, shared by every connection of this process to that file; made
    // empty (read in full by its first search) when no connection holds it.
    static std::shared_ptr<PresetSearchIndex> ForFile(const std::string& inDatabasePath);

    // Rows of tracked tables that a connection changed, by table (a Table) and rowid.
    using Changes = std::vector<std::pair<int32_t, int64_t>>;
    void Publish(const Changes& inChanges);
    // Everything is read again at the next search (the file was recreated, or another process
    // changed it).
    void MarkAllChanged();

    // One search: the filters' selections by name, the search text and the sort, as the browser's
    // controller holds them.
    struct Request
    {
        // Instrument keys whose presets are listed (all when empty); key 26 only in mode 1.
        std::vector<int64_t> mInstrumentKeys;
        std::set<std::string> mBanks, mTypes, mVariations, mCharacteristics;
        // With the characteristics filter enabled, a preset has every selected characteristic;
        // otherwise any one of them.
        bool mCharacteristicsEnabled = true;
        bool mVariationsEnabled = true;
        bool mTypesEnabled = true;
        bool mPacksEnabled = true;
        std::string mSearchText;
        bool mFavoritesFirst = false;
        int32_t mSortColumn = 6;
        bool mSortDescending = false;
        int32_t mSecondSortColumn = 2;
        bool mSecondSortDescending = false;
    };
    struct Result
    {
        std::vector<PresetRow> mRows;
        // The names each filter still offers under the other filters (for enabled filters).
        std::set<std::string> mCharacteristics, mVariations, mTypes, mPacks;
        // (instrument id of the variation, part 1, part 2) of the listed presets.
        std::set<std::tuple<int64_t, int64_t, int64_t>> mInstruments;
    };
    // Brings the columns up to date from the connection, then searches. False (nothing filled)
    // when the rows could not be read.
    bool Search(Database& inDatabase, const Request& inRequest, Result& outResult);

    // Above this many changed rows of one search, everything is read again.
    static constexpr size_t kRowReadLimit = 2000;

    // How often the columns were read in full (tests look at it).
    uint64_t GetFullReadCount() const;

    // One row of a name table.
    struct NamedRow
    {
        std::string mName;
        std::string mLowerName;   // ASCII letters lowered, as SQL's LOWER
        std::string mFoldedName;  // lowered without blanks, as the search compares it
        int64_t mFactory = 0;     // Packs
        int64_t mVariationIndex = 0; // Variations
        int64_t mInstrumentId = 0;   // Variations
        // The last search that offered the row in a filter (characteristics, variations, types,
        // packs): searches run one at a time, under the index's lock.
        mutable uint64_t mOfferedBy[4] = {};
    };
    // One preset row.
    struct Preset
    {
        int64_t mKey = 0;
        std::string mName, mLowerName, mFoldedName, mFoldedComment, mPath;
        size_t mPathHash = 0;
        int64_t mType = 0, mInstrument = 0, mSoundDesigner = 0, mPack = 0;
        int64_t mVariation = 0, mVariation1 = 0, mVariation2 = 0;
        bool mHasVariation = false, mHasVariation1 = false, mHasVariation2 = false;
        int64_t mFavorite = 0, mFeatured = 0, mMode = 0, mPart1 = 0, mPart2 = 0, mHide = 0;
        bool mFavoriteNull = false, mFeaturedNull = false, mModeNull = false, mHideNull = false;
        // The rows it refers to (null when missing), set again whenever a name table changes.
        const NamedRow* mTypeRow = nullptr;
        const NamedRow* mInstrumentRow = nullptr;
        const NamedRow* mPackRow = nullptr;
        const NamedRow* mVariationRow = nullptr;
        const NamedRow* mVariation1Row = nullptr;
        const NamedRow* mVariation2Row = nullptr;
        const NamedRow* mSoundDesignerRow = nullptr;
        // Linked characteristics and tags that exist, with their keys.
        std::vector<std::pair<int64_t, const NamedRow*>> mCharacteristics, mTags;
    };

private:
    struct Link
    {
        int64_t mPreset = 0;
        int64_t mName = 0;
        bool mValid = false; // both columns set
    };
    using NameTable = std::unordered_map<int64_t, NamedRow>;
    using LinkTable = std::unordered_map<int64_t, Link>;

    bool ReadAll(Database& inDatabase);
    bool ReadNameTable(Database& inDatabase, Table inTable);
    bool ReadLinks(Database& inDatabase, Table inTable, const std::vector<int64_t>* inRowIds);
    bool ReadPresets(Database& inDatabase, const std::vector<int64_t>* inKeys);
    bool BringUpToDate(Database& inDatabase);
    void ResolvePreset(Preset& ioPreset) const;
    void ResolveLinks(Preset& ioPreset) const;
    Preset* FindPreset(int64_t inKey);
    void RebuildFilterEntries();

    // What every search reads of a preset, compact and in key order, for the presets that pass
    // the result query's fixed terms (its rows exist, not hidden, not an excluded instrument):
    // a search reaches a preset's texts and links only for the entries its filters keep. Made
    // again after every change of the columns.
    struct FilterEntry
    {
        const Preset* mPreset = nullptr;
        int64_t mInstrument = 0, mPack = 0, mType = 0, mVariation = 0;
        bool mHasVariation = false;
        bool mModeIsOne = false;
    };

    mutable std::mutex mChangesMutex;
    bool mAllChanged = true;
    std::unordered_set<int64_t> mChangedRows[kTableCount];

    mutable std::mutex mDataMutex;
    std::vector<Preset> mPresets; // by key, ascending
    std::vector<FilterEntry> mFilterEntries;
    NameTable mNames[kTableCount];
    LinkTable mLinks[kTableCount];
    // Link rowids by preset key, per link table.
    std::unordered_map<int64_t, std::vector<int64_t>> mLinksOfPreset[kTableCount];
    uint64_t mFullReads = 0;
    uint64_t mSearches = 0;
};

// ASCII letters lowered, as SQLite's LOWER without extensions.
std::string LowerAscii(const std::string& inText);

} // namespace Norvane::JuceNorvaneLib
