#pragma once
#include <cstdint>
#include <string>

#include "engine/core/object/object.h"
#include "engine/network/session/net_remote_call.h"

class sRemoteProcedure;

// A numbered receiver of remote calls on channel 0: the remote-procedure
// system hands it every call addressed to its number. The game's
// procedures derive from it and fill the handler hooks; a procedure marked
// mKill is deleted by the system's next purge, and its destructor takes it
// out of the system.
class cRemoteProcedure : public KxObject {
    KX_DTI_DECLARE(cRemoteProcedure)

public:
    // Told about every call in two passes (first true, then false).
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual bool onRemoteCall(const cRemoteCall& call, bool firstPass, int32_t member) = 0;
    };
    using CallbackFunction = bool (*)(void* object, const cRemoteCall& call, int32_t member);

    cRemoteProcedure() = default;
    ~cRemoteProcedure() override;

    // The callback set by setCallback; false when object or function is
    // missing.
    virtual bool callCallback(const cRemoteCall& call, int32_t member);
    // What a class does with a call it does not take itself; false here.
    virtual bool handle(const cRemoteCall& call, int32_t member);
    // Both passes through the handler object, or through handleCall when
    // there is none; whether either pass took the call.
    virtual bool receive(const cRemoteCall& call, int32_t member);
    virtual bool handleCall(const cRemoteCall& call, bool firstPass, int32_t member);
    virtual Handler* getHandler() = 0;

    void setCallback(void* object, CallbackFunction function)
    {
        mpCallbackObject = object;
        mpCallback = function;
    }
    // The call to the members of destination through session 0, reliable:
    // this procedure's number, then the call.
    bool send(const cRemoteCall& call, uint32_t destination) const;

    uint32_t mID = 0;
    std::string mGroup;
    bool mValid = true;
    bool mKill = false;

private:
    friend class sRemoteProcedure;

    void* mpCallbackObject = nullptr;
    CallbackFunction mpCallback = nullptr;
    // The system holding this procedure; null once it is gone.
    sRemoteProcedure* mpRegistry = nullptr;
};

// A procedure that waits for every member's answer: each member sends a
// MsgKXFN_Async, and the procedure is complete once the first n members
// (n the session's member count) have all answered.
class cRemoteProcedureAsync : public cRemoteProcedure {
    KX_DTI_DECLARE(cRemoteProcedureAsync)

public:
    // A member's answer; it carries no fields.
    class MsgKXFN_Async : public cRemoteCall {
        KX_DTI_DECLARE(MsgKXFN_Async)

    public:
        MsgKXFN_Async() { mAttribute = ATTR_RAW; }
    };

    bool handleCall(const cRemoteCall& call, bool firstPass, int32_t member) override;
    virtual void memberAnswered(int32_t member);

    bool isComplete() const { return mComplete; }
    uint32_t getAnswered() const { return mAnswered; }

    uint32_t mAnswered = 0;
    float mRate = 1.0f;
    uint32_t mWord = 0;
    bool mFlag = true;
    bool mComplete = false;
};
