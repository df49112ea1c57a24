#pragma once

#include <cstdlib>
#include <string>

// Sets (or, with a null value, removes) an environment variable for a scope
// and puts the caller's value back, or removes it again, when the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        const char* old = std::getenv(name);
        mbHad = old != nullptr;
        if (old)
            mOld = old;
        set(value);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv()
    {
        if (mbHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // A new value (null removes the variable) for the rest of the scope.
    void set(const char* value)
    {
        if (value)
            setenv(mName, value, 1);
        else
            unsetenv(mName);
    }
    void set(const std::string& value) { set(value.c_str()); }

private:
    const char* mName;
    std::string mOld;
    bool mbHad = false;
};
