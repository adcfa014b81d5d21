#include "Params/BaseParameter.h"

#include "CLog.h"
#include "ZeroPageArray.h"

#include <algorithm>
#include <memory_resource>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Norvane::WrapperLib {

namespace {
// Listeners join and leave on the host's threads (initialise, a state, terminate) while the message
// thread tells them of changes: every listener list is read and changed under this one lock, held
// only to copy or edit a list, never while a listener runs.
std::mutex& ListenersMutex()
{
    static std::mutex mutex;
    return mutex;
}
constexpr size_t kSharedTextsRoom = 1024;

// The records of the descriptions by key. Entries are never erased one by one: they are taken side
// by side from the table's own blocks rather than one allocation each, and the table has room from
// the start for the descriptors of an instrument, so that it is not rebuilt again and again while
// the first instance makes its parameters.
struct SharedTextsTable
{
    // About what the room's buckets and entries take.
    static constexpr size_t kFirstBlockBytes = kSharedTextsRoom * (sizeof(void*) + 4 * sizeof(void*));

    std::pmr::monotonic_buffer_resource mEntries{kFirstBlockBytes};
    // Declared after its entries' blocks: it goes first.
    std::pmr::unordered_map<const void*, std::shared_ptr<const ParamTexts>> mRecords{&mEntries};

    SharedTextsTable() { mRecords.reserve(kSharedTextsRoom); }
};

std::shared_ptr<const ParamTexts> MakeTexts(const std::string& inName, const std::string& inUnit,
                                            const std::vector<std::string>& inItemTexts)
{
    return std::make_shared<const ParamTexts>(ParamTexts{inName, inUnit, inItemTexts});
}

// The first record of each description is carved from a block of records, which stays while any of
// them is used: the first instance makes hundreds of records in a row, one allocation per block
// stands for one per record. Later records of a description (its texts changed) are made alone.
// Called under the lock of SharedParamTexts.
constexpr size_t kTextsBlockRoom = 64;

// A block is written through as its records are made: its pages are brought in by one request
// rather than a fault each.
struct TextsBlock
{
    ParamTexts mRecords[kTextsBlockRoom];

    static void* operator new(size_t inBytes) { return Norvane::NewPopulated(inBytes); }
    static void operator delete(void* inBlock) noexcept { ::operator delete(inBlock); }
};

std::shared_ptr<const ParamTexts> MakeFirstTexts(const std::string& inName, const std::string& inUnit,
                                                 const std::vector<std::string>& inItemTexts)
{
    static std::shared_ptr<TextsBlock> block;
    static size_t used = kTextsBlockRoom;
    if (used == kTextsBlockRoom)
    {
        block = std::shared_ptr<TextsBlock>(new TextsBlock);
        used = 0;
    }
    ParamTexts& texts = block->mRecords[used++];
    texts.mName = inName;
    texts.mUnit = inUnit;
    texts.mItemTexts = inItemTexts;
    return std::shared_ptr<const ParamTexts>(block, &texts);
}
} // namespace

std::shared_ptr<const ParamTexts> SharedParamTexts(const void* inKey, const std::string& inName,
                                                   const std::string& inUnit,
                                                   const std::vector<std::string>& inItemTexts)
{
    // Descriptors stay where they are until the process ends, but their units can be changed: a
    // record is reused only while its texts are still the descriptor's.
    static std::mutex mutex;
    static SharedTextsTable table;
    const std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<const ParamTexts>& record = table.mRecords[inKey];
    if (!record)
        record = MakeFirstTexts(inName, inUnit, inItemTexts);
    else if (record->mName != inName || record->mUnit != inUnit || record->mItemTexts != inItemTexts)
        record = MakeTexts(inName, inUnit, inItemTexts);
    return record;
}

BaseParameter::BaseParameter(uint32_t inId, std::shared_ptr<const ParamTexts> inTexts, bool inIsDiscrete,
                             const ParamValue& inValue, float inDefaultValue)
    : mId(inId)
    , mIsDiscrete(inIsDiscrete)
    , mValue(inValue)
    , mDefaultValue(inDefaultValue)
    , mTexts(inTexts)
    , mFirstTexts(std::move(inTexts))
{
}

BaseParameter::~BaseParameter() = default;

void BaseParameter::AddListener(IParamListener* inListener)
{
    const std::lock_guard<std::mutex> lock(ListenersMutex());
    if (!mListeners)
        mListeners = std::make_unique<std::vector<IParamListener*>>();
    mListeners->push_back(inListener);
}

