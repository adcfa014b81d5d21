// The constants pass: the "constants" element of a GUI file fills the numeric, string and colour
// constants of the build, and sets the skin and the size parameter.
#include "DeclarativeUI/UIBuilder.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtilsInternal.h"

#include "CException.h"
#include "CLog.h"
#include "NColour.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

using UIBuilderUtils::Internal::FindOverlappingName;
using UIBuilderUtils::Internal::NameOf;
using UIBuilderUtils::Internal::OwnAttribute;
using UIBuilderUtils::Internal::RequiredOwnValue;
using UIBuilderUtils::Internal::ValueOf;

// The macro that ParamBlockSelector substitutes in its children's texts.
constexpr const char* kBlockMacro = "BLOCK_IDX";

// Refuses a name that contains, or is contained in, a name of the same table.
template <typename Map>
void CheckNameOverlap(const Map& inTable, const std::string& inName, const char* inMessage)
{
    // GAP and GAP_TOP can't stand in the same table, whichever is declared first.
    if (const std::string* other = FindOverlappingName(inTable, inName))
        NUIB_THROW(inMessage + inName + " vs " + *other + " ");
}

bool IgnoredIfExists(const UIBuilder::XmlNode* inElement)
{
    const UIBuilder::XmlAttribute* ignore = OwnAttribute(inElement, "ignore-if-exists");
    // Only the exact text "1" counts; an absent attribute or any other value leaves the usual
    // checks in force.
    return ignore && ValueOf(ignore) == "1";
}

// Picks a text by the parameter's current item: the element has one child per discrete value, in
// order, and with three children and index 1 the second one's "val" is returned. The choice is
// made once. The controller is gone on return, so a later change of the parameter doesn't reach
// the constant.
std::string ParameterChoice(UIBuilder& ioBuilder, UIBuilder::XmlNode* inElement, const std::string& inName)
{
    const ParametersAttributes parameter(inElement, inName, ioBuilder.GetContext(), "param");
    std::unique_ptr<IParameterController> controller =
        parameter.mId == -1 ? nullptr : ioBuilder.CreateParameterController(parameter.mId, nullptr, nullptr);
    if (!controller)
        NUIB_THROW("Constant " + inName + ": no parameter " + parameter.mName);
    std::vector<const UIBuilder::XmlNode*> values;
    for (const UIBuilder::XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
        {
            // Checked for every child, not just the chosen one, so a missing "val" shows up
            // whatever the parameter's current value. It also means the attribute read at the end
            // exists.
            RequiredOwnValue(child, "val", kUIBuilderLocation);
            values.push_back(child);
        }
    const int32_t count = controller->GetNbDiscreteValues();
    if (static_cast<int64_t>(values.size()) != count)
        NUIB_THROW("Number of values node of constant " + inName + " doesn't match with nb of discrete values of param " +
                   parameter.mName + " : " + std::to_string(values.size()) + " vs " + std::to_string(count) + " ");
    const int32_t index = controller->GetDiscreteIndex();
    // Also covers a parameter without discrete values: with a count of 0 and no children the sizes
    // agree, but no index passes.
    if (index < 0 || index >= count)
        NUIB_THROW("Constant " + inName + ": parameter " + parameter.mName + " is at no item (" +
                   std::to_string(index) + ")");
    return ValueOf(OwnAttribute(values[static_cast<size_t>(index)], "val"));
}

// The expression sees the constants declared so far, so order in the file matters: after A = 10, a
// B of "A*2" becomes 20, while the reverse order leaves A unknown to B.
void DeclareNumericConstant(UIBuilder& ioBuilder, UIBuilder::XmlNode* inElement, const std::string& inName)
{
    UIBuilderContext& context = ioBuilder.GetContext();
    // Returns before the expression is evaluated, so an ignored repeat may hold one that would
    // fail.
    if (context.mNumericConstants.count(inName) != 0 && IgnoredIfExists(inElement))
        return;
    double value = 0.0;
    // "param" takes precedence: when it is present, "value" is not read. The chosen text is still
    // an expression, not just a number.
    if (OwnAttribute(inElement, "param"))
        value = ArithmeticExpression::evaluate(ParameterChoice(ioBuilder, inElement, inName), context.mNumericConstants);
    else
        value = ArithmeticExpression::evaluate(RequiredOwnValue(inElement, "value", kUIBuilderLocation),
                                               context.mNumericConstants);
    CheckNameOverlap(context.mNumericConstants, inName, "Conflict in constant names (one is a substring of the other): ");
    context.mNumericConstants.emplace(inName, value);
}

// The checks of a new string constant; false when it is skipped.
bool CheckStringConstant(UIBuilder& ioBuilder, UIBuilder::XmlNode* inElement, const std::string& inName)
{
    auto& strings = ioBuilder.GetContext().mStringConstants;
    if (strings.count(inName) != 0 && IgnoredIfExists(inElement))
        return false;
    CheckNameOverlap(strings, inName, "Conflict in constant names (one is a substring of the other): ");
    // Tested both ways, so BLOCK and MY_BLOCK_IDX_2 are both refused. Either would get mixed up
    // with the macro when texts are substituted.
    if (inName.find(kBlockMacro) != std::string::npos || std::string(kBlockMacro).find(inName) != std::string::npos)
        NUIB_THROW("Constant " + inName + " conflicts with macro " + kBlockMacro + " reserved by ParamBlockSelector.");
    return true;
}

// "__SKIN__": the skin of the images, from its value or its parameter's current value text.
void SetSkinFromConstant(UIBuilder& ioBuilder, UIBuilder::XmlNode* inElement)
{
    UIBuilderContext& context = ioBuilder.GetContext();
    std::string skin;
    // A literal value wins over "param" and is taken as written, without string constants.
    if (const UIBuilder::XmlAttribute* value = OwnAttribute(inElement, "value"))
        skin = ValueOf(value);
    else
    {
        const ParametersAttributes parameter(inElement, "__SKIN__", context, "param");
        std::unique_ptr<IParameterController> controller =
            parameter.mId == -1 ? nullptr : ioBuilder.CreateParameterController(parameter.mId, nullptr, nullptr);
        // Not an error for the build: the skin set before stays in both places.
        if (!controller)
        {
            NLOG("gui", kLogError, NLOG_LOCATION, "[XML] __SKIN__ names no parameter and no value: skin unchanged");
            return;
        }
        // The parameter's own value text names the skin, so no list of child values is needed,
        // unlike in ParameterChoice.
        skin = controller->GetValueString();
    }
    // The context and the shared image manager must agree on the skin, so they are set together.
    // The manager is a single instance, and the setting outlasts this build.
    context.mCurrentSkin = skin;
    NorvaneImageManager::GetInstance()->SetSkin(skin);
    NLOG("gui", kLogNotice, "[XML] Set Current skin to ", skin);
}

} // namespace

