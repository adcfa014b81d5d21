/*
 * Forwards one incoming signal to a list of targets in a way chosen by a mode string: to one
 * target picked by index, to all of them, with an index added or remapped, with arguments dropped,
 * or as the And/Or of several inputs. Create reads the attributes, adds the targets and then calls
 * GenerateSlots, which checks the mode's rules, resolves the target slots and registers the
 * dispatcher's own. Configuration errors throw during this build, while a bad index at run time is
 * only logged. The registered slots capture the dispatcher and read its target list when called.
 */
#include "GUIActions/wiring/SignalDispatcher.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

// Accepts plain ASCII digits only, so "", "-1", "+5" and "1.5" all fail.
bool IsDigits(const std::string& inText)
{
    if (inText.empty())
        return false;
    for (char c : inText)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A run of digits that fits in 32 signed bits (so that the forwarded int is the number written).
bool FitsInt32(const std::string& inDigits)
{
    // Expects digits only, which callers check with IsDigits. Testing after each digit keeps the
    // sum far below the 64-bit limit however long the text is: 2147483647 passes, 2147483648
    // fails, and leading zeros do no harm.
    uint64_t value = 0;
    for (char c : inDigits)
    {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return false;
    }
    return true;
}

// Makes a slot that takes the arguments and does nothing. Its type is the one a real target would
// have, so CallChild needs no special case for a target without an owner.
template <typename Signature>
DUI::SignalSlotEntry NoOpEntry()
{
    DUI::SignalSlotEntry entry;
    entry.mType = DUI::SignalSlotKind<Signature>::kValue;
    entry.mValue = std::function<Signature>([](auto&&...) {});
    return entry;
}

} // namespace

// Only stores the settings. No slot exists until GenerateSlots runs, and that must come after the
// last AddTarget.
SignalDispatcher::SignalDispatcher(const std::string& inTitle, std::string inMode, uint32_t inGeneratedSlots,
                                   std::vector<std::string> inArguments)
    : DUI::ISmartComponentListener(inTitle),
      mMode(std::move(inMode)),
      mGeneratedSlots(inGeneratedSlots),
      mArguments(std::move(inArguments))
{
}

SignalDispatcher::~SignalDispatcher()
{
    // The slots capture this, so their connections end before the members they use are destroyed.
    ExpireSlotConnections();
}

// Splits at each comma, ignoring one comma at the very start: ",4,_,7" gives "4", "_" and "7".
// Empty entries are kept, because positions matter to the Reindex modes: "3," gives "3" and "". An
// empty text gives one empty entry, not an empty list.
std::vector<std::string> SignalDispatcher::SplitArguments(const std::string& inText)
{
    std::vector<std::string> list;
    size_t start = (!inText.empty() && inText[0] == ',') ? 1 : 0;
    while (true)
    {
        const size_t comma = inText.find(',', start);
        if (comma == std::string::npos)
        {
            list.push_back(inText.substr(start));
            return list;
        }
        list.push_back(inText.substr(start, comma - start));
        start = comma + 1;
    }
}

// Takes either a plain number or an expression. Plain digits are summed exactly and refused as
// soon as they pass kMaxCount, without being tried as an expression.
uint32_t SignalDispatcher::ReadGeneratedSlotCount(const std::string& inText, const std::string& inTitle,
                                                  const DUI::UIBuilderContext& inContext)
{
    const std::string error =
        "SignalDispatcher " + inTitle + ": bad 'nb-generated-slots' value \"" + inText + "\". Expected a count.";
    if (IsDigits(inText))
    {
        uint64_t value = 0;
        for (char c : inText)
        {
            value = value * 10 + static_cast<uint64_t>(c - '0');
            if (value > static_cast<uint64_t>(Utils::kMaxCount))
                NTHROW(error);
        }
        return static_cast<uint32_t>(value);
    }
    // A numeric constant or an expression over them.
    const double value = Utils::EvaluateExpression(inText, inContext);
    // The range is tested before the cast because converting NaN or an out-of-range double to an
    // integer is undefined. A fraction is cut off, so 3.7 gives 3.
    if (!std::isfinite(value) || value < 0.0 || value > Utils::kMaxCount)
        NTHROW(error);
    return static_cast<uint32_t>(value);
}

