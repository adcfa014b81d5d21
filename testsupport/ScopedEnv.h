/*
 * The constructor saves the variable's old state and the destructor restores it, so nested scopes
 * for one name must end in reverse order.
 */
#pragma once

#include <cstdlib>
#include <string>

// Sets (or unsets) an environment variable for the scope and restores it afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* inName, const std::string& inValue) : ScopedEnv(inName, inValue.c_str()) {}
    ScopedEnv(const char* inName, const char* inValue) : mName(inName)
    {
        if (const char* old = std::getenv(inName))
        {
            mHad = true;
            // Copied before the change below, which may invalidate getenv's pointer.
            mOld = old;
        }
        if (inValue)
            ::setenv(inName, inValue, 1);
        else
            ::unsetenv(inName);
    }
    ~ScopedEnv()
    {
        if (mHad)
            ::setenv(mName.c_str(), mOld.c_str(), 1);
        else
            ::unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::string mOld;
    // Tells unset from empty.
    bool mHad = false;
};