// Reads the elements in document order, each seeing the constants before it. An unknown element
// ends the pass with false, and what was declared up to there stays. Bad names and values throw
// instead. The node may be null, in which case only the reserved constants are handled.
bool UIBuilder::BuildConstantsAndMacrosNode(XmlNode* inNode, bool inAddReservedConstants)
{
    const auto start = std::chrono::steady_clock::now();
    // Included and spliced files pass false, which leaves the reserved constants of the running
    // build as they are.
    if (inAddReservedConstants)
    {
        ResetLayoutConstants();
        auto& numbers = mContext.mNumericConstants;
        if (mCatalog.mReservedConstants)
            mCatalog.mReservedConstants(*this, numbers);
        // emplace keeps an existing entry, so a "__HOSTED__" set by the catalogue's function wins.
        numbers.emplace("__HOSTED__", mContext.mHosted ? 1.0 : 0.0);
    }
    if (inNode)
    {
        for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
        {
            if (child->type() != rapidxml::node_element)
                continue;
            const std::string kind = NameOf(child);
            // Handled before the name check, because this element carries a file name and no
            // constant name.
            if (kind == "xmlfile")
            {
                BuildConstantsFileNode(child);
                continue;
            }
            const std::string name = RequiredOwnValue(child, "name", kUIBuilderLocation);
            // Keeps a name from looking like a number in an expression: 2X and -A are refused, X2
            // is accepted. An empty name fails here too.
            if (name.empty() || name[0] == '-' || (name[0] >= '0' && name[0] <= '9'))
                NUIB_THROW("Constants can't begin with a '-' or a number: " + name);
            if (kind == "double")
                DeclareNumericConstant(*this, child, name);
            else if (kind == "color")
            {
                if (mContext.mColorConstants.count(name) != 0 && IgnoredIfExists(child))
                    continue;
                CheckNameOverlap(mContext.mColorConstants, name,
                                 "Conflict in color constant names (one is a substring of the other): ");
                const juce::Colour colour =
                    NColour::GetColourFromString(mContext, RequiredOwnValue(child, "value", kUIBuilderLocation));
                mContext.mColorConstants.emplace(name, colour);
            }
            else if (kind == "string")
            {
                if (!CheckStringConstant(*this, child, name))
                    continue;
                // The two special names act on the build and are not stored in the string table,
                // so a later declaration of one isn't stopped as a repeat.
                if (name == "__SKIN__")
                    SetSkinFromConstant(*this, child);
                else if (name == "__SIZE__")
                {
                    const ParametersAttributes parameter(child, name, mContext, "param");
                    if (parameter.mId == -1)
                    {
                        // Logged and skipped, so a GUI without a size parameter still builds.
                        NLOG("gui", kLogError, NLOG_LOCATION, "[XML] __SIZE__ names no parameter: the size stays unbound");
                        continue;
                    }
                    mContext.mSizeParamId = parameter.mId;
                    if (!mSizeParamController)
                        mSizeParamController = CreateParameterController(parameter.mId, nullptr, nullptr);
                    if (mSizeParamController)
                        mContext.mSizeText = mSizeParamController->GetValueString();
                }
                else
                {
                    const std::string text = OwnAttribute(child, "param")
                                                 ? ParameterChoice(*this, child, name)
                                                 : RequiredOwnValue(child, "value", kUIBuilderLocation);
                    // Constants are replaced now, so the stored text is already expanded and can
                    // use only earlier names. With NAME as "osc", a FILE of "NAME.png" is stored
                    // as "osc.png".
                    mContext.mStringConstants.emplace(name, ApplyStringConstants(text, mContext.mStringConstants));
                }
            }
            else
            {
                NLOG("gui", kLogError, "[XML] Constants Node not existing ", kind, " title = ", name);
                return false;
            }
        }
    }
    mConstantsTime += static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    return true;
}