SignalDispatcher* SignalDispatcher::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                           DUI::UIBuilderContext& ioContext)
{
    const auto& constants = ioContext.mStringConstants;
    std::string mode = Utils::GetRequiredStringAttribute("slot_transfered", inElement, nullptr, constants, "");
    uint32_t count = 0;
    // An absent attribute leaves the count at 0, which And and Or later refuse.
    if (Utils::GetAttribute("nb-generated-slots", inElement, nullptr))
        count = ReadGeneratedSlotCount(
            Utils::GetStringAttribute("nb-generated-slots", inElement, nullptr, "", constants), inTitle, ioContext);
    std::vector<std::string> arguments;
    if (Utils::GetAttribute("arguments", inElement, nullptr))
        arguments = SplitArguments(Utils::GetStringAttribute("arguments", inElement, nullptr, "", constants));

    // Owned here until the build is complete, so an exception from a child node or from
    // GenerateSlots frees the dispatcher.
    auto dispatcher = std::make_unique<SignalDispatcher>(inTitle, std::move(mode), count, std::move(arguments));
    Utils::ForEachChildNode(
        inElement, ioContext, [&](rapidxml::xml_node<char>* inChild) { dispatcher->ParseTargetNode(inChild, ioContext); },
        Utils::kExpandNumericConstants);
    // Must follow the loop over the children: it connects just the targets already in the list and
    // checks how many there are.
    dispatcher->GenerateSlots();
    return dispatcher.release();
}

void SignalDispatcher::ParseTargetNode(rapidxml::xml_node<char>* inNode, DUI::UIBuilderContext& ioContext)
{
    const std::string name(inNode->name(), inNode->name_size());
    if (name != "target")
        NTHROW("[SIGNAL DISPATCHER] Unknown node " + name);
    if (!inNode->first_attribute("title"))
    {
        // A bare target is a placeholder that takes up an index. If the second of three targets is
        // bare, index 1 does nothing and index 2 still reaches the third.
        if (inNode->first_attribute())
            NTHROW("SignalDispatcher : a child with no title can't have any attributes");
        AddTarget(nullptr, "", "");
        return;
    }
    const std::string title = Utils::GetStringAttribute("title", inNode, nullptr, "", ioContext.mStringConstants);
    // Components are searched before actions, so a component wins when both carry the same title.
    DUI::Slots* owner = ioContext.FindComponent(title);
    if (!owner)
    {
        DUI::ISmartComponentListener* action = ioContext.FindAction(title);
        if (!action)
            NTHROW("The SignalDispatcher target component " + title + " has not been found.");
        // An action is not necessarily a slot owner, so this cast can fail even though the title
        // was found.
        owner = dynamic_cast<DUI::Slots*>(action);
        if (!owner)
            NTHROW("The SignalDispatcher target component " + title + " has no slots.");
    }
    const std::string slot =
        Utils::GetRequiredStringAttribute("slot", inNode, nullptr, ioContext.mStringConstants, "");
    AddTarget(owner, title, slot);
}

void SignalDispatcher::AddTarget(DUI::Slots* inSlotOwner, const std::string& inTitle, const std::string& inSlotName)
{
    Target target;
    target.mSlotOwner = inSlotOwner;
    // The token can be tested for expiry without touching the raw pointer, which may dangle by the
    // time of a call. A placeholder has no owner and so needs no token.
    if (inSlotOwner)
        target.mLifeToken = inSlotOwner->GetLifeToken();
    target.mTitle = inTitle;
    target.mSlotName = inSlotName;
    mTargets.push_back(std::move(target));
}

