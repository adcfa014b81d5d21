/*
 * Answers preset searches from in-memory copies of the database rows, re-reading only what was
 * reported as changed. Publish and MarkAllChanged merely record changes under mChangesMutex;
 * Search takes mDataMutex, lets BringUpToDate collect those changes and refresh the columns, then
 * makes one pass over the compact filter entries. Presets hold raw pointers into the name tables,
 * and filter entries hold pointers into the preset vector. The refresh order therefore matters:
 * name tables first, then links, then presets, and the filter entries last. A failed refresh ends
 * the search and schedules a full read for the next one.
 */
#include "PresetBrowser/PresetSearchIndex.h"

#include "PresetBrowser/Database.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kCategory = "database";

// Instruments whose presets the browser leaves out, and the key listed only in mode 1 (the result
// query's fixed terms).
constexpr int64_t kExcludedInstrumentKeys[] = {16, 18};
constexpr int64_t kModeRestrictedInstrumentKey = 26;

// Indexed by Table, so the order must match the enum. TableOfName also relies on it when it casts
// the index of a matching name back to a Table.
const char* const kTableNames[PresetSearchIndex::kTableCount] = {
    "Preset_Id", "Preset_Characteristics", "Preset_Tags", "Types",          "Instruments",
    "Packs",     "Variations",             "Sound_Designers", "Characteristics", "Tags"};

// OnPresetRow reads these 17 columns by position, from key_id at 0 to hide_in_browser at 16. A
// column added or moved here has to be added or moved there too.
const char* const kPresetColumns =
    "SELECT key_id, name, type, instrument_key, sound_designer, pack, comment, file_path, favorite, "
    "instrument_variation_key_id, featured_idx, mode, instrument_key_part1, instrument_key_part2, "
    "instrument_variation_part1_key_id, instrument_variation_part2_key_id, hide_in_browser FROM Preset_Id";

// A NULL column reads as 0, so callers that must tell NULL from a stored 0 keep a separate flag
// beside the value.
int64_t Integer(const char* inText)
{
    return inText ? ParseLeadingInteger(inText) : 0;
}

const char* Text(const char* inText)
{
    return inText ? inText : "";
}

// Lowered without blanks: how the search compares names, comments and tags.
std::string Fold(const std::string& inText)
{
    // "Deep Bass 2" becomes "deepbass2", so a search for "bass2" finds it. Only the space
    // character is removed; tabs and other whitespace stay.
    std::string folded = LowerAscii(inText);
    folded.erase(std::remove(folded.begin(), folded.end(), ' '), folded.end());
    return folded;
}

// The search: the folded text contains the folded search text. The typed text is taken as it is:
// "%" and "_" are characters like any other (the queries escape them the same way).
class TextMatcher
{
public:
    // The search text is folded once here. A text made only of spaces folds to an empty needle,
    // which every string contains, so such a search keeps every row it tests.
    explicit TextMatcher(const std::string& inSearchText) : mNeedle(Fold(inSearchText)) {}
    bool Matches(const std::string& inFolded) const { return inFolded.find(mNeedle) != std::string::npos; }

private:
    std::string mNeedle;
};

