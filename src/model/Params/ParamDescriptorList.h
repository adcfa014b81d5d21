#pragma once

#include "Params/ParamDescriptor.h"
#include "Params/ParamIds.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

// The VST parameter descriptors of an instrument, indexed as a vector is. The product's own list
// ends with the 2,080 MIDI-CC helpers, which differ only by their names (made by rule from their
// place): the list keeps one prototype for all of them and makes a helper's own descriptor only
// when the helper is asked for by index. A made descriptor lives as long as the list, so a
// reference to it stays valid, and it may be changed as any other entry.
//
// Threads: two threads asking for the same helper at once get the same descriptor (made without a
// lock). Peek never makes one and never allocates: the audio thread and the passes over every
// parameter read through it.
class ParamDescriptorList
{
public:
    template <typename List, typename Descriptor>
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ParamDescriptor;
        using difference_type = std::ptrdiff_t;
        using pointer = Descriptor*;
        using reference = Descriptor&;

        Iterator(List* inList, size_t inIndex) : mList(inList), mIndex(inIndex) {}
        reference operator*() const { return (*mList)[mIndex]; }
        pointer operator->() const { return &(*mList)[mIndex]; }
        Iterator& operator++()
        {
            ++mIndex;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++mIndex;
            return before;
        }
        bool operator==(const Iterator& inOther) const { return mIndex == inOther.mIndex; }
        bool operator!=(const Iterator& inOther) const { return mIndex != inOther.mIndex; }

    private:
        List* mList;
        size_t mIndex;
    };
    using iterator = Iterator<ParamDescriptorList, ParamDescriptor>;
    using const_iterator = Iterator<const ParamDescriptorList, const ParamDescriptor>;

    ParamDescriptorList() = default;
    ~ParamDescriptorList();
    ParamDescriptorList(const ParamDescriptorList& inOther);
    ParamDescriptorList& operator=(const ParamDescriptorList& inOther);

    size_t size() const { return mList.size() + (mHelperPrototype ? kNbMIDICCHelperParams : 0); }
    bool empty() const { return size() == 0; }
    // The descriptor at the index, made now for a helper that has none yet. No bound check.
    const ParamDescriptor& operator[](size_t inIndex) const;
    ParamDescriptor& operator[](size_t inIndex);
    const ParamDescriptor& back() const { return (*this)[size() - 1]; }
    ParamDescriptor& back() { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }

    // Growing past the helpers first gives each its own descriptor in the list.
    void reserve(size_t inSize) { mList.reserve(inSize); }
    // As reserve, with the room's pages made present in one request (Norvane::ReservePopulated), for a
    // list about to be filled to that size.
    void ReservePopulated(size_t inSize);
    void resize(size_t inSize);
    void push_back(const ParamDescriptor& inDescriptor) { emplace_back(inDescriptor); }
    void push_back(ParamDescriptor&& inDescriptor) { emplace_back(std::move(inDescriptor)); }
    template <typename... Args>
    ParamDescriptor& emplace_back(Args&&... inArgs)
    {
        EndHelpersByRule();
        return mList.emplace_back(std::forward<Args>(inArgs)...);
    }

    // Appends the 2,080 helpers after the list: each answers as inPrototype does, under the name
    // its place gives it.
    void AppendMIDICCHelpers(const ParamDescriptor& inPrototype);
    // Whether the index is a helper without a descriptor of its own yet (it answers as the
    // prototype does, under its name by rule).
    bool IsHelperByRule(size_t inIndex) const;
    // The first index from inIndex on that is not a helper by rule: inIndex itself for an entry of
    // the list or a helper with a descriptor of its own, else the next such helper, or size(). For
    // the passes over every parameter, to treat the helpers that answer as the prototype as one.
    size_t SkipHelpersByRule(size_t inIndex) const;
    // The end of the run from inIndex that Peek answers with one and the same descriptor: the
    // first index after a run of helpers by rule, else inIndex + 1. For the passes over every
    // parameter that read only what Peek gives.
    size_t PeekRunEnd(size_t inIndex) const
    {
        return inIndex < mList.size() ? inIndex + 1 : std::max(inIndex + 1, SkipHelpersByRule(inIndex));
    }
    // The descriptor at the index as operator[] gives it, except for a helper without a
    // descriptor of its own: the prototype, whose names are the family's ("MIDI CC helper",
    // without controller and channel). For readers of anything but a helper's exact name; never
    // allocates. No bound check.
    const ParamDescriptor& Peek(size_t inIndex) const;

private:
    ParamDescriptor& MakeHelper(size_t inOffset) const;
    // Turns the helpers into plain entries of the list (before it grows past them).
    void EndHelpersByRule();
    void Clear();

    std::vector<ParamDescriptor> mList;
    // Null when the list has no helpers by rule; then mHelpers is null too.
    std::unique_ptr<ParamDescriptor> mHelperPrototype;
    // The helpers' own descriptors, null until made (owned), with one bit per helper set once its
    // descriptor is made: skipping the helpers by rule reads a word of 64 at a time. One block.
    static constexpr size_t kNbMadeWords = (kNbMIDICCHelperParams + 63) / 64;
    struct HelperSlots
    {
        std::atomic<uint64_t> mMade[kNbMadeWords] = {};
        std::atomic<ParamDescriptor*> mDescriptors[kNbMIDICCHelperParams] = {};
    };
    std::unique_ptr<HelperSlots> mHelpers;
    void MarkMade(size_t inOffset) const
    {
        mHelpers->mMade[inOffset / 64].fetch_or(uint64_t{1} << (inOffset % 64), std::memory_order_release);
    }
};

} // namespace Norvane::WrapperLib