// Assigns rather than emplaces, so values left by an earlier component are overwritten. The
// entries also reserve the names: a numeric constant called PW2 is refused because it contains PW.
void UIBuilder::ResetLayoutConstants()
{
    for (const char* name : {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"})
        mContext.mNumericConstants[name] = 0.0;
}

// Reads another file's constants into the same tables, so the elements after the "xmlfile" element
// can use them. The values are copied, and nothing points into the document after the return.
void UIBuilder::BuildConstantsFileNode(XmlNode* inNode)
{
    const std::string fileName = RequiredOwnValue(inNode, "filename", kUIBuilderLocation);
    std::string folder;
    const bool found = Resources::GetInstance()->FindFile(fileName, folder, true);
    const std::string path = found ? folder + fileName : fileName;
    NLOG("gui", kLogInfo, "Read xmlfilecomponent ", path);
    // A file that includes itself, directly or through others, would never end.
    const std::string normalPath = std::filesystem::path(path).lexically_normal().string();
    // The list holds only the files being read at the moment, so including a file twice side by
    // side is allowed. If a.xml includes b.xml and that includes a.xml, the message shows "a.xml >
    // b.xml > a.xml".
    if (std::find(mConstantsFiles.begin(), mConstantsFiles.end(), normalPath) != mConstantsFiles.end())
    {
        std::string chain;
        for (const std::string& file : mConstantsFiles)
            chain += file + " > ";
        NUIB_THROW("Constants file " + normalPath + " includes itself: " + chain + normalPath + " ");
    }
    // Bounds long chains of different files, which the check above lets through.
    if (mConstantsFiles.size() >= kMaxConstantsFileDepth)
        NUIB_THROW("Constants file " + normalPath + ": constants files include each other more than " +
                   std::to_string(kMaxConstantsFileDepth) + " levels deep ");
    xml_tools::Document document;
    std::string buffer;
    // A file that wasn't found gives a null root, so the next check refuses it with its path.
    XmlNode* root = found ? xml_tools::LoadFileAndGetRootNode(path, &document, buffer) : nullptr;
    xml_tools::CheckRequiredNode(root, kUIBuilderLocation, __LINE__, "rootnode in file " + path);
    struct ChainGuard
    {
        std::vector<std::string>& mChain;
        ChainGuard(std::vector<std::string>& ioChain, const std::string& inPath) : mChain(ioChain)
        {
            mChain.push_back(inPath);
        }
        // Runs on exceptions too, so a failed file doesn't stay in the chain. Copying is forbidden
        // because each copy would remove an entry of its own.
        ~ChainGuard() { mChain.pop_back(); }
        ChainGuard(const ChainGuard&) = delete;
        ChainGuard& operator=(const ChainGuard&) = delete;
    } chainGuard(mConstantsFiles, normalPath);
    // A file without a "constants" element is accepted and adds nothing.
    if (XmlNode* constants = root->first_node("constants"))
        BuildConstantsAndMacrosNode(constants, false);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
