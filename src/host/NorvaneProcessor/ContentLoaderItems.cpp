// The loader's discrete parameters: items, generated item ranges, item lists and their references.

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/LoaderTools.h"
#include "Params/ParamDescriptor.h"

#include "CException.h"
#include "CLog.h"
#include "xml_tools.h"

#include <climits>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

namespace Norvane::WrapperLib {

using namespace LoaderTools;

namespace {

// Compared with std::string::size() in ReadPlainItem, so it counts bytes, not letters: 256 bytes
// pass, 257 throw, and a text with multi-byte UTF-8 characters reaches the limit with fewer
// letters.
constexpr size_t kMaxItemTextLength = 256;
// A generated range beyond this is a mistake in the file (or a wrapped expression), not a list.
constexpr int64_t kMaxGeneratedItems = 65536;

std::string ElementName(const ContentLoader::XmlNode* inNode)
{
    // rapidxml hands out a name as pointer plus length, and the pair is used here so that the copy
    // does not depend on a terminating zero.
    return std::string(inNode->name(), inNode->name_size());
}

bool IsElementNamed(const ContentLoader::XmlNode* inNode, const char* inName)
{
    // The type is tested first because walking children with first_node() and next_sibling()
    // without a name also yields comment and text nodes, which must not be taken for items.
    return inNode->type() == rapidxml::node_element && NameIs(inNode, inName);
}

int32_t ToProcessorValue(int64_t inValue, const std::string& inParamName)
{
    // The value arrives as 64 bits so that sums made by the callers, such as a list value plus an
    // offset, can pass the 32-bit limits without wrapping and be refused here. 2147483647 is
    // returned unchanged, 2147483648 throws.
    if (inValue < INT32_MIN || inValue > INT32_MAX)
        throw CException(inParamName + ": processor value out of range: " + std::to_string(inValue), NLOG_FILE,
                         __LINE__);
    return static_cast<int32_t>(inValue);
}

float ToFloat(double inValue)
{
    // Converting a finite double beyond the float range is undefined in C++, so such a value
    // becomes an infinity of the same sign: 1e39 gives +inf, -1e39 gives -inf. NaN and infinities
    // fail isfinite() and go straight to the cast, which keeps them.
    if (std::isfinite(inValue) && std::fabs(inValue) > std::numeric_limits<float>::max())
        return inValue > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(inValue);
}

void CheckGeneratedCount(int64_t inCount, const std::string& inParamName)
{
    // Both branches of ReadGeneratedItems call this before they reserve memory, so an absurd count
    // is refused before it costs an allocation. Exactly 65536 items still pass.
    if (inCount > kMaxGeneratedItems)
        throw CException(inParamName + ": too many generated items (" + std::to_string(inCount) + "), at most " +
                             std::to_string(kMaxGeneratedItems) + ".",
                         NLOG_FILE, __LINE__);
}

// An "item" with "from": a range of texts "text" + number, with consecutive processor values from
// "first-processor-value" (or the running counter). Advances the counter past the last value.
void ReadGeneratedItems(ContentLoader::XmlNode* inItem, const ContentConstants& inConstants,
                        ParamDescriptor& ioDescriptor, int64_t& ioCounter)
{
    const std::string& name = ioDescriptor.mName;
    const auto& constants = inConstants.mDoubleConstants;
    const std::string prefix = OptionalValue(inItem, "text");
    // An explicit start replaces the running counter, and the counter then continues from it: with
    // first-processor-value 10 and three texts, the values are 10, 11, 12 and the next automatic
    // item gets 13.
    const int64_t start = FindAttribute(inItem, "first-processor-value")
                              ? std::stoi(OptionalValue(inItem, "first-processor-value"))
                              : ioCounter;

    // The texts are collected apart and moved into the descriptor once the processor values are
    // checked, so a range that throws adds nothing to the descriptor's two lists.
    std::vector<std::string> texts;
    if (FindAttribute(inItem, "to"))
    {
        if (FindAttribute(inItem, "nb"))
            throw CException(name + ": 'to' and 'nb' are mutually exclusive.", NLOG_FILE, __LINE__);
        // With "to", both bounds are whole numbers and both are included. From 3 to 1 gives count
        // 3 and direction -1, hence the numbers 3, 2, 1; equal bounds give one item.
        const int32_t from = TruncateToInt32(EvaluateExpression(OptionalValue(inItem, "from"), constants));
        const int32_t to = TruncateToInt32(EvaluateExpression(OptionalValue(inItem, "to"), constants));
        // The subtraction is done in 64 bits, since the distance between two 32-bit bounds can
        // reach 4294967295, which an int32_t cannot hold.
        const int64_t count = std::llabs(static_cast<int64_t>(to) - from) + 1;
        CheckGeneratedCount(count, name);
        texts.reserve(static_cast<size_t>(count));
        const int64_t direction = to < from ? -1 : 1;
        for (int64_t i = 0; i < count; ++i)
        {
            // The prefix and the decimal number, as std::to_string writes it.
            char digits[24];
            // The sum is a 64-bit integer because direction and i are, and 24 characters hold the
            // longest one with its sign (20), so to_chars always has room. It writes no
            // terminating zero; the end pointer gives the length.
            const char* const end = std::to_chars(digits, digits + sizeof digits, from + direction * i).ptr;
            std::string& text = texts.emplace_back();
            text.reserve(prefix.size() + static_cast<size_t>(end - digits));
            text.append(prefix).append(digits, static_cast<size_t>(end - digits));
        }
    }
    else
    {
        if (!FindAttribute(inItem, "nb"))
            throw CException(name + ": 'from' requires 'to' or 'nb'.", NLOG_FILE, __LINE__);
        // With "nb", the range runs over floats and may have fractions: from 0.5 with step 0.25
        // and nb 3 gives 0.5, 0.75 and 1. A missing step counts as 1.
        float x = ToFloat(EvaluateExpression(OptionalValue(inItem, "from"), constants));
        const float step =
            FindAttribute(inItem, "step") ? ToFloat(EvaluateExpression(OptionalValue(inItem, "step"), constants)) : 1.0f;
        const int32_t count = TruncateToInt32(EvaluateExpression(OptionalValue(inItem, "nb"), constants));
        // Tested before the cast to size_t below, which would turn a negative count into a huge
        // one. Zero is allowed and yields no texts.
        if (count < 0)
            throw CException(name + ": 'nb' can't be negative (" + std::to_string(count) + ").", NLOG_FILE, __LINE__);
        CheckGeneratedCount(count, name);
        texts.reserve(static_cast<size_t>(count));
        // One stream for every text: a fresh one per text would cost its set-up each time.
        std::ostringstream text;
        for (int32_t i = 0; i < count; ++i)
        {
            // str() replaces the content but leaves the stream's formatting as it was, so each
            // text is written in the same way. The default format keeps six significant digits.
            text.str(std::string());
            text << prefix << x;
            texts.push_back(text.str());
            // The value is built up by repeated addition in float, so rounding adds up over a long
            // range; computing from + i * step instead could change the texts of existing files.
            x += step;
        }
    }

    const int64_t count = static_cast<int64_t>(texts.size());
    // The values are consecutive, so testing the first and the last covers those between them. An
    // empty range has no last value and skips the test.
    if (count > 0)
    {
        ToProcessorValue(start, name);
        ToProcessorValue(start + count - 1, name);
    }
    ioDescriptor.mItemTexts.reserve(ioDescriptor.mItemTexts.size() + texts.size());
    ioDescriptor.mDiscreteProcessorValues.reserve(ioDescriptor.mDiscreteProcessorValues.size() + texts.size());
    for (int64_t i = 0; i < count; ++i)
    {
        // Texts and processor values are pushed in pairs: the entry at one index of mItemTexts
        // belongs to the same index of mDiscreteProcessorValues, and the rest of the loader relies
        // on both having the same length.
        ioDescriptor.mItemTexts.push_back(std::move(texts[static_cast<size_t>(i)]));
        ioDescriptor.mDiscreteProcessorValues.push_back(static_cast<int32_t>(start + i));
    }
    // May end one past INT32_MAX, which the 64-bit counter can hold. It is refused by
    // ToProcessorValue if a further item tries to use it.
    ioCounter = start + count;
}

// An "item" without "from": one text, with its "processorvalue" or the running counter.
void ReadPlainItem(ContentLoader::XmlNode* inElement, ContentLoader::XmlNode* inItem, ParamDescriptor& ioDescriptor,
                   int64_t& ioCounter, bool& ioHasAutomaticValues)
{
    std::string text = RequiredValue(inItem, "text", "", __FILE__, __LINE__);
    if (text.size() > kMaxItemTextLength)
        throw CException("Item too long " + text, NLOG_FILE, __LINE__);
    ioDescriptor.mItemTexts.push_back(std::move(text));

    if (FindAttribute(inItem, "processorvalue"))
    {
        // One explicit value marks the whole list as not automatic. ReadItemListReference later
        // refuses to combine such a list with sibling nodes.
        ioHasAutomaticValues = false;
        const std::string written = OptionalValue(inItem, "processorvalue");
        const double value = std::stod(written);
        // Whole numbers written with a decimal point pass, so "2.0" gives 2 while "2.5" throws.
        // NaN differs from itself and is refused here; an infinity equals its own floor and is
        // caught by the range test below.
        if (std::floor(value) != value)
        {
            static const char* kNonInt =
                " uses a non int discrete value, the items should be mapped to int values for the processor";
            NLOG("description", kLogError, ElementName(inElement), kNonInt);
            throw CException(ioDescriptor.mName + kNonInt,
                             "Norvane::WrapperLib::ContentLoader::ReadDiscreteParamAttributes", __LINE__);
        }
        // Must come before the cast, because converting a double outside the int32_t range is
        // undefined.
        if (!(value >= INT32_MIN && value <= INT32_MAX))
            throw CException(ioDescriptor.mName + ": processor value out of range: " + written, NLOG_FILE, __LINE__);
        ioDescriptor.mDiscreteProcessorValues.push_back(static_cast<int32_t>(value));
    }
    else
    {
        // The counter is the item's position in the run, not the previous value plus one: it also
        // moves on after an item with an explicit value.
        ioDescriptor.mDiscreteProcessorValues.push_back(ToProcessorValue(ioCounter, ioDescriptor.mName));
        // Reached when an earlier entry gave an explicit value and this one does not. That is
        // logged in every case, and raised as a missing attribute if the parameter goes to the
        // engine, where the value matters.
        if (!ioHasAutomaticValues)
        {
            NLOG("description", kLogError, ElementName(inElement),
                 " uses item without specifying the value for the processor\n", std::string(104, ' '),
                 "If you prefer to have automatic values use just never set the processor value for any of the items "
                 "and values will be starting at zero like an enumeration ");
            if (ioDescriptor.mSentToEngine)
                xml_tools::CheckRequiredAttribute(nullptr, NLOG_FILE, __LINE__, "processorvalue");
        }
    }
    ++ioCounter;
}

} // namespace

void ContentLoader::ReadItemLists(XmlNode* inRootNode, ContentConstants& ioConstants)
{
    // The table is rebuilt for each root node, so lists of an earlier call do not count as
    // duplicates or remain available.
    ioConstants.mItemLists.clear();
    ioConstants.mItemLists.rehash(8);
    for (XmlNode* node = inRootNode->first_node("item_list"); node; node = node->next_sibling("item_list"))
    {
        const std::string name = RequiredValue(node, "name", "", __FILE__, __LINE__);
        if (ioConstants.mItemLists.count(name))
            throw CException("Duplicated Item List name " + name, NLOG_FILE, __LINE__);
        // Lists are read by the same code as parameters, into a throwaway descriptor whose item
        // lists are then moved out. Its other fields, such as the default from default_item, are
        // dropped.
        ParamDescriptor scratch;
        scratch.mName = name;
        bool hasAutomaticValues = true;
        // The table being filled is also the one passed for look-ups, so a list can refer to lists
        // placed above it in the file. A reference to itself or to a later list fails as not
        // existing, because an entry is added after its read has succeeded.
        ReadDiscreteParamAttributes(node, ioConstants, scratch, true, hasAutomaticValues);
        ItemList& list = ioConstants.mItemLists[name];
        list.mNode = node;
        list.mTexts = std::move(scratch.mItemTexts);
        list.mProcessorValues = std::move(scratch.mDiscreteProcessorValues);
        list.mHasAutomaticValues = hasAutomaticValues;
    }
}

void ContentLoader::ReadDiscreteParamAttributes(XmlNode* inElement, const ContentConstants& inConstants,
                                                ParamDescriptor& ioDescriptor, bool inReadingItemList,
                                                bool& outHasAutomaticValues)
{
    // Clears what an earlier read left, then works in two passes: the first classifies the
    // children and refuses forbidden mixtures, the second appends the items in file order.
    // ReadParamMapping adds to mVersionedItems too, so it has to run after this method.
    ioDescriptor.mIsDiscrete = true;
    ioDescriptor.mItemTexts.clear();
    ioDescriptor.mVersionedItems.clear();
    ioDescriptor.mDiscreteProcessorValues.clear();

    bool hasVersioned = false;
    bool hasNormal = false;
    int childCount = 0;
    size_t itemCount = 0;
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        ++childCount;
        if (IsElementNamed(child, "item_list") && FindAttribute(child, "version"))
            hasVersioned = true;
        else
        {
            // Any element other than a versioned item_list counts as normal, whatever its name. A
            // "mapping" child therefore also excludes versioned lists, which keeps lists and
            // mappings from meeting in mVersionedItems.
            hasNormal = true;
            if (NameIs(child, "item") && !FindAttribute(child, "from"))
                ++itemCount;
        }
    }
    if (hasVersioned && inReadingItemList)
        throw CException(ioDescriptor.mName + ": can't have versionned item_list inside another item_list.", NLOG_FILE,
                         __LINE__);
    if (hasVersioned && hasNormal)
        throw CException(ioDescriptor.mName + ": can't have versionned item_list and normal items in the same param.",
                         NLOG_FILE, __LINE__);

