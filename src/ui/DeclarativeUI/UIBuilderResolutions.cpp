// The editor's sizes: the resolutions node, the choice of a resolution and the root's size.
#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "NLookAndFeel.h"
#include "NorvaneImageManager.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cmath>
#include <limits>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

// The percentage of a resolution's name or path: the text without its last character, a decimal
// integer. False for anything else (no exception leaves).
bool ReadPercentage(const std::string& inText, int& outValue)
{
    // Needs at least one character besides the last, which also makes the access to digits[0]
    // below valid.
    if (inText.size() < 2)
        return false;
    const std::string digits = inText.substr(0, inText.size() - 1);
    size_t start = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    // A lone sign is refused, and nine digits at most keep std::stoi from overflowing, since
    // 999999999 still fits in an int.
    if (start == digits.size() || digits.size() - start > 9)
        return false;
    // std::stoi would stop at the first other character and read "9a" as 9, so the digits are
    // checked beforehand.
    for (size_t i = start; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9')
            return false;
    outValue = std::stoi(digits);
    return true;
}

void LogInvalidName(const std::string& inName)
{
    NLOG("gui", kLogError, NLOG_LOCATION, "Resolution ", inName, " Invalid name, should be of type 90% ");
}

// The percentage of a name or path, logged as invalid when it is none.
bool ReadPercentageOrLog(const std::string& inText, int& outValue)
{
    if (ReadPercentage(inText, outValue))
        return true;
    LogInvalidName(inText);
    return false;
}

int32_t ToPixels(double inValue, const std::string& inName)
{
    // Limits are set for truncation toward zero: -2147483648.9 still becomes the smallest int32_t,
    // so the lower bound lies one further down. Outside them the cast would be undefined.
    if (!std::isfinite(inValue) || inValue >= 2147483648.0 || inValue <= -2147483649.0)
        NUIB_THROW("Resolution " + inName + " has a size out of range");
    return static_cast<int32_t>(inValue);
}

// outIndex is written only on a match, so callers can preset it with a value meaning "not found".
// The returned pointer refers into the list and holds only while the list is unchanged.
const Resolution* FindResolution(const std::vector<Resolution>& inList, const std::string& inName, size_t* outIndex)
{
    for (size_t i = 0; i < inList.size(); ++i)
        if (inList[i].mName == inName)
        {
            if (outIndex)
                *outIndex = i;
            return &inList[i];
        }
    return nullptr;
}

// The folder of the images a resolution shows at a display scale: the first entry whose images
// are at least as large as the resolution once the scale is taken out. False when a name or path
// is not a percentage or no entry is large enough; inLogInvalid logs such a name.
bool ImageFolderFor(const std::vector<Resolution>& inList, const Resolution& inResolution, float inScale,
                    bool inLogInvalid, std::string& outFolder)
{
    auto read = [inLogInvalid](const std::string& inText, int& outValue) {
        return inLogInvalid ? ReadPercentageOrLog(inText, outValue) : ReadPercentage(inText, outValue);
    };
    int percentage = 0;
    if (!read(inResolution.mName, percentage))
        return false;
    for (const Resolution& entry : inList)
    {
        int variant = 0;
        // An unreadable path ends the search only if it comes before a fitting entry; later ones
        // are not looked at.
        if (!read(entry.mPath, variant))
            return false;
        // With variants 50, 100 and 200, a resolution of 100% takes 100 at display scale 1, but
        // 200 at scale 2, since 200 / 2 is the first to reach 100. Taking the first hit gives the
        // smallest sufficient images only if the list runs from small to large.
        if ((1.0f / inScale) * static_cast<float>(variant) >= static_cast<float>(percentage))
        {
            outFolder = entry.mPath;
            return true;
        }
    }
    return false;
}

} // namespace