bool BaseParameter::RemoveListener(IParamListener* inListener)
{
    {
        const std::lock_guard<std::mutex> lock(ListenersMutex());
        if (mListeners)
        {
            auto found = std::find(mListeners->begin(), mListeners->end(), inListener);
            if (found != mListeners->end())
            {
                mListeners->erase(found);
                return true;
            }
        }
    }
    NLOG("internal", kLogWarning, "could not find listener to remove ", NLOG_LOCATION);
    return false;
}

namespace {
// The listeners registered when a walk starts, copied under the listener lock: a parameter has a
// few, which are copied on the stack (every value a preset brings is told to them); more are
// copied to the heap.
class ListenersSnapshot
{
public:
    // The list itself is made under the lock (with the first listener): it is read under it too.
    explicit ListenersSnapshot(const std::unique_ptr<std::vector<IParamListener*>>& inList)
    {
        const std::lock_guard<std::mutex> lock(ListenersMutex());
        const std::vector<IParamListener*>* list = inList.get();
        if (!list)
            return;
        mCount = list->size();
        if (mCount <= kOnStack)
            std::copy(list->begin(), list->end(), mOnStack);
        else
            mOnHeap = *list;
    }

    IParamListener* const* begin() const { return mCount <= kOnStack ? mOnStack : mOnHeap.data(); }
    IParamListener* const* end() const { return begin() + mCount; }

private:
    static constexpr size_t kOnStack = 8;
    IParamListener* mOnStack[kOnStack];
    std::vector<IParamListener*> mOnHeap;
    size_t mCount = 0;
};
} // namespace

void BaseParameter::NotifyListeners(uint32_t inOrigin)
{
    // The listeners present when the walk starts; the value is fetched anew for each of them.
    const ListenersSnapshot listeners(mListeners);
    for (IParamListener* listener : listeners)
        listener->ParamChangedNotification(mId, GetValue(), inOrigin);
}

void BaseParameter::NotifyListenersWith(const ParamValue& inValue, uint32_t inOrigin)
{
    const ListenersSnapshot listeners(mListeners);
    for (IParamListener* listener : listeners)
        listener->ParamChangedNotification(mId, &inValue, inOrigin);
}

void BaseParameter::RegisterListener(IParamListener* inListener)
{
    AddListener(inListener);
}

bool BaseParameter::UnregisterListener(IParamListener* inListener)
{
    return RemoveListener(inListener);
}

std::shared_ptr<const ParamTexts> BaseParameter::LoadTexts() const
{
    return std::atomic_load(&mTexts);
}

template <typename Change>
void BaseParameter::ChangeTexts(Change inChange)
{
    auto texts = std::make_shared<ParamTexts>(*mTexts);
    inChange(*texts);
    std::atomic_store(&mTexts, std::shared_ptr<const ParamTexts>(std::move(texts)));
}

void BaseParameter::SetName(const std::string& inName)
{
    ChangeTexts([&inName](ParamTexts& ioTexts) { ioTexts.mName = inName; });
}

void BaseParameter::SetUnit(const std::string& inUnit)
{
    ChangeTexts([&inUnit](ParamTexts& ioTexts) { ioTexts.mUnit = inUnit; });
}

void BaseParameter::SetDefaultValue(float inDefaultValue)
{
    mDefaultValue = inDefaultValue;
}

void BaseParameter::SetValue(const ParamValue& inValue, uint32_t inOrigin)
{
    mValue = inValue;
    OnValueSet(inValue, inOrigin);
    NotifyListeners(inOrigin);
}

InternalParam::InternalParam(uint32_t inId, bool inIsDiscrete, const std::string& inName, const std::string& inUnit,
                             const ParamValue& inDefaultValue, const std::vector<std::string>& inItemTexts)
    : InternalParam(inId, inIsDiscrete, MakeTexts(inName, inUnit, inItemTexts), inDefaultValue)
{
}

InternalParam::InternalParam(uint32_t inId, bool inIsDiscrete, std::shared_ptr<const ParamTexts> inTexts,
                             const ParamValue& inDefaultValue)
    : BaseParameter(inId, std::move(inTexts), inIsDiscrete, inDefaultValue,
                    inDefaultValue.IsFloat() ? inDefaultValue.GetFloat() : 0.0f)
{
}

void InternalParam::OnValueSet(const ParamValue&, uint32_t)
{
}

} // namespace Norvane::WrapperLib
