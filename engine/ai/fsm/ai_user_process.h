#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/ai/system/ai_object.h"
#include "engine/core/base/string.h"
#include "engine/core/property/property.h"

class cAIUserProcessContainer;

// The parameter object a script carries for a node process; parameter
// classes derive from it and register their own fields, which is how the
// script's values reach the handler.
class cAICopiableParameter : public cAIResource {
    KX_DTI_DECLARE(cAICopiableParameter)

public:
    // Copies source (an object of the same class) through the registered
    // properties; classes with unregistered state override it.
    virtual void copyFrom(cAICopiableParameter& source) { copyProperties(source); }
};

// A handler: a function called on a target object with the parameter and
// the caller's context (the interpreter passes its core). Stored as a plain
// function so that a process without owner class can run with no target.
using cAIUserProcessFunction = int (*)(KxObject* target, cAICopiableParameter* parameter, KxObject* context);

namespace nAI {

// The handler form of a member function int (C::*)(P* parameter, X* context)
// of an owner class C: a thunk that calls it on the target, and does nothing
// (0) without one.
template <auto Fn, class Owner = kx_property_detail::OwnerOf<Fn>>
cAIUserProcessFunction memberHandler()
{
    return [](KxObject* target, cAICopiableParameter* parameter, KxObject* context) -> int {
        using Info = kx_property_detail::MemberFn<decltype(Fn)>;
        using C = typename Info::Class;
        using P = std::remove_pointer_t<typename Info::template Arg<0>>;
        using X = std::remove_pointer_t<typename Info::template Arg<1>>;
        if (!target)
            return 0;
        return (static_cast<C*>(target)->*Fn)(static_cast<P*>(parameter), static_cast<X*>(context));
    };
}

} // namespace nAI

// A named piece of game code that scripts call by name: a handler of an
// owner class with an optional parameter class. Owned by its container.
class cAIUserProcess : public cAIObject {
    KX_DTI_DECLARE(cAIUserProcess)

public:
    cAIUserProcess() = default;
    cAIUserProcess(const char* name, const KxDTI* ownerDTI, const KxDTI* parameterDTI);

    void registerProperties(KxPropertyList* list) override;
    // The base calls nothing.
    virtual int call(KxObject* target, cAICopiableParameter* parameter, KxObject* context);
    // 0: not callable; 1: call on the owner object; 2: call on the context
    // (the handler belongs to the context's own class).
    virtual int checkCall(KxObject* owner, cAICopiableParameter* parameter, KxObject* context, bool useContext);
    // checkCall, then call on the target it chose; 0 when refused.
    int run(KxObject* owner, cAICopiableParameter* parameter, KxObject* context, bool useContext);

    KxString mName;
    const KxDTI* mpOwnerDTI = nullptr;
    const KxDTI* mpParameterDTI = nullptr;
    cAIUserProcess* mpPrev = nullptr;
    cAIUserProcess* mpNext = nullptr;
};

// A process whose handler is a function.
class cAIUserProcessCallback : public cAIUserProcess {
    KX_DTI_DECLARE(cAIUserProcessCallback)

public:
    cAIUserProcessCallback() = default;
    cAIUserProcessCallback(const char* name, const KxDTI* ownerDTI, cAIUserProcessFunction function,
                           const KxDTI* parameterDTI);

    int call(KxObject* target, cAICopiableParameter* parameter, KxObject* context) override;

    cAIUserProcessFunction mpFunction = nullptr;
};

// A named list of processes; registered with (and then owned by) the
// user-process service. Owns its processes.
class cAIUserProcessContainer : public cAIObject {
    KX_DTI_DECLARE(cAIUserProcessContainer)

public:
    cAIUserProcessContainer() = default;
    ~cAIUserProcessContainer() override;
    cAIUserProcessContainer(const cAIUserProcessContainer&) = delete;
    cAIUserProcessContainer& operator=(const cAIUserProcessContainer&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Appends (and owns) process; null is ignored.
    void addProcess(cAIUserProcess* process);
    cAIUserProcess* getProcess(uint32_t index) const;
    uint32_t getProcessNum() const;
    // The first process named exactly name; null when none.
    cAIUserProcess* findProcess(const char* name) const;

    KxString mName;
    cAIUserProcess* mpFirstProcess = nullptr;
    cAIUserProcess* mpLastProcess = nullptr;
    cAIUserProcessContainer* mpPrev = nullptr;
    cAIUserProcessContainer* mpNext = nullptr;

private:
    KxObject* getProcessObject(uint32_t index) { return getProcess(index); }
    uint32_t getProcessCount() { return getProcessNum(); }
    void ignoreProcess(KxObject*, uint32_t) {}
    void ignoreResize(uint32_t) {}
};

// The container of every script process: "update", "state" and "exit" made
// from up to three handlers (a null handler makes no process).
class cAIFSMProcessContainer : public cAIUserProcessContainer {
    KX_DTI_DECLARE(cAIFSMProcessContainer)

public:
    cAIFSMProcessContainer() = default;
    cAIFSMProcessContainer(const char* name, const KxDTI* ownerDTI, cAIUserProcessFunction update,
                           cAIUserProcessFunction state, const KxDTI* parameterDTI);
    cAIFSMProcessContainer(const char* name, const KxDTI* ownerDTI, cAIUserProcessFunction update,
                           cAIUserProcessFunction state, cAIUserProcessFunction exit, const KxDTI* parameterDTI);

private:
    void build(const char* name, const KxDTI* ownerDTI, const cAIUserProcessFunction (&handlers)[3],
               const KxDTI* parameterDTI);
};

// A container named in script data, optionally restricted to a container
// class (the category).
class cAIUserProcessReference : public cAIResource {
    KX_DTI_DECLARE(cAIUserProcessReference)

public:
    void registerProperties(KxPropertyList* list) override;
    // Null when the service, the category class or the container is missing.
    cAIUserProcessContainer* findContainer() const;

    KxString mContainerName;
    KxString mCategoryName;
};