// The keys of the rows of a name table that carry one of the names.
std::vector<int64_t> KeysOfNames(const std::unordered_map<int64_t, PresetSearchIndex::NamedRow>& inTable,
                                 const std::set<std::string>& inNames)
{
    std::vector<int64_t> keys;
    if (inNames.empty())
        return keys;
    // The tables are keyed by key, so finding names takes a walk over the whole table. The
    // comparison is on the exact spelling, and when several rows share a selected name the keys of
    // all of them are returned.
    for (const auto& [key, row] : inTable)
        if (inNames.count(row.mName))
            keys.push_back(key);
    // Contains does a binary search, which needs ascending keys; the hash map yields them in no
    // particular order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool Contains(const std::vector<int64_t>& inKeys, int64_t inKey)
{
    return std::binary_search(inKeys.begin(), inKeys.end(), inKey);
}

int Compare(const std::string& inA, const std::string& inB)
{
    const int result = inA.compare(inB);
    // Reduced to -1, 0 or 1 so that CompareColumn can negate the result for a descending sort
    // without overflow.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// SQLite's order of integers where NULL comes first.
int CompareNullable(int64_t inA, bool inANull, int64_t inB, bool inBNull)
{
    // Two NULLs tie; otherwise the NULL one is smaller. NULL against 3 gives -1, and 3 against
    // NULL gives 1.
    if (inANull || inBNull)
        return inANull == inBNull ? 0 : (inANull ? -1 : 1);
    return inA < inB ? -1 : (inA > inB ? 1 : 0);
}

// There is no null test: the presets compared come from the filter entries, and
// RebuildFilterEntries admits only presets whose type, instrument, pack and sound designer rows
// exist.
const std::string& LowerOf(const PresetSearchIndex::NamedRow* inRow)
{
    return inRow->mLowerName;
}

// One sort column of the result list (the codes of GetSortColumnExpression): 0 when it sorts
// nothing.
int CompareColumn(int32_t inCode, bool inDescending, const PresetSearchIndex::Preset& inA,
                  const PresetSearchIndex::Preset& inB)
{
    int result = 0;
    switch (inCode)
    {
    case 1:
        result = Compare(inA.mLowerName, inB.mLowerName);
        break;
    case 2:
        result = Compare(LowerOf(inA.mTypeRow), LowerOf(inB.mTypeRow));
        break;
    case 3:
        result = Compare(LowerOf(inA.mSoundDesignerRow), LowerOf(inB.mSoundDesignerRow));
        break;
    case 4:
        result = Compare(LowerOf(inA.mInstrumentRow), LowerOf(inB.mInstrumentRow));
        break;
    case 5:
        result = Compare(LowerOf(inA.mPackRow), LowerOf(inB.mPackRow));
        break;
    case 6:
        // The featured index ascending; the direction applies to the name.
        if (const int featured = CompareNullable(inA.mFeatured, inA.mFeaturedNull, inB.mFeatured, inB.mFeaturedNull))
            return featured;
        // Reached only when the featured values tie, for example 3 and 3 or both NULL. The
        // difference above returns before the negation at the end, which is why a descending sort
        // reverses names only within one featured value.
        result = Compare(inA.mLowerName, inB.mLowerName);
        break;
    default:
        return 0;
    }
    return inDescending ? -result : result;
}

// The range has to cover exactly the codes that CompareColumn handles; Search uses it to decide
// whether to sort at all and whether the second column counts.
bool SortsSomething(int32_t inCode)
{
    return inCode >= 1 && inCode <= 6;
}

// A function-local static is built on first use, and C++ makes that initialization thread-safe, so
// connections opened during static initialization find it ready.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Weak pointers keep the registry from prolonging an index's life: it is destroyed when its last
// holder releases it.
std::map<std::string, std::weak_ptr<PresetSearchIndex>>& Registry()
{
    static std::map<std::string, std::weak_ptr<PresetSearchIndex>> registry;
    return registry;
}

} // namespace

std::string LowerAscii(const std::string& inText)
{
    // Works on a copy, byte by byte. Bytes outside A to Z are left as they are, so multibyte UTF-8
    // characters come through intact but accented capitals are not lowered.
    std::string lower = inText;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

PresetSearchIndex::Table PresetSearchIndex::TableOfName(const char* inName)
{
    // The null test comes first because strcmp needs valid strings. The match is case-sensitive,
    // and a name that is not found gives kUntracked, which Publish drops.
    if (!inName)
        return kUntracked;
    for (int32_t table = 0; table < kTableCount; ++table)
        if (std::strcmp(inName, kTableNames[table]) == 0)
            return static_cast<Table>(table);
    return kUntracked;
}

std::shared_ptr<PresetSearchIndex> PresetSearchIndex::ForFile(const std::string& inDatabasePath)
{
    // One index per file, however its path is spelt.
    std::error_code error;
    // weakly_canonical also accepts a path whose last parts do not exist yet, so a database about
    // to be created can be looked up. With the error code, file system failures are reported
    // rather than thrown.
    std::string path = std::filesystem::weakly_canonical(std::filesystem::path(inDatabasePath), error).string();
    // The fallback only tidies the text of the path: "a/../b.db" becomes "b.db", but symbolic
    // links are not followed and a relative path stays relative.
    if (error || path.empty())
        path = std::filesystem::path(inDatabasePath).lexically_normal().string();
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& registry = Registry();
    // The subscript creates an empty entry for an unknown path, and lock() gives null for that as
    // well as for an expired index, so both cases take the branch below. Lookup and creation share
    // one lock, so two threads opening the same file get the same index.
    std::shared_ptr<PresetSearchIndex> index = registry[path].lock();
    if (!index)
    {
        index = std::make_shared<PresetSearchIndex>();
        registry[path] = index;
    }
    // Entries of files no longer open go.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    // The local pointer keeps this entry alive during the sweep above, so the sweep cannot remove
    // the index being returned.
    return index;
}

void PresetSearchIndex::Publish(const Changes& inChanges)
{
    if (inChanges.empty())
        return;
    // Only the change lock is taken, never mDataMutex, so a connection that publishes does not
    // wait for a running search to finish.
    std::lock_guard<std::mutex> lock(mChangesMutex);
    // With a full read pending, single rowids would add nothing.
    if (mAllChanged)
        return;
    for (const auto& [table, rowId] : inChanges)
    {
        if (table < 0 || table >= kTableCount)
            continue;
        std::unordered_set<int64_t>& rows = mChangedRows[table];
        // The set may grow to one above the limit: with 2000 rows inside, one more is taken,
        // making 2001, and later ones are dropped. That extra row is what lets BringUpToDate see
        // that the limit was passed and read everything; stopping at 2000 would lose changes
        // silently.
        if (rows.size() <= kRowReadLimit)
            rows.insert(rowId);
    }
}

void PresetSearchIndex::MarkAllChanged()
{
    std::lock_guard<std::mutex> lock(mChangesMutex);
    // The flag and the cleared sets change under one lock, so a search sees either the old pair or
    // the new one. BringUpToDate calls this with mDataMutex held, so code holding mChangesMutex
    // must not try to take mDataMutex.
    mAllChanged = true;
    for (auto& rows : mChangedRows)
        rows.clear();
}

uint64_t PresetSearchIndex::GetFullReadCount() const
{
    // Taken because Search updates the counter under this lock; the call therefore waits for a
    // running search.
    std::lock_guard<std::mutex> lock(mDataMutex);
    return mFullReads;
}

PresetSearchIndex::Preset* PresetSearchIndex::FindPreset(int64_t inKey)
{
    // Binary search that relies on mPresets being in ascending key order. The returned pointer
    // holds only until a preset is inserted or erased.
    const auto it = std::lower_bound(mPresets.begin(), mPresets.end(), inKey,
                                     [](const Preset& inPreset, int64_t inValue) { return inPreset.mKey < inValue; });
    return it != mPresets.end() && it->mKey == inKey ? &*it : nullptr;
}

void PresetSearchIndex::ResolvePreset(Preset& ioPreset) const
{
    // The pointers lead into the nodes of the name maps. Such nodes stay put when a map grows but
    // are destroyed when ReadNameTable replaces the map, so every preset must be resolved again
    // after that.
    const auto find = [](const NameTable& inTable, int64_t inKey, bool inPresent) -> const NamedRow* {
        if (!inPresent)
            return nullptr;
        const auto it = inTable.find(inKey);
        return it != inTable.end() ? &it->second : nullptr;
    };
    ioPreset.mTypeRow = find(mNames[kTypes], ioPreset.mType, true);
    ioPreset.mInstrumentRow = find(mNames[kInstruments], ioPreset.mInstrument, true);
    ioPreset.mPackRow = find(mNames[kPacks], ioPreset.mPack, true);
    ioPreset.mSoundDesignerRow = find(mNames[kSoundDesigners], ioPreset.mSoundDesigner, true);
    // A NULL variation was read as 0; without the flag it would be looked up as key 0 and could
    // match a row that really has that key.
    ioPreset.mVariationRow = find(mNames[kVariations], ioPreset.mVariation, ioPreset.mHasVariation);
    ioPreset.mVariation1Row = find(mNames[kVariations], ioPreset.mVariation1, ioPreset.mHasVariation1);
    ioPreset.mVariation2Row = find(mNames[kVariations], ioPreset.mVariation2, ioPreset.mHasVariation2);
}

void PresetSearchIndex::ResolveLinks(Preset& ioPreset) const
{
    const auto resolve = [&](Table inLinkTable, Table inNameTable,
                             std::vector<std::pair<int64_t, const NamedRow*>>& outLinks) {
        outLinks.clear();
        // Goes from the preset key to its link rowids, then to each link, then to the name row. A
        // preset without links has no entry, and its list stays empty.
        const auto rows = mLinksOfPreset[inLinkTable].find(ioPreset.mKey);
        if (rows == mLinksOfPreset[inLinkTable].end())
            return;
        for (const int64_t rowId : rows->second)
        {
            const auto link = mLinks[inLinkTable].find(rowId);
            // A link with a NULL column holds 0 in that place, which must not be taken for a real
            // key.
            if (link == mLinks[inLinkTable].end() || !link->second.mValid)
                continue;
            const auto name = mNames[inNameTable].find(link->second.mName);
            // A link to a name that no longer exists is left out, so the lists never contain null
            // pointers and Search can follow them directly. The key is stored beside the pointer
            // because Search compares selected characteristics by key.
            if (name != mNames[inNameTable].end())
                outLinks.emplace_back(name->first, &name->second);
        }
    };
    resolve(kCharacteristicLinks, kCharacteristics, ioPreset.mCharacteristics);
    resolve(kTagLinks, kTags, ioPreset.mTags);
}

bool PresetSearchIndex::ReadNameTable(Database& inDatabase, Table inTable)
{
    // The number of columns tells the row callback which table it is reading: three for packs,
    // four for variations, two for the others. An extra column for another table would need that
    // distinction revised.
    std::string sql = std::string("SELECT key_id, name") +
                      (inTable == kPacks        ? ", factory"
                       : inTable == kVariations ? ", variation_idx, instrument_id"
                                                : "") +
                      " FROM " + kTableNames[inTable];
    NameTable rows;
    // The callback captures nothing so that it can serve as a plain function pointer; the map it
    // fills travels through the context argument.
    const int32_t code = inDatabase.execute(
        sql, {},
        [](void* inContext, int inColumns, char** inTexts, char**) -> int {
            if (inColumns < 2)
                return 0;
            NamedRow row;
            row.mName = Text(inTexts[1]);
            row.mLowerName = LowerAscii(row.mName);
            row.mFoldedName = Fold(row.mName);
            if (inColumns == 3)
                row.mFactory = Integer(inTexts[2]);
            if (inColumns == 4)
            {
                row.mVariationIndex = Integer(inTexts[2]);
                row.mInstrumentId = Integer(inTexts[3]);
            }
            static_cast<NameTable*>(inContext)->emplace(Integer(inTexts[0]), std::move(row));
            return 0;
        },
        &rows);
    if (code != 0)
        return false;
    // Replaced only once the whole table has been read, so a failure keeps the old rows. The move
    // destroys the old nodes, and the presets' pointers into them may not be followed until
    // ResolvePreset and ResolveLinks have run again.
    mNames[inTable] = std::move(rows);
    return true;
}

namespace {

struct LinkReading
{
    std::vector<std::tuple<int64_t, int64_t, int64_t, bool>> mRows; // rowid, preset, name, valid
};

int OnLinkRow(void* inContext, int inColumns, char** inTexts, char**)
{
    if (inColumns < 3)
        return 0;
    // The last element is false when either key is NULL; Integer has turned that NULL into 0, so
    // the numbers alone would not show it.
    static_cast<LinkReading*>(inContext)->mRows.emplace_back(Integer(inTexts[0]), Integer(inTexts[1]),
                                                             Integer(inTexts[2]), inTexts[1] && inTexts[2]);
    return 0;
}

} // namespace

// With null inRowIds the whole link table is replaced, and the presets are left for ReadPresets to
// resolve. With a list, each rowid is read and the affected presets are resolved here. Both maps,
// links by rowid and rowids by preset, must always change together.
bool PresetSearchIndex::ReadLinks(Database& inDatabase, Table inTable, const std::vector<int64_t>* inRowIds)
{
    const std::string column = inTable == kCharacteristicLinks ? "characteristic_key" : "tag_key";
    const std::string sql = "SELECT key_id, preset_key, " + column + " FROM " + kTableNames[inTable];
    LinkTable& links = mLinks[inTable];
    auto& ofPreset = mLinksOfPreset[inTable];
    // Takes a link out of both maps. A preset's list is dropped when it becomes empty, so deleted
    // presets leave no entries behind.
    const auto detach = [&](int64_t inRowId) {
        const auto it = links.find(inRowId);
        if (it == links.end())
            return;
        auto rows = ofPreset.find(it->second.mPreset);
        if (rows != ofPreset.end())
        {
            rows->second.erase(std::remove(rows->second.begin(), rows->second.end(), inRowId), rows->second.end());
            if (rows->second.empty())
                ofPreset.erase(rows);
        }
        links.erase(it);
    };
    const auto attach = [&](int64_t inRowId, int64_t inPreset, int64_t inName, bool inValid) {
        std::vector<int64_t>& rows = ofPreset[inPreset];
        if (inRowId >= 0)
        {
            // A link replaced under its unique (preset, name) pair left no report of its deletion.
            for (const int64_t other : std::vector<int64_t>(rows))
            {
                // If link 40 joined preset 7 to name 3 and link 41 replaces it, only 41 is
                // reported; finding 40 with the same name here removes it, so the name is not
                // counted twice. The loop runs over a copy of the list because detach erases from
                // the original.
                const auto it = links.find(other);
                if (it != links.end() && it->second.mValid && inValid && it->second.mName == inName)
                    detach(other);
            }
        }
        // Looked up again rather than through the reference above: detaching the preset's last
        // link erases its map entry and leaves that reference dangling.
        ofPreset[inPreset].push_back(inRowId);
        links[inRowId] = Link{inPreset, inName, inValid};
    };

    if (!inRowIds)
    {
        LinkReading reading;
        uint64_t count = 0;
        // The count only sizes the reservation, so its return code is not used; the rows
        // themselves decide success.
        inDatabase.execute(std::string("SELECT COUNT(*) FROM ") + kTableNames[inTable], {}, &StoreFirstColumnCount,
                           &count);
        reading.mRows.reserve(static_cast<size_t>(std::min<uint64_t>(count, 10000000)) + 16);
        if (inDatabase.execute(sql, {}, &OnLinkRow, &reading) != 0)
            return false;
        // The old links are cleared only after the query has succeeded. The maps then start empty,
        // so no stale link has to be searched for and the plain insertions below are enough.
        links.clear();
        ofPreset.clear();
        links.reserve(reading.mRows.size());
        for (const auto& [rowId, preset, name, valid] : reading.mRows)
        {
            ofPreset[preset].push_back(rowId);
            links[rowId] = Link{preset, name, valid};
        }
        return true;
    }

    std::set<int64_t> touched;
    for (const int64_t rowId : *inRowIds)
    {
        LinkReading reading;
        if (inDatabase.execute(sql + " WHERE key_id = ?", {SqlValue(rowId)}, &OnLinkRow, &reading) != 0)
            return false;
        // The former preset is noted before detach forgets it. When a link moves from preset 5 to
        // preset 9, both must be resolved again, or 5 would keep showing it.
        const auto old = links.find(rowId);
        if (old != links.end())
            touched.insert(old->second.mPreset);
        // Done even when the query found no row: that is how a deleted link disappears, as nothing
        // is attached afterwards.
        detach(rowId);
        for (const auto& [id, preset, name, valid] : reading.mRows)
        {
            attach(id, preset, name, valid);
            touched.insert(preset);
        }
    }
    // A key without a preset in memory is skipped; if that preset is newly inserted, ReadPresets
    // runs after the links and resolves it then.
    for (const int64_t key : touched)
        if (Preset* preset = FindPreset(key))
            ResolveLinks(*preset);
    return true;
}

namespace {

int OnPresetRow(void* inContext, int inColumns, char** inTexts, char**)
{
    if (inColumns < 17)
        return 0;
    PresetSearchIndex::Preset preset;
    preset.mKey = Integer(inTexts[0]);
    preset.mName = Text(inTexts[1]);
    preset.mLowerName = LowerAscii(preset.mName);
    preset.mFoldedName = Fold(preset.mName);
    preset.mType = Integer(inTexts[2]);
    preset.mInstrument = Integer(inTexts[3]);
    preset.mSoundDesigner = Integer(inTexts[4]);
    preset.mPack = Integer(inTexts[5]);
    preset.mFoldedComment = Fold(Text(inTexts[6]));
    preset.mPath = Text(inTexts[7]);
    // Lets ReadPresets compare a number first when it looks for rows of the same path, and compare
    // the strings only when the hashes agree.
    preset.mPathHash = std::hash<std::string>()(preset.mPath);
    preset.mFavorite = Integer(inTexts[8]);
    // The value is 0 for NULL as well, but the sort places NULL before 0, so the difference is
    // kept. The flags for the featured index, mode and hide column serve the same purpose in
    // sorting and filtering.
    preset.mFavoriteNull = !inTexts[8];
    preset.mVariation = Integer(inTexts[9]);
    preset.mHasVariation = inTexts[9] != nullptr;
    preset.mFeatured = Integer(inTexts[10]);
    preset.mFeaturedNull = !inTexts[10];
    preset.mMode = Integer(inTexts[11]);
    preset.mModeNull = !inTexts[11];
    preset.mPart1 = Integer(inTexts[12]);
    preset.mPart2 = Integer(inTexts[13]);
    preset.mVariation1 = Integer(inTexts[14]);
    preset.mHasVariation1 = inTexts[14] != nullptr;
    preset.mVariation2 = Integer(inTexts[15]);
    preset.mHasVariation2 = inTexts[15] != nullptr;
    preset.mHide = Integer(inTexts[16]);
    preset.mHideNull = !inTexts[16];
    static_cast<std::vector<PresetSearchIndex::Preset>*>(inContext)->push_back(std::move(preset));
    return 0;
}

} // namespace

bool PresetSearchIndex::ReadPresets(Database& inDatabase, const std::vector<int64_t>* inKeys)
{
    if (!inKeys)
    {
        std::vector<Preset> presets;
        uint64_t count = 0;
        inDatabase.execute("SELECT COUNT(*) FROM Preset_Id", {}, &StoreFirstColumnCount, &count);
        presets.reserve(static_cast<size_t>(std::min<uint64_t>(count, 10000000)) + 16);
        // The order is what keeps mPresets ascending, which the binary searches here and in
        // FindPreset depend on.
        if (inDatabase.execute(std::string(kPresetColumns) + " ORDER BY key_id", {}, &OnPresetRow, &presets) != 0)
            return false;
        mPresets = std::move(presets);
        // Resolved only after the rows have reached their final vector, and only correct if the
        // name tables and links are already current.
        for (Preset& preset : mPresets)
        {
            ResolvePreset(preset);
            ResolveLinks(preset);
        }
        return true;
    }
    // A work list that can grow while the loop runs. If new row 9 has the path of row 5 in memory,
    // 5 is queued too; its query then finds nothing and it is erased, or finds it and refreshes
    // it.
    std::vector<int64_t> pending(inKeys->begin(), inKeys->end());
    std::set<int64_t> done;
    while (!pending.empty())
    {
        const int64_t key = pending.back();
        pending.pop_back();
        // Each key is read once, however often it is queued; this also guarantees that the loop
        // ends.
        if (!done.insert(key).second)
            continue;
        std::vector<Preset> read;
        if (inDatabase.execute(std::string(kPresetColumns) + " WHERE key_id = ?", {SqlValue(key)}, &OnPresetRow,
                               &read) != 0)
            return false;
        // The position serves both cases: the row itself when present, or the place to insert it.
        // With keys 3, 8 and 12, key 10 lands before 12 and the order holds.
        const auto at = std::lower_bound(mPresets.begin(), mPresets.end(), key,
                                         [](const Preset& inPreset, int64_t inValue) { return inPreset.mKey < inValue; });
        const bool present = at != mPresets.end() && at->mKey == key;
        // No row in the database means that the preset was deleted.
        if (read.empty())
        {
            if (present)
                mPresets.erase(at);
            continue;
        }
        // Inserting or erasing moves other presets in memory, so the addresses kept in
        // mFilterEntries are stale until RebuildFilterEntries runs.
        Preset& preset = present ? *at : *mPresets.insert(at, Preset());
        preset = std::move(read.front());
        ResolvePreset(preset);
        ResolveLinks(preset);
        // A row inserted in place of another of the same file path (INSERT OR REPLACE) left no
        // report of that one's deletion: the other rows of that path are read again.
        if (!present)
            for (const Preset& other : mPresets)
                if (other.mPathHash == preset.mPathHash && other.mKey != key && other.mPath == preset.mPath)
                    pending.push_back(other.mKey);
    }
    return true;
}

bool PresetSearchIndex::ReadAll(Database& inDatabase)
{
    // Relies on the enum listing the name tables together from kTypes to the end. They are read
    // first because the presets resolved below point into them.
    for (int32_t table = kTypes; table < kTableCount; ++table)
        if (!ReadNameTable(inDatabase, static_cast<Table>(table)))
            return false;
    if (!ReadLinks(inDatabase, kCharacteristicLinks, nullptr) || !ReadLinks(inDatabase, kTagLinks, nullptr))
        return false;
    if (!ReadPresets(inDatabase, nullptr))
        return false;
    // Counted only when every table was read.
    ++mFullReads;
    return true;
}

// The caller must hold mDataMutex. Returns false when a read failed, in which case the columns may
// be partly refreshed and must not be searched.
bool PresetSearchIndex::BringUpToDate(Database& inDatabase)
{
    bool all = false;
    std::unordered_set<int64_t> changed[kTableCount];
    {
        std::lock_guard<std::mutex> lock(mChangesMutex);
        all = mAllChanged;
        // The changes are taken and reset before anything is read. One published during the
        // reading lands in the emptied sets and is handled by the next search instead of being
        // lost.
        mAllChanged = false;
        for (int32_t table = 0; table < kTableCount; ++table)
            changed[table].swap(mChangedRows[table]);
    }
    for (const auto& rows : changed)
        all = all || rows.size() > kRowReadLimit;

    bool anyChanged = all;
    for (const auto& rows : changed)
        anyChanged = anyChanged || !rows.empty();
    bool read = true;
    if (all)
        read = ReadAll(inDatabase);
    else
    {
        bool names = false;
        for (int32_t table = kTypes; table < kTableCount && read; ++table)
            if (!changed[table].empty())
            {
                read = ReadNameTable(inDatabase, static_cast<Table>(table));
                names = true;
            }
        // A replaced name table invalidates pointers in any preset, not only in changed ones, so
        // all are resolved before the steps below use them.
        if (read && names)
            for (Preset& preset : mPresets)
            {
                ResolvePreset(preset);
                ResolveLinks(preset);
            }
        // Links come before presets so that a preset read afterwards picks up its new links when
        // it is resolved.
        for (const Table table : {kCharacteristicLinks, kTagLinks})
            if (read && !changed[table].empty())
            {
                const std::vector<int64_t> rows(changed[table].begin(), changed[table].end());
                read = ReadLinks(inDatabase, table, &rows);
            }
        if (read && !changed[kPresets].empty())
        {
            const std::vector<int64_t> keys(changed[kPresets].begin(), changed[kPresets].end());
            read = ReadPresets(inDatabase, &keys);
        }
    }
    // Runs after a failed read as well, because presets may already have moved in memory and the
    // old entries would point at the wrong place.
    if (anyChanged)
        RebuildFilterEntries();
    if (!read)
    {
        NLOG(kCategory, kLogWarning, "The preset columns could not be read: they are read again at the next search");
        // The changed rowids have left the shared sets, so they cannot be retried one by one; only
        // a full read is sure to cover them.
        MarkAllChanged();
    }
    return read;
}

void PresetSearchIndex::RebuildFilterEntries()
{
    mFilterEntries.clear();
    mFilterEntries.reserve(mPresets.size());
    for (const Preset& preset : mPresets)
    {
        // The inner joins of the result query and its fixed terms.
        if (!preset.mTypeRow || !preset.mInstrumentRow || !preset.mPackRow || !preset.mVariationRow ||
            !preset.mSoundDesignerRow)
            continue;
        // A NULL hide value excludes the preset just as a nonzero one does; only a stored 0 lets
        // it through.
        if (preset.mHideNull || preset.mHide != 0)
            continue;
        if (std::find(std::begin(kExcludedInstrumentKeys), std::end(kExcludedInstrumentKeys), preset.mInstrument) !=
            std::end(kExcludedInstrumentKeys))
            continue;
        FilterEntry entry;
        // The address of the element in mPresets is kept, so the entries are valid only until that
        // vector changes.
        entry.mPreset = &preset;
        entry.mInstrument = preset.mInstrument;
        entry.mPack = preset.mPack;
        entry.mType = preset.mType;
        entry.mVariation = preset.mVariation;
        entry.mHasVariation = preset.mHasVariation;
        // A NULL mode was read as 0 and counts as not being 1.
        entry.mModeIsOne = !preset.mModeNull && preset.mMode == 1;
        mFilterEntries.push_back(entry);
    }
}

bool PresetSearchIndex::Search(Database& inDatabase, const Request& inRequest, Result& outResult)
{
    // Held for the whole search: the rows, the pointers between them and the offer marks must not
    // change during the pass.
    std::lock_guard<std::mutex> lock(mDataMutex);
    // Emptied before the refresh, so a failed search leaves no rows of an earlier one in the
    // result.
    outResult = Result();
    if (!BringUpToDate(inDatabase))
        return false;

    // The selections as keys; a selection none of whose names exists filters nothing.
    const std::vector<int64_t> banks = KeysOfNames(mNames[kPacks], inRequest.mBanks);
    const std::vector<int64_t> types = KeysOfNames(mNames[kTypes], inRequest.mTypes);
    const std::vector<int64_t> variations = KeysOfNames(mNames[kVariations], inRequest.mVariations);
    const std::vector<int64_t> characteristics = KeysOfNames(mNames[kCharacteristics], inRequest.mCharacteristics);
    // Tested on the requested names, not on the keys found. Unlike the other filters,
    // characteristics of which none exists therefore list nothing, since no preset can reach a
    // count above 0.
    const bool characteristicTerm = !inRequest.mCharacteristics.empty();
    const bool everyCharacteristic = characteristicTerm && inRequest.mCharacteristicsEnabled;
    const size_t characteristicCount = inRequest.mCharacteristics.size();
    const bool hasSearch = !inRequest.mSearchText.empty();
    const TextMatcher matcher(inRequest.mSearchText);

    struct Listed
    {
        const Preset* mPreset;
        int32_t mRank;
    };
    std::vector<Listed> listed;
    // The rows each filter still offers, each once: a row carries the number of the last search
    // that took it.
    enum Offer
    {
        kOfferCharacteristics = 0,
        kOfferVariations,
        kOfferTypes,
        kOfferPacks,
    };
    std::vector<const NamedRow*> available[4];
    // Incremented before use, so the first search is number 1 and a fresh row, marked 0, never
    // looks as if it had been offered already. A new number also makes all earlier marks obsolete
    // without a reset.
    const uint64_t search = ++mSearches;
    const auto offer = [&](Offer inFilter, const NamedRow* inRow) {
        if (inRow->mOfferedBy[inFilter] != search)
        {
            inRow->mOfferedBy[inFilter] = search;
            available[inFilter].push_back(inRow);
        }
    };
    std::vector<std::tuple<int64_t, int64_t, int64_t>> instruments;

    for (const FilterEntry& entry : mFilterEntries)
    {
        // The instruments, then the filters on integers: an entry that fails two of those is
        // neither listed nor offered by any filter, whatever its texts and characteristics.
        if (!inRequest.mInstrumentKeys.empty())
        {
            bool instrument = false;
            // Several keys combine as alternatives. With 5 and 26 requested, a preset of
            // instrument 5 passes in any mode, and one of instrument 26 passes only in mode 1.
            for (const int64_t key : inRequest.mInstrumentKeys)
                instrument = instrument ||
                             (entry.mInstrument == key && (key != kModeRestrictedInstrumentKey || entry.mModeIsOne));
            if (!instrument)
                continue;
        }
        const bool bank = banks.empty() || Contains(banks, entry.mPack);
        const bool type = types.empty() || Contains(types, entry.mType);
        const bool variation = variations.empty() || (entry.mHasVariation && Contains(variations, entry.mVariation));
        // Listing needs all three, and each offer below needs the two filters other than its own.
        // A preset that fails only the bank can still offer its pack; one that fails bank and type
        // can contribute nothing, so its texts are never touched.
        if (static_cast<int>(bank) + static_cast<int>(type) + static_cast<int>(variation) < 2)
            continue;
        const Preset& preset = *entry.mPreset;
        int32_t rank = 1;
        if (hasSearch)
        {
            // The rank tells where the text was found: 1 in the name, 2 in the comment, 3 in a
            // tag. Cheaper places come first, and the tags are tried only when both others failed.
            rank = matcher.Matches(preset.mFoldedName) ? 1 : matcher.Matches(preset.mFoldedComment) ? 2 : 0;
            for (size_t t = 0; rank == 0 && t < preset.mTags.size(); ++t)
                if (matcher.Matches(preset.mTags[t].second->mFoldedName))
                    rank = 3;
            if (rank == 0)
                continue;
        }
        size_t selectedCharacteristics = 0;
        if (characteristicTerm)
            for (const auto& link : preset.mCharacteristics)
                selectedCharacteristics += Contains(characteristics, link.first) ? 1 : 0;
        if (characteristicTerm && selectedCharacteristics == 0)
            continue;

        // With two characteristics required, a preset that has one counts 1 and is not listed, but
        // it still reaches the offers below. Without that requirement, a count of 1 is enough to
        // be listed.
        if (bank && type && variation && (!everyCharacteristic || selectedCharacteristics == characteristicCount))
        {
            listed.push_back({&preset, rank});
            if (inRequest.mCharacteristicsEnabled)
                for (const auto& link : preset.mCharacteristics)
                    offer(kOfferCharacteristics, link.second);
            const std::tuple<int64_t, int64_t, int64_t> instrument(preset.mVariationRow->mInstrumentId, preset.mPart1,
                                                                   preset.mPart2);
            // Only a repeat of the previous entry is skipped, which cheaply catches runs of equal
            // instruments; the set filled at the end removes the remaining repeats.
            if (instruments.empty() || instruments.back() != instrument)
                instruments.push_back(instrument);
        }
        // Each filter leaves out its own selection here, so that choosing one variation does not
        // make the other choices vanish from its list.
        if (inRequest.mVariationsEnabled && bank && type)
            offer(kOfferVariations, preset.mVariationRow);
        if (inRequest.mTypesEnabled && bank && variation)
            offer(kOfferTypes, preset.mTypeRow);
        if (inRequest.mPacksEnabled && type && variation)
            offer(kOfferPacks, preset.mPackRow);
    }

    // The order of the result query.
    if (SortsSomething(inRequest.mSortColumn))
    {
        // A usable second column also switches on the ranking by search match and the
        // favorites-first order; without it, only the first column sorts.
        const bool full = SortsSomething(inRequest.mSecondSortColumn);
        // Stable, so presets that compare equal keep the order of the filter entries, ascending by
        // key. When no column sorts, the list simply stays in that order.
        std::stable_sort(listed.begin(), listed.end(), [&](const Listed& inA, const Listed& inB) {
            const Preset& a = *inA.mPreset;
            const Preset& b = *inB.mPreset;
            if (full)
            {
                if (hasSearch && inA.mRank != inB.mRank)
                    return inA.mRank < inB.mRank;
                if (inRequest.mFavoritesFirst)
                    if (const int favorite = CompareNullable(a.mFavorite, a.mFavoriteNull, b.mFavorite, b.mFavoriteNull))
                        return favorite > 0;
            }
            if (const int primary = CompareColumn(inRequest.mSortColumn, inRequest.mSortDescending, a, b))
                return primary < 0;
            if (full)
                return CompareColumn(inRequest.mSecondSortColumn, inRequest.mSecondSortDescending, a, b) < 0;
            return false;
        });
    }

    outResult.mRows.resize(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const Preset& p = *listed[i].mPreset;
        // The pack, type, sound designer and variation rows are followed without a test, as
        // RebuildFilterEntries requires them. The rows of the two part variations may be missing,
        // and their index is then given as 0.
        outResult.mRows[i].Set(p.mPackRow->mName, p.mName, p.mTypeRow->mName, p.mSoundDesignerRow->mName,
                               static_cast<int32_t>(p.mMode), static_cast<int32_t>(p.mInstrument),
                               static_cast<int32_t>(p.mPart1), static_cast<int32_t>(p.mPart2),
                               p.mVariation1Row ? static_cast<int32_t>(p.mVariation1Row->mVariationIndex) : 0,
                               p.mVariation2Row ? static_cast<int32_t>(p.mVariation2Row->mVariationIndex) : 0,
                               p.mFavorite != 0, p.mPackRow->mFactory != 0,
                               static_cast<int32_t>(p.mVariationRow->mVariationIndex), p.mKey, p.mPath,
                               p.mFeatured < kDBNbPresetFeaturedMax);
    }
    // The offers are unique by row, not by name; the set merges rows that share a name and sorts
    // the names.
    const auto names = [](const std::vector<const NamedRow*>& inRows, std::set<std::string>& outNames) {
        for (const NamedRow* row : inRows)
            outNames.insert(row->mName);
    };
    names(available[kOfferCharacteristics], outResult.mCharacteristics);
    names(available[kOfferVariations], outResult.mVariations);
    names(available[kOfferTypes], outResult.mTypes);
    names(available[kOfferPacks], outResult.mPacks);
    outResult.mInstruments.insert(instruments.begin(), instruments.end());
    return true;
}

} // namespace Norvane::JuceNorvaneLib
