#pragma once
#include <tuple>

#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"

// How the main system and the system holders create each of their systems:
// the way their row says (the class's type record, or the class built with
// the row's arguments), unless a test installs a hook that hands out its
// own (recording) subclasses. A system that cannot be created is a fatal
// error naming its class: nothing of the game runs without it.
namespace nSystemFactory {

// One system to make: its class's record and how its row makes it.
class Request {
public:
    using Make = KxObject* (*)(const void* arguments);

    Request(const KxDTI& record, Make make, const void* arguments) : mRecord(record), mMake(make), mArguments(arguments)
    {}

    const KxDTI& record() const { return mRecord; }
    // The object as the row makes it without a hook.
    KxObject* makeDefault() const { return mMake(mArguments); }

private:
    const KxDTI& mRecord;
    Make mMake;
    const void* mArguments;
};

// Returns an object of the record's class or a class below it, or null.
using CreateHook = KxObject* (*)(const Request& request, void* context);

// Null restores the rows' own making. Start-up only.
void setCreateHook(CreateHook hook, void* context);

// The new object; the fatal error when there is none or it is of another
// class.
KxObject* create(const Request& request);

// T from its type record, or built with the row's arguments.
template <class T, class... Args>
T* create(const Args&... args)
{
    using Arguments = std::tuple<const Args&...>;
    const Arguments arguments(args...);
    const Request request(
        T::DTI(),
        [](const void* p) -> KxObject* {
            if constexpr (sizeof...(Args) == 0)
                return T::DTI().createInstance();
            else
                return std::apply([](const Args&... a) -> KxObject* { return new T(a...); },
                                  *static_cast<const Arguments*>(p));
        },
        &arguments);
    return static_cast<T*>(create(request));
}

} // namespace nSystemFactory