// Fills in mSlot for each target and demands the one signature that the current mode will call. It
// throws at the first target that does not fit.
void SignalDispatcher::ConnectTargets(DUI::SignalSlotType inType, const std::string& inTypeText)
{
    for (Target& target : mTargets)
    {
        // The placeholder gets an empty function of the expected type. A type not listed here
        // leaves mSlot as it was.
        if (!target.mSlotOwner)
        {
            switch (inType)
            {
            case DUI::e_void_void: target.mSlot = NoOpEntry<void()>(); break;
            case DUI::e_void_int: target.mSlot = NoOpEntry<void(int)>(); break;
            case DUI::e_void_int_int: target.mSlot = NoOpEntry<void(int, int)>(); break;
            case DUI::e_void_string: target.mSlot = NoOpEntry<void(const std::string&)>(); break;
            case DUI::e_void_string_int: target.mSlot = NoOpEntry<void(const std::string&, int)>(); break;
            case DUI::e_void_double_int: target.mSlot = NoOpEntry<void(double, int)>(); break;
            default: break;
            }
            continue;
        }
        if (!target.mSlotOwner->GetSlot(target.mSlotName, target.mSlot))
            NTHROW("The SignalDispatcher " + GetListenerName() + " cannot connect to unknown slot " + target.mSlotName +
                   " for component " + target.mTitle);
        // A mismatch has to be caught here, because in CallChild the cast would give null and the
        // call would vanish without a message.
        if (target.mSlot.mType != inType)
            NTHROW("The SignalDispatcher " + GetListenerName() + " should connect to a slot " + inTypeText +
                   " for component " + target.mTitle);
    }
}

// The index must be below mTargets.size(), as it is not checked here. Signature must be exactly
// the one passed to ConnectTargets, down to the const reference of a string.
template <typename Signature, typename... Args>
void SignalDispatcher::CallChild(size_t inIndex, Args&&... inArgs)
{
    Target& target = mTargets[inIndex];
    // A target destroyed since the build is left alone.
    if (target.mSlotOwner && target.mLifeToken.expired())
        return;
    // The pointer form of any_cast returns null for another type instead of throwing, and the
    // second test skips an empty function.
    if (auto* function = boost::any_cast<std::function<Signature>>(&target.mSlot.mValue))
        if (*function)
            (*function)(std::forward<Args>(inArgs)...);
}

// Picks one target by an index that arrives with the signal. A bad index is logged and dropped,
// since it depends on run-time values and not on the XML.
template <typename Signature, typename... Args>
void SignalDispatcher::TransferToChild(int inIndex, Args&&... inArgs)
{
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= mTargets.size())
    {
        NLOG("gui", kLogError, "The SignalDispatcher ", GetListenerName(), " doesnt have children index ",
             std::to_string(inIndex));
        return;
    }
    CallChild<Signature>(static_cast<size_t>(inIndex), std::forward<Args>(inArgs)...);
}

// Arguments are passed as const references and not forwarded, because the same values must serve
// each target. A target that throws ends the loop, so those after it are not called.
template <typename Signature, typename... Args>
void SignalDispatcher::CallAll(const Args&... inArgs)
{
    for (size_t i = 0; i < mTargets.size(); ++i)
        CallChild<Signature>(i, inArgs...);
}

// Looks up the replacement for an index. With the arguments "4,_,7", index 0 gives "4", index 1
// gives null without a message, and index 3 gives null and a log line. A result that is not null
// also promises that target 0 exists, so callers use it unchecked.
const std::string* SignalDispatcher::ReindexEntry(int inIndex)
{
    // Widening a negative index to unsigned makes it huge, so the single comparison below refuses
    // it too. For -1 the log shows 18446744073709551615.
    const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(inIndex));
    if (index < mArguments.size())
    {
        const std::string& entry = mArguments[index];
        if (entry == "_")
            return nullptr;
        if (!mTargets.empty())
            return &entry;
    }
    NLOG("gui", kLogError, "Index ", std::to_string(index), " out of range for SignalDispatcher ", GetListenerName(),
         " in Reindex mode.");
    return nullptr;
}