bool UIBuilder::BuildResolutionsNode(XmlNode* inNode)
{
    auto& list = mContext.mResolutions;
    // Cleared before the null check, so a build without this node keeps no sizes from an earlier
    // one.
    list.clear();
    if (!inNode)
        return true;
    for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const XmlAttribute* name = child->first_attribute("name");
        xml_tools::CheckRequiredAttribute(name, kUIBuilderLocation, __LINE__, "name");
        const XmlAttribute* path = child->first_attribute("path");
        const XmlAttribute* width = child->first_attribute("w");
        const XmlAttribute* height = child->first_attribute("h");
        xml_tools::CheckRequiredAttribute(width, kUIBuilderLocation, __LINE__, "w");
        xml_tools::CheckRequiredAttribute(height, kUIBuilderLocation, __LINE__, "h");
        Resolution entry;
        entry.mName.assign(name->value(), name->value_size());
        // Without a path the name doubles as the image folder, so "100%" shows the images of
        // folder "100%".
        entry.mPath = path ? std::string(path->value(), path->value_size()) : entry.mName;
        const auto constants = mContext.GetConstantsAndVariables();
        entry.mWidth =
            ToPixels(ArithmeticExpression::evaluate(std::string(width->value(), width->value_size()), constants),
                     entry.mName);
        entry.mHeight =
            ToPixels(ArithmeticExpression::evaluate(std::string(height->value(), height->value_size()), constants),
                     entry.mName);
        list.push_back(std::move(entry));
    }
    if (mContext.mSizeParamId != -1)
    {
        // Without a controller the item list stays empty, so any declared resolution fails the
        // count check below.
        IParameterController* controller = GetSizeParamController();
        const std::vector<std::string> items = controller ? controller->GetTextArray() : std::vector<std::string>();
        if (!list.empty())
        {
            // The images are resolved (and decoded ahead) while the editor is built: from the
            // folder the resolution the size parameter names will show on this display, when it
            // can be told now, else from the largest.
            std::string folder = list.back().mPath;
            const int32_t index = controller ? controller->GetDiscreteIndex() : -1;
            // The parameter's index is used for the list only when both have the same length;
            // otherwise it could name a different entry.
            if (index >= 0 && static_cast<size_t>(index) < list.size() && items.size() == list.size())
            {
                const float scale = mRootComponent ? GetDisplayScale(mRootComponent->getScreenPosition()) : 1.0f;
                std::string shown;
                if (ImageFolderFor(list, list[static_cast<size_t>(index)], scale, false, shown))
                    folder = shown;
            }
            NorvaneImageManager::GetInstance()->SetSizeVariant(folder);
        }
        // The counts are compared first, which keeps items[i] in bounds in the loop below.
        if (items.size() != list.size())
            NUIB_THROW("The resolutions node doesn't match the size parameter: The number of resolutions is not the "
                       "same.");
        // Names must agree position by position, because the parameter's index is used directly as
        // an index into the resolutions.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].mName != items[i])
                NUIB_THROW("The resolutions node doesn't match the size parameter: Got \"" + items[i] +
                           "\" in param, \"" + list[i].mName + "\" in resolution node.");
    }
    return true;
}

void UIBuilder::SetBestResolution(int32_t inMaxWidth, int32_t inMaxHeight, float inDisplayScale)
{
    const auto& list = mContext.mResolutions;
    if (list.empty())
        return;
    if (mContext.mSizeParamId != -1)
        if (IParameterController* controller = GetSizeParamController())
        {
            const int32_t index = controller->GetDiscreteIndex();
            if (index >= 0 && static_cast<size_t>(index) < list.size())
            {
                const Resolution& stored = list[static_cast<size_t>(index)];
                // A stored choice is kept only if it is strictly smaller than the available area
                // both ways; otherwise the search below picks another.
                if (stored.mWidth < inMaxWidth && stored.mHeight < inMaxHeight)
                {
                    SetResolution(stored.mName);
                    return;
                }
            }
        }
    // Starts from the first entry so that a size is set even when nothing fits. The loop does not
    // stop at a hit, so the last fitting entry wins: at display scale 1, widths 600, 900 and 1200
    // in a space of 1000 give 900, provided the heights fit.
    std::string candidate = list.front().mName;
    for (const Resolution& entry : list)
        if (static_cast<float>(entry.mWidth) < static_cast<float>(inMaxWidth) * inDisplayScale &&
            entry.mHeight < inMaxHeight)
            candidate = entry.mName;
    SetResolution(candidate);
}