    outHasAutomaticValues = true;
    int64_t counter = 0;
    // Tells ReadItemListReference whether a list with explicit values may be used. Versioned lists
    // replace one another instead of being joined, so several of them still count as one each.
    const bool onlyNode = hasVersioned || childCount < 2;
    // Room for one entry per plain item (a generated range makes its own).
    ioDescriptor.mItemTexts.reserve(itemCount);
    ioDescriptor.mDiscreteProcessorValues.reserve(itemCount);

    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (IsElementNamed(child, "item_list"))
        {
            bool listAutomatic = true;
            ReadItemListReference(inConstants, ioDescriptor, child, onlyNode, listAutomatic);
            // Once false it stays false: a later automatic list does not make the whole automatic
            // again.
            outHasAutomaticValues = outHasAutomaticValues && listAutomatic;
            // Automatic numbering continues after the last value taken over. Two plain items (0,
            // 1) followed by a three-entry list (shifted to 2, 3, 4) leave the counter at 5.
            counter = ioDescriptor.mDiscreteProcessorValues.empty()
                          ? 0
                          : static_cast<int64_t>(ioDescriptor.mDiscreteProcessorValues.back()) + 1;
        }
        else if (IsElementNamed(child, "item"))
        {
            if (FindAttribute(child, "from"))
                ReadGeneratedItems(child, inConstants, ioDescriptor, counter);
            else
                ReadPlainItem(inElement, child, ioDescriptor, counter, outHasAutomaticValues);
        }
    }

    const XmlAttribute* defaultItem = FindAttribute(inElement, "default_item");
    // Without items there is nothing to index, and default_item is ignored. With versioned lists
    // the index is checked against the last one, whose entries mItemTexts holds by now.
    if (defaultItem && !ioDescriptor.mItemTexts.empty())
    {
        const int index = std::stoi(ValueOf(defaultItem));
        const size_t count = ioDescriptor.mItemTexts.size();
        if (index < 0 || static_cast<size_t>(index) >= count)
            throw CException(ioDescriptor.mName + ": default_item " + std::to_string(index) +
                                 " invalid. Parameter has " + std::to_string(count) + " discrete values.",
                             NLOG_FILE, __LINE__);
        // Spreads the indices evenly over 0 to 1: index 2 of 5 items gives 2 / 4 = 0.5, and the
        // last item gives 1. A single item is handled apart because count - 1 would divide by
        // zero.
        const float value = count == 1 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
        ioDescriptor.mDefaultValue = ParamValue(value);
        ioDescriptor.mResetValueNormalized = value;
    }
    else
    {
        // Zero is the normalized position of the first item. ReadDefaultValues runs later and can
        // still replace it.
        ioDescriptor.mDefaultValue = ParamValue(0.0f);
    }
}