// The last element of mInputStates is not an input but the result sent last. The minimum int32
// value there means nothing was sent yet, so the first result goes out even when it is 0; after
// that only changes do.
void SignalDispatcher::SendResult(bool inResult)
{
    int32_t& last = mInputStates.back();
    if (last != std::numeric_limits<int32_t>::min() && (last > 0) == inResult)
        return;
    // Stored before the calls, so a target that feeds an input back sees the new state. The value
    // is passed by reference: if such a nested update changes it, the targets still waiting
    // receive the newer value.
    last = inResult ? 1 : 0;
    CallAll<void(int)>(last);
}

// Stores one input and combines them all again, leaving out the last element. An input is on when
// above 0. With three inputs at 1, 0 and 1 the result is false; setting the second to 1 makes it
// true and sends 1.
void SignalDispatcher::UpdateAnd(int inInput, int inValue)
{
    mInputStates[static_cast<size_t>(inInput)] = inValue;
    bool result = true;
    for (size_t i = 0; i + 1 < mInputStates.size(); ++i)
        result = result && mInputStates[i] > 0;
    SendResult(result);
}

// Works like UpdateAnd with the other operator: the result turns false only when the last input
// that was on goes to 0 or below.
void SignalDispatcher::UpdateOr(int inInput, int inValue)
{
    mInputStates[static_cast<size_t>(inInput)] = inValue;
    bool result = false;
    for (size_t i = 0; i + 1 < mInputStates.size(); ++i)
        result = result || mInputStates[i] > 0;
    SendResult(result);
}

// An empty "arguments" text still counts as an argument here, because SplitArguments turns it into
// one empty entry.
void SignalDispatcher::CheckNoArguments() const
{
    if (!mArguments.empty())
        NTHROW("SignalDispatcher " + GetListenerName() + ": \"arguments\" are useless for slot " + mMode);
}

// Modes that call target 0 directly use this, as a second target would never be reached.
void SignalDispatcher::CheckAtMostOneTarget() const
{
    if (mTargets.size() > 1)
        NTHROW("The SignalDispatcher " + GetListenerName() + " cannot have more than one child for slot " + mMode);
}