void UIBuilder::SetResolution(const std::string& inName)
{
    // Setting the parameter or the size below may lead back here; such a nested call is dropped
    // instead of recursing.
    if (mResizing)
        return;
    mResizing = true;
    // The destructor resets the flag on every way out, including the early return and an
    // exception; a flag left set would block all later changes.
    struct Clear
    {
        bool& mFlag;
        ~Clear() { mFlag = false; }
    } clear{mResizing};

    // Stored before the updates below, since both look up the current resolution by this name.
    mContext.mCurrentResolution = inName;
    const auto& list = mContext.mResolutions;
    size_t index = 0;
    if (!FindResolution(list, inName, &index))
    {
        if (!inName.empty())
            NLOG("gui", kLogError, NLOG_LOCATION, "Resolution ", inName, " not found in UIBuilder");
        // For an unknown name the root takes the size of the last entry, while the parameter, the
        // images and the scale stay as they were.
        if (!list.empty() && mRootComponent)
            mRootComponent->setSize(list.back().mWidth, list.back().mHeight);
        return;
    }
    if (mContext.mSizeParamId != -1)
        if (IParameterController* controller = GetSizeParamController())
        {
            const float value = controller->GetValue();
            const int32_t count = controller->GetNbDiscreteValues();
            // Maps the index onto the parameter's 0 to 1 range: index 2 of 5 values gives 2 / 4 =
            // 0.5. A single value maps to 0, which avoids dividing by zero.
            const float target = count - 1 == 0 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
            if (value != target)
                controller->SetValue(target, false);
        }
    // Images come first because setSize calls resized() synchronously, and a layout run from there
    // should find the new variant in place.
    UpdateImagesForResolution();
    UpdateRootCompSize();
}

void UIBuilder::UpdateImagesForResolution()
{
    const auto& list = mContext.mResolutions;
    const Resolution* current = FindResolution(list, mContext.mCurrentResolution, nullptr);
    if (!current)
        return;
    const float scale =
        mRootComponent ? GetDisplayScale(mRootComponent->getScreenPosition()) : 1.0f;
    std::string folder;
    // The variant is set only when it differs from the present one; if no folder qualifies, the
    // present one stays.
    if (ImageFolderFor(list, *current, scale, true, folder) &&
        folder != NorvaneImageManager::GetInstance()->GetSizeVariant())
        NorvaneImageManager::GetInstance()->SetSizeVariant(folder);
}

void UIBuilder::UpdateRootCompSize()
{
    const auto& list = mContext.mResolutions;
    const Resolution* current = FindResolution(list, mContext.mCurrentResolution, nullptr);
    if (!current)
        return;
    int percentage = 0;
    if (!ReadPercentageOrLog(current->mName, percentage))
        return;
    // With a non-zero slot index, the scale, the root's size and the popup menus are left alone.
    if (mContext.mSlotIndex != 0)
        return;
    int reference = 0;
    // The last entry is the reference for scale 1. It exists, because the current resolution was
    // found in the same list, and zero is refused since it divides below.
    if (!ReadPercentage(list.back().mName, reference) || reference == 0)
    {
        LogInvalidName(list.back().mName);
        return;
    }
    // For example, "75%" in a list that ends with "150%" gives a scale of 0.5.
    mContext.mScale = static_cast<float>(percentage) / static_cast<float>(reference);
    if (mRootComponent)
    {
        // The render state gets the scale before setSize, so code run by the resize already reads
        // the new value.
        if (ViewRenderState* state = mRootComponent->GetRenderState())
            state->mScale = mContext.mScale;
        mRootComponent->setSize(current->mWidth, current->mHeight);
    }
    NLookAndFeel::GetInstance()->SetPopupMenuScale(mContext.mScale);
}

bool UIBuilder::ZoomIn()
{
    const auto& list = mContext.mResolutions;
    size_t index = list.size();
    FindResolution(list, mContext.mCurrentResolution, &index);
    // An unknown current name leaves index at list.size() and ends here. The test for an empty
    // list must come first, as size() - 1 would wrap around.
    if (list.empty() || index >= list.size() - 1)
        return false;
    SetResolution(list[index + 1].mName);
    return true;
}

bool UIBuilder::ZoomOut()
{
    const auto& list = mContext.mResolutions;
    size_t index = list.size();
    FindResolution(list, mContext.mCurrentResolution, &index);
    // Stops at the first entry and for an empty list. An unknown current name leaves index at
    // list.size(), so the step down selects the last entry.
    if (index < 1)
        return false;
    SetResolution(list[index - 1].mName);
    return true;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
