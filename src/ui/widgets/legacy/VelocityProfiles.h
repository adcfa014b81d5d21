#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The velocity-curve profiles: small XML files ("<name>.vel") of curve points, a root "rootnode"
// holding "velocity-curve-point" elements with "x" and "y" (normalised, y up). Factory profiles are
// read from the instrument's resources ("resources/vel_profiles/Factory"); the user's own are
// written, read and deleted under the user folder ("resources/vel_profiles/User"). Message thread.
class VelocityProfiles
{
public:
    static constexpr const char* kExtension = "vel";

    struct Profile
    {
        std::string mName;
        bool mIsUser = false;
        std::string mPath;
    };
    using Points = std::vector<std::pair<float, float>>;

    // The folders of the current resources folder and user folder.
    VelocityProfiles();
    VelocityProfiles(std::string inFactoryFolder, std::string inUserFolder);

    const std::string& GetFactoryFolder() const { return mFactoryFolder; }
    const std::string& GetUserFolder() const { return mUserFolder; }

    // Factory profiles then user profiles, each sorted by name; a name may occur in both.
    std::vector<Profile> Scan() const;

    // The points of a profile file, clamped to 0..1; none when a point lacks "x" or "y". Throws
    // when the file cannot be read or parsed, has no "rootnode", a value is no number, or it holds
    // fewer than two points.
    static Points ReadPoints(const std::string& inPath);

    // A name that can be a profile file's name: not empty, no separator, no NUL, not "." or "..".
    static bool IsValidName(const std::string& inName);
    // The user profile's path, empty for an invalid name.
    std::string UserProfilePath(const std::string& inName) const;
    bool UserProfileExists(const std::string& inName) const;
    // Writes the points as a user profile (through a temporary file renamed over the old one).
    // False, with the reason in outError, for an invalid name or a failed write; the old file stays.
    bool Save(const std::string& inName, const Points& inPoints, std::string& outError) const;
    // Deletes exactly the user profile file of that name, never a file elsewhere.
    bool DeleteUserProfile(const std::string& inName) const;

private:
    std::string mFactoryFolder;
    std::string mUserFolder;
};

} // namespace Norvane::JuceNorvaneLib
