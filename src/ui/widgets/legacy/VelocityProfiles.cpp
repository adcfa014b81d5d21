/*
 * Lists, loads, stores and deletes velocity curves kept as XML files, one per profile, in a
 * factory folder and a user folder. Scan returns paths that can be handed to ReadPoints, while
 * saving and deleting go by name and concern the user folder alone. Both folders are set at
 * construction and either may be empty. The name-based calls go through UserProfilePath, whose
 * empty result means refusal. ReadPoints throws on bad values, whereas Save reports failure by its
 * return value and a text.
 */
#include "widgets/legacy/VelocityProfiles.h"

#include "CException.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {
constexpr const char* kProfileRoot = "resources/vel_profiles/";
constexpr const char* kPointElement = "velocity-curve-point";

void ScanFolder(const std::string& inFolder, bool inIsUser, std::vector<VelocityProfiles::Profile>& ioProfiles)
{
    std::error_code error;
    // A folder that does not exist adds nothing and is no error; the error_code overload reports
    // failures without throwing.
    if (inFolder.empty() || !fs::is_directory(inFolder, error))
        return;
    std::vector<VelocityProfiles::Profile> found;
    // A failed step ends the loop but keeps the profiles found so far.
    for (fs::directory_iterator it(inFolder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const fs::path& path = it->path();
        if (path.extension().string() != std::string(".") + VelocityProfiles::kExtension)
            continue;
        // stem() drops just the last extension, so dots inside a profile name survive.
        found.push_back({path.stem().string(), inIsUser, path.string()});
    }
    // Each folder is sorted before it is appended, so factory profiles stay ahead of user ones.
    // The order is by character code: "Zed" comes before "alpha".
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.mName < b.mName; });
    ioProfiles.insert(ioProfiles.end(), found.begin(), found.end());
}

// A coordinate of a point; a text that is not a finite number is refused (a NaN would pass the clamp).
float ParseValue(const xml_tools::Attribute& inAttribute, const std::string& inPath)
{
    const std::string text(inAttribute.value(), inAttribute.value_size());
    const std::string name(inAttribute.name(), inAttribute.name_size());
    float value = 0.0f;
    try
    {
        // stof throws for text without a number and for one beyond the float range, such as 1e50;
        // both are rethrown with the path and attribute name.
        value = std::stof(text);
    }
    catch (const std::exception&)
    {
        NTHROW("Velocity curve profile " + inPath + " - point attribute " + name + " is not a number: " +
               text);
    }
    if (!std::isfinite(value))
        NTHROW("Velocity curve profile " + inPath + " - point attribute " + name +
               " is not a finite number: " + text);
    // Finite values out of range are pulled in, not refused: 1.7 becomes 1 and -0.2 becomes 0.
    return std::clamp(value, 0.0f, 1.0f);
}

std::string FormatValue(float inValue)
{
    // The longest finite float takes 47 characters in this format. Six decimals are kept, so one
    // third is stored as 0.333333.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(inValue));
    return text;
}

} // namespace

VelocityProfiles::VelocityProfiles()
{
    Resources* resources = Resources::GetInstance();
    const std::string resourcesFolder = resources->GetResourcesFolder();
    // Without a base folder the member stays empty, instead of becoming a path relative to the
    // working directory.
    if (!resourcesFolder.empty())
        mFactoryFolder = (fs::path(resourcesFolder) / kProfileRoot / "Factory").string();
    const std::string user = resources->GetUserFolder();
    if (!user.empty())
        mUserFolder = (fs::path(user) / kProfileRoot / "User").string();
}

// Takes the folders as given, without adding kProfileRoot.
VelocityProfiles::VelocityProfiles(std::string inFactoryFolder, std::string inUserFolder)
    : mFactoryFolder(std::move(inFactoryFolder)), mUserFolder(std::move(inUserFolder))
{
}

std::vector<VelocityProfiles::Profile> VelocityProfiles::Scan() const
{
    std::vector<Profile> profiles;
    ScanFolder(mFactoryFolder, false, profiles);
    ScanFolder(mUserFolder, true, profiles);
    return profiles;
}

VelocityProfiles::Points VelocityProfiles::ReadPoints(const std::string& inPath)
{
    auto document = std::make_unique<xml_tools::Document>();
    std::string buffer;
    xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(inPath, document.get(), buffer);
    if (root == nullptr)
        NTHROW("Error on opening XML file : " + inPath);
    Points points;
    for (xml_tools::Node* point = root->first_node(kPointElement); point != nullptr;
         point = point->next_sibling(kPointElement))
    {
        const auto* x = point->first_attribute("x");
        const auto* y = point->first_attribute("y");
        // One incomplete point discards the whole curve and yields an empty list, not an
        // exception, so callers must handle both outcomes.
        if (x == nullptr || y == nullptr)
            return {};
        points.emplace_back(ParseValue(*x, inPath), ParseValue(*y, inPath));
    }
    if (points.size() < 2)
        NTHROW("Velocity curve profile - Fewer than two points");
    return points;
}

bool VelocityProfiles::IsValidName(const std::string& inName)
{
    if (inName.empty() || inName == "." || inName == "..")
        return false;
    // The name has to stay a single path component, so separators are refused. The explicit length
    // 3 makes the null character part of the set; the literal alone would end before it.
    return inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string VelocityProfiles::UserProfilePath(const std::string& inName) const
{
    if (!IsValidName(inName) || mUserFolder.empty())
        return {};
    return (fs::path(mUserFolder) / (inName + "." + kExtension)).string();
}

bool VelocityProfiles::UserProfileExists(const std::string& inName) const
{
    const std::string path = UserProfilePath(inName);
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

bool VelocityProfiles::Save(const std::string& inName, const Points& inPoints, std::string& outError) const
{
    const std::string path = UserProfilePath(inName);
    if (path.empty())
    {
        // The path is empty for either reason, so the folder is tested again to pick the message.
        outError = mUserFolder.empty() ? "No user folder" : "Invalid profile name \"" + inName + "\"";
        return false;
    }
    std::error_code error;
    fs::create_directories(mUserFolder, error);
    if (error)
    {
        outError = "Cannot create " + mUserFolder + ": " + error.message();
        return false;
    }
    auto document = std::make_unique<xml_tools::Document>();
    xml_tools::Node* root = xml_tools::CreateDocument(document.get());
    // Values are written unclamped; the limit to 0..1 is applied on reading.
    for (const auto& [x, y] : inPoints)
        xml_tools::CreateNodeWithAttributes(document.get(), kPointElement, root, "x", FormatValue(x), "y",
                                            FormatValue(y));
    // SaveFile may return false or throw a standard exception; both end as false with outError
    // set.
    try
    {
        if (xml_tools::SaveFile(path, document.get()))
            return true;
        outError = "Failed to save velocity profile " + path;
    }
    catch (const std::exception& e)
    {
        outError = "Failed to save velocity profile " + path + " : " + e.what();
    }
    return false;
}

bool VelocityProfiles::DeleteUserProfile(const std::string& inName) const
{
    const std::string path = UserProfilePath(inName);
    std::error_code error;
    // fs::remove would also delete an empty directory of that name, so anything but a regular file
    // is refused.
    if (path.empty() || !fs::is_regular_file(path, error))
        return false;
    // A file that vanished in the meantime makes remove return false without an error, so true
    // means this call deleted it.
    return fs::remove(path, error) && !error;
}

} // namespace Norvane::JuceNorvaneLib
