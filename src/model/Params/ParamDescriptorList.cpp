/*
 * Keeps ordinary descriptors in a vector and answers for the helper block behind them from one
 * shared prototype and a table of atomic pointers filled on demand. Indexed access ends in
 * MakeHelper, which publishes a new descriptor with a compare-exchange and then sets its bit;
 * SkipHelpersByRule reads only those bits. Appending or resizing first turns the helpers into
 * plain entries, because their indices start where the vector ends.
 */
#include "Params/ParamDescriptorList.h"

#include "Params/MidiCCHelperNames.h"

#include "ZeroPageArray.h"

#include <algorithm>

namespace Norvane::WrapperLib {

namespace {
// What Peek shows as a helper's names while it has no descriptor of its own.
const char* const kHelperFamilyName = "MIDI CC helper";
} // namespace

ParamDescriptorList::~ParamDescriptorList()
{
    Clear();
}

ParamDescriptorList::ParamDescriptorList(const ParamDescriptorList& inOther)
{
    *this = inOther;
}

ParamDescriptorList& ParamDescriptorList::operator=(const ParamDescriptorList& inOther)
{
    // Without this test, Clear would empty the source before it is copied.
    if (this == &inOther)
        return *this;
    Clear();
    mList = inOther.mList;
    if (inOther.mHelperPrototype)
    {
        AppendMIDICCHelpers(*inOther.mHelperPrototype);
        // The new block starts with empty slots, so descriptors already made in the source are
        // copied one by one, with whatever was changed in them.
        for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
            if (const ParamDescriptor* made = inOther.mHelpers->mDescriptors[offset].load(std::memory_order_acquire))
            {
                mHelpers->mDescriptors[offset].store(new ParamDescriptor(*made), std::memory_order_relaxed);
                MarkMade(offset);
            }
    }
    return *this;
}

void ParamDescriptorList::Clear()
{
    // The slots hold raw pointers, so resetting the block alone would leak the made descriptors.
    if (mHelpers)
        for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
            delete mHelpers->mDescriptors[offset].exchange(nullptr, std::memory_order_acq_rel);
    mHelpers.reset();
    mHelperPrototype.reset();
    mList.clear();
}

const ParamDescriptor& ParamDescriptorList::operator[](size_t inIndex) const
{
    if (inIndex < mList.size())
        return mList[inIndex];
    return MakeHelper(inIndex - mList.size());
}

ParamDescriptor& ParamDescriptorList::operator[](size_t inIndex)
{
    if (inIndex < mList.size())
        return mList[inIndex];
    return MakeHelper(inIndex - mList.size());
}

ParamDescriptor& ParamDescriptorList::MakeHelper(size_t inOffset) const
{
    std::atomic<ParamDescriptor*>& slot = mHelpers->mDescriptors[inOffset];
    if (ParamDescriptor* made = slot.load(std::memory_order_acquire))
        return *made;
    auto descriptor = std::make_unique<ParamDescriptor>(*mHelperPrototype);
    const uint32_t offset = static_cast<uint32_t>(inOffset);
    // Offset 131 gives channel 131 / 130 + 1 = 2 and controller 131 % 130 = 1.
    descriptor->mName = MakeMIDICCHelperName(offset / kNbMidiCCPerChannel + 1, offset % kNbMidiCCPerChannel);
    descriptor->mDisplayName = descriptor->mName;
    ParamDescriptor* expected = nullptr;
    // On failure the exchange puts the winner's pointer in expected, and the unique_ptr frees this
    // thread's copy.
    if (!slot.compare_exchange_strong(expected, descriptor.get(), std::memory_order_acq_rel))
        return *expected; // another thread's came first
    // Set after the pointer is stored, so whoever sees the bit also finds the descriptor.
    MarkMade(inOffset);
    return *descriptor.release();
}

bool ParamDescriptorList::IsHelperByRule(size_t inIndex) const
{
    return mHelperPrototype && inIndex >= mList.size() && inIndex < size() &&
           !mHelpers->mDescriptors[inIndex - mList.size()].load(std::memory_order_acquire);
}

size_t ParamDescriptorList::SkipHelpersByRule(size_t inIndex) const
{
    if (!mHelperPrototype || inIndex < mList.size())
        return inIndex;
    size_t offset = inIndex - mList.size();
    while (offset < kNbMIDICCHelperParams)
    {
        // From offset 70, word 1 is shifted right by 6; if bit 3 is then the lowest one set, the
        // answer is offset 73. A zero word moves on to offset 128, and must not reach
        // __builtin_ctzll, which is undefined for 0.
        const uint64_t made = mHelpers->mMade[offset / 64].load(std::memory_order_acquire) >> (offset % 64);
        if (made != 0)
        {
            offset += static_cast<size_t>(__builtin_ctzll(made));
            break;
        }
        offset = (offset / 64 + 1) * 64;
    }
    // The last word is only half used: 2,080 helpers end at bit 32 of it, while the loop can step
    // to 2,112.
    return mList.size() + std::min<size_t>(offset, kNbMIDICCHelperParams);
}

const ParamDescriptor& ParamDescriptorList::Peek(size_t inIndex) const
{
    if (inIndex < mList.size())
        return mList[inIndex];
    const ParamDescriptor* made = mHelpers->mDescriptors[inIndex - mList.size()].load(std::memory_order_acquire);
    return made ? *made : *mHelperPrototype;
}

void ParamDescriptorList::AppendMIDICCHelpers(const ParamDescriptor& inPrototype)
{
    EndHelpersByRule();
    mHelperPrototype = std::make_unique<ParamDescriptor>(inPrototype);
    mHelperPrototype->mName = kHelperFamilyName;
    mHelperPrototype->mDisplayName = kHelperFamilyName;
    mHelpers = std::make_unique<HelperSlots>();
}

void ParamDescriptorList::EndHelpersByRule()
{
    if (!mHelperPrototype)
        return;
    mList.reserve(size());
    for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
        mList.push_back(MakeHelper(offset));
    // Moved aside because Clear also empties mList.
    std::vector<ParamDescriptor> list = std::move(mList);
    Clear();
    mList = std::move(list);
}

void ParamDescriptorList::ReservePopulated(size_t inSize)
{
    Norvane::ReservePopulated(mList, inSize);
}

void ParamDescriptorList::resize(size_t inSize)
{
    EndHelpersByRule();
    mList.resize(inSize);
}

} // namespace Norvane::WrapperLib
