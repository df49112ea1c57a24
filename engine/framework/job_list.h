#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "engine/core/property/property.h"

// Moves the argument values of jobs and queued calls through machine words:
// integers, enumerations and pointers.
namespace nJobWord {

template <class T>
uintptr_t toWord(T value)
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>,
                  "job arguments are integers, enumerations or pointers");
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return static_cast<uintptr_t>(value);
}

template <class T>
T fromWord(uintptr_t word)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(word);
    else
        return static_cast<T>(word);
}

// The parameter of a plain one-argument function.
template <class F>
struct PlainFn;
template <class R, class T>
struct PlainFn<R (*)(T)> {
    using Arg = std::remove_cvref_t<T>;
};
template <class R, class T>
struct PlainFn<R (*)(T) noexcept> : PlainFn<R (*)(T)> {};

} // namespace nJobWord

// A list of independent member-function calls that several threads run at
// once: one thread appends every entry, then each participating thread
// calls runClaimed, which claims entries one by one until none is left.
// Every entry runs exactly once, in no defined order. The main system owns
// the list its runJobs runs (see sMain).
//
// Call forms, by how the entry was added (with the context word that the
// claiming thread passes to runClaimed):
//   add<&C::f>(object)              object->f()
//   addContext<&C::f>(object)       object->f(context)
//   add<&C::f>(object, a)           object->f(a)
//   add<&C::f>(object, a, b)        object->f(a, b)
//   addContext<&C::f>(object, a)    object->f(context, a)
class cJobList {
public:
    // Entries of any form; the most a list holds before it must run.
    static constexpr int32_t kCapacity = 8096;

    // The type-erased call of one entry.
    using Call = void (*)(void* object, uintptr_t context, uintptr_t argument1, uintptr_t argument2);

    cJobList() = default;
    cJobList(const cJobList&) = delete;
    cJobList& operator=(const cJobList&) = delete;

    // Append object->Fn(args...), at most two arguments. False, adding
    // nothing, when the list is full.
    template <auto Fn, class C, class... A>
    bool add(C* object, A... args);
    // Append object->Fn(context, args...), at most one argument.
    template <auto Fn, class C, class... A>
    bool addContext(C* object, A... args);

    int32_t getCount() const { return mCount; }
    bool isEmpty() const { return mCount == 0; }
    bool isFull() const { return mCount >= kCapacity; }

    // Starts a run: no entry claimed yet. Before the participants start.
    void beginRun() { mNextJob.store(0, std::memory_order_relaxed); }
    // Claims and runs entries until every one has been claimed; call on
    // each participating thread between beginRun and clear.
    void runClaimed(uintptr_t context);
    // Empties the list once every participant has finished.
    void clear() { mCount = 0; }

private:
    struct Entry {
        void* mpObject;
        Call mpCall;
        uintptr_t mArgument[2];
    };

    // Keyed by the class too (see kx_property_detail::OwnerOf).
    template <auto Fn, bool WithContext, class Owner>
    static void call(void* object, uintptr_t context, uintptr_t argument1, uintptr_t argument2);

    bool append(void* object, Call call, uintptr_t argument1, uintptr_t argument2);

    // Entries claimed so far (may run past the count); the only value the
    // participants write.
    std::atomic<int32_t> mNextJob{0};
    int32_t mCount = 0;
    Entry mEntries[kCapacity];
};

template <auto Fn, bool WithContext, class Owner>
void cJobList::call(void* object, uintptr_t context, uintptr_t argument1, uintptr_t argument2)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    using C = typename Info::Class;
    C* self = static_cast<C*>(object);
    const uintptr_t words[2] = {WithContext ? context : argument1, WithContext ? argument1 : argument2};
    if constexpr (Info::kArity == 0)
        (self->*Fn)();
    else if constexpr (Info::kArity == 1)
        (self->*Fn)(nJobWord::fromWord<typename Info::template Arg<0>>(words[0]));
    else
        (self->*Fn)(nJobWord::fromWord<typename Info::template Arg<0>>(words[0]),
                    nJobWord::fromWord<typename Info::template Arg<1>>(words[1]));
}

template <auto Fn, class C, class... A>
bool cJobList::add(C* object, A... args)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    static_assert(std::is_base_of_v<typename Info::Class, C>, "the function is not a member of the object's class");
    static_assert(sizeof...(A) <= 2 && Info::kArity == sizeof...(A), "the arguments do not match the function");
    const uintptr_t words[3] = {nJobWord::toWord(args)..., 0};
    return append(static_cast<typename Info::Class*>(object), &call<Fn, false, typename Info::Class>,
                  sizeof...(A) > 0 ? words[0] : 0, sizeof...(A) > 1 ? words[1] : 0);
}

template <auto Fn, class C, class... A>
bool cJobList::addContext(C* object, A... args)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    static_assert(std::is_base_of_v<typename Info::Class, C>, "the function is not a member of the object's class");
    static_assert(sizeof...(A) <= 1 && Info::kArity == sizeof...(A) + 1,
                  "the function takes the context word and the arguments");
    const uintptr_t words[2] = {nJobWord::toWord(args)..., 0};
    return append(static_cast<typename Info::Class*>(object), &call<Fn, true, typename Info::Class>, words[0], 0);
}