void ContentLoader::ReadItemListReference(const ContentConstants& inConstants, ParamDescriptor& ioDescriptor,
                                          XmlNode* inElement, bool inOnlyNode, bool& outHasAutomaticValues)
{
    const std::string name = RequiredValue(inElement, "name", "", __FILE__, __LINE__);
    const auto found = inConstants.mItemLists.find(name);
    if (found == inConstants.mItemLists.end())
        throw CException("Item List " + name + " not existing", NLOG_FILE, __LINE__);
    const ItemList& list = found->second;
    // Joining shifts each value of the list by an offset, which would alter values that the file
    // states explicitly. Such a list is therefore accepted only where it stands alone or is
    // versioned.
    if (!list.mHasAutomaticValues && !inOnlyNode)
        throw CException("Can't use item_list with processor_value attributes when it's not the only node.", NLOG_FILE,
                         __LINE__);

    if (const XmlAttribute* versionAttribute = FindAttribute(inElement, "version"))
    {
        VersionedEntry entry;
        entry.mVersion = ParseVersion(ApplyStringConstants(ValueOf(versionAttribute), inConstants.mStringConstants));
        entry.mItemTexts = list.mTexts;
        entry.mDiscreteProcessorValues = list.mProcessorValues;
        // Keeps mVersionedItems sorted in ascending order, with equal versions allowed, so that
        // its last entry has the highest version.
        if (!ioDescriptor.mVersionedItems.empty() && entry.mVersion < ioDescriptor.mVersionedItems.back().mVersion)
            throw CException("Versionned item lists must be ordered by version number", NLOG_FILE, __LINE__);
        ioDescriptor.mVersionedItems.push_back(std::move(entry));
        // Assigned, not appended: each version overwrites the one before, and the parameter ends
        // up with the items of the last, highest version as its current ones.
        ioDescriptor.mItemTexts = list.mTexts;
        ioDescriptor.mDiscreteProcessorValues = list.mProcessorValues;
    }
    else
    {
        // Taken before the loop, which lengthens the vector. With two entries present, list values
        // 0, 1, 2 become 2, 3, 4. For the first entry the base is 0 and the list's values are kept
        // as they are.
        const int64_t base = static_cast<int64_t>(ioDescriptor.mDiscreteProcessorValues.size());
        ioDescriptor.mItemTexts.insert(ioDescriptor.mItemTexts.end(), list.mTexts.begin(), list.mTexts.end());
        for (int32_t value : list.mProcessorValues)
            ioDescriptor.mDiscreteProcessorValues.push_back(ToProcessorValue(value + base, ioDescriptor.mName));
    }
    outHasAutomaticValues = list.mHasAutomaticValues;
}

} // namespace Norvane::WrapperLib