// Each branch checks its rules, connects the targets with one signature and then registers slots
// that call them with that same signature. The two must be changed together.
void SignalDispatcher::GenerateSlots()
{
    const std::string& title = GetListenerName();
    using StringRef = const std::string&;

    if (mMode == "TransfertVoidToChildren" || mMode == "TransfertIntToChildren" ||
        mMode == "TransfertStringToChildren" || mMode == "SignalAllVoid" || mMode == "SignalAllInt" ||
        mMode == "SignalAllString")
    {
        CheckNoArguments();
        if (mMode == "TransfertVoidToChildren")
        {
            ConnectTargets(DUI::e_void_void, "void(void)");
            RegisterSlot(mMode, std::function<void(int)>([this](int inIndex) { TransferToChild<void()>(inIndex); }));
        }
        else if (mMode == "TransfertIntToChildren")
        {
            // The index is the last argument of the incoming signal and is not passed on: (5, 2)
            // sends 5 to the third target.
            ConnectTargets(DUI::e_void_int, "void(int)");
            RegisterSlot(mMode, std::function<void(int, int)>(
                                    [this](int inValue, int inIndex) { TransferToChild<void(int)>(inIndex, inValue); }));
        }
        else if (mMode == "TransfertStringToChildren")
        {
            ConnectTargets(DUI::e_void_string, "void(string)");
            RegisterSlot(mMode, std::function<void(StringRef, int)>([this](StringRef inValue, int inIndex) {
                             TransferToChild<void(StringRef)>(inIndex, inValue);
                         }));
        }
        else if (mMode == "SignalAllVoid")
        {
            ConnectTargets(DUI::e_void_void, "void(void)");
            RegisterSlot(mMode, std::function<void()>([this] { CallAll<void()>(); }));
        }
        else if (mMode == "SignalAllInt")
        {
            ConnectTargets(DUI::e_void_int, "void(int)");
            RegisterSlot(mMode, std::function<void(int)>([this](int inValue) { CallAll<void(int)>(inValue); }));
        }
        else
        {
            ConnectTargets(DUI::e_void_string, "void(string)");
            // Each target gets its own copy: a target may change the text it is handed.
            RegisterSlot(mMode, std::function<void(StringRef)>([this](StringRef inValue) {
                             for (size_t i = 0; i < mTargets.size(); ++i)
                             {
                                 const std::string copy = inValue;
                                 CallChild<void(StringRef)>(i, copy);
                             }
                         }));
        }
        return;
    }

    if (mMode == "Void_AddIdx" || mMode == "String_AddIdx" || mMode == "Double_AddIdx")
    {
        CheckNoArguments();
        CheckAtMostOneTarget();
        // With no target the slots exist and a call of one does nothing.
        if (mMode == "Void_AddIdx")
            ConnectTargets(DUI::e_void_int, "void(int)");
        else if (mMode == "String_AddIdx")
            ConnectTargets(DUI::e_void_string_int, "void(string,int)");
        else
            ConnectTargets(DUI::e_void_double_int, "void(double,int)");
        // A count of 3 in Void_AddIdx mode registers Void_AddIdx_0 to Void_AddIdx_2, and a call of
        // the last one sends 2. A count of 0 registers none.
        for (uint32_t n = 0; n < mGeneratedSlots; ++n)
        {
            const int i = static_cast<int>(n);
            const std::string name = mMode + "_" + std::to_string(n);
            if (mMode == "Void_AddIdx")
                RegisterSlot(name, std::function<void()>([this, i] {
                                 if (!mTargets.empty())
                                     CallChild<void(int)>(0, i);
                             }));
            else if (mMode == "String_AddIdx")
                RegisterSlot(name, std::function<void(StringRef)>([this, i](StringRef inText) {
                                 if (!mTargets.empty())
                                     CallChild<void(StringRef, int)>(0, inText, i);
                             }));
            else
                RegisterSlot(name, std::function<void(double)>([this, i](double inValue) {
                                 if (!mTargets.empty())
                                     CallChild<void(double, int)>(0, inValue, i);
                             }));
        }
        return;
    }

    if (mMode == "And" || mMode == "Or")
    {
        CheckNoArguments();
        ConnectTargets(DUI::e_void_int, "void(int)");
        if (mGeneratedSlots == 0)
            NTHROW("SignalDispatcher " + title + ": slot " + mMode + " requires a 'nb-generated-slots' attribute");
        if (mTargets.empty())
            NTHROW("The SignalDispatcher " + title + " must have at least one child for slot " + mMode);
        const bool isAnd = mMode == "And";
        for (uint32_t n = 0; n < mGeneratedSlots; ++n)
        {
            const int i = static_cast<int>(n);
            // Captured by value in the slots below, since this local is gone once the loop moves
            // on.
            auto update = [this, isAnd](int inInput, int inValue) {
                if (isAnd)
                    UpdateAnd(inInput, inValue);
                else
                    UpdateOr(inInput, inValue);
            };
            RegisterSlot(mMode + "_" + std::to_string(n),
                         std::function<void(int)>([update, i](int inValue) { update(i, inValue); }));
            // Shares input n with the plain slot, so whichever is called last sets it. It stores 1
            // for a 0 and 0 for any other value.
            RegisterSlot(mMode + "Not_" + std::to_string(n),
                         std::function<void(int)>([update, i](int inValue) { update(i, inValue == 0 ? 1 : 0); }));
        }
        // One element per input plus one for the last result: three slots give 0, 0, 0 and the
        // "nothing sent" mark. Inputs never signalled therefore count as off, and And stays at 0
        // until each has been switched on.
        mInputStates.assign(static_cast<size_t>(mGeneratedSlots) + 1, 0);
        mInputStates.back() = std::numeric_limits<int32_t>::min();
        return;
    }

    if (mMode == "ReindexVoid" || mMode == "ReindexInt1" || mMode == "ReindexInt2" || mMode == "ReindexString")
    {
        CheckAtMostOneTarget();
        if (mArguments.empty())
            NTHROW("SignalDispatcher " + title + ": must have an \"arguments\" attribute for slot " + mMode);
        // Checked once at build time, so the atoi calls in the slots below never meet text that is
        // no number or one too large. The digit test must come first, since FitsInt32 relies on
        // it.
        for (const std::string& argument : mArguments)
            if (argument != "_" && !(IsDigits(argument) && FitsInt32(argument)))
                NTHROW("SignalDispatcher " + title + ": bad argument \"" + argument + "\"  for " + mMode +
                       ". Expected integer or \"_\".");
        if (mMode == "ReindexVoid")
        {
            ConnectTargets(DUI::e_void_int, "void(int)");
            RegisterSlot(mMode, std::function<void(int)>([this](int inIndex) {
                             if (const std::string* entry = ReindexEntry(inIndex))
                                 CallChild<void(int)>(0, std::atoi(entry->c_str()));
                         }));
        }
        else if (mMode == "ReindexInt1")
        {
            ConnectTargets(DUI::e_void_int_int, "void(int,int)");
            // Here the first value is the index: with the arguments "4,_,7", a call with (2, 9)
            // sends (7, 9).
            RegisterSlot(mMode, std::function<void(int, int)>([this](int inIndex, int inValue) {
                             if (const std::string* entry = ReindexEntry(inIndex))
                                 CallChild<void(int, int)>(0, std::atoi(entry->c_str()), inValue);
                         }));
        }
        else if (mMode == "ReindexInt2")
        {
            ConnectTargets(DUI::e_void_int_int, "void(int,int)");
            // Here the second value is the index: with the same arguments, a call with (9, 2)
            // sends (9, 7).
            RegisterSlot(mMode, std::function<void(int, int)>([this](int inValue, int inIndex) {
                             if (const std::string* entry = ReindexEntry(inIndex))
                                 CallChild<void(int, int)>(0, inValue, std::atoi(entry->c_str()));
                         }));
        }
        else
        {
            ConnectTargets(DUI::e_void_string_int, "void(string,int)");
            RegisterSlot(mMode, std::function<void(StringRef, int)>([this](StringRef inText, int inIndex) {
                             if (const std::string* entry = ReindexEntry(inIndex))
                                 CallChild<void(StringRef, int)>(0, inText, std::atoi(entry->c_str()));
                         }));
        }
        return;
    }

    if (mMode == "DropInt" || mMode == "DropString")
    {
        CheckNoArguments();
        // Exactly one target is demanded, so the slots below can call target 0 without a test.
        if (mTargets.size() != 1)
            NTHROW("The SignalDispatcher " + title + " must have exactly one child for slot " + mMode);
        ConnectTargets(DUI::e_void_void, "void()");
        if (mGeneratedSlots != 0)
            NTHROW("SignalDispatcher " + title + ": slot " + mMode + " doesn't use 'nb-generated-slots' attribute.");
        if (mMode == "DropInt")
            RegisterSlot(mMode, std::function<void(int)>([this](int) { CallChild<void()>(0); }));
        else
            RegisterSlot(mMode, std::function<void(StringRef)>([this](StringRef) { CallChild<void()>(0); }));
        return;
    }

    if (mMode == "DropStringInt")
    {
        // Any number of targets, each called in turn.
        ConnectTargets(DUI::e_void_void, "void()");
        if (mGeneratedSlots != 0)
            NTHROW("SignalDispatcher " + title + ": slot " + mMode + " doesn't use 'nb-generated-slots' attribute.");
        // With no target the slot is not registered at all, unlike the AddIdx modes, whose slots
        // exist even then.
        if (!mTargets.empty())
            RegisterSlot(mMode, std::function<void(StringRef, int)>([this](StringRef, int) { CallAll<void()>(); }));
        return;
    }

    // Reached only by a mode that no branch above knows. The throw ends Create, so no dispatcher
    // without a valid mode is handed out.
    NTHROW("The SignalDispatcher " + title + " cannot handle slot " + mMode);
}

} // namespace Norvane::JuceNorvaneLib
