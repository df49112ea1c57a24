#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_user_process.h"
#include "engine/ai/system/ai_service.h"
#include "engine/core/property/property_list.h"

// The registry of user-process containers that scripts name, and of the
// owner classes their processes belong to. The AI system creates it as
// "UserProcess"; game code registers containers at start-up. Owns the
// containers and the owner records.
class cAISvUserProcess : public cAIService {
    KX_DTI_DECLARE(cAISvUserProcess)

public:
    // One owner class of registered processes, with the singleton object
    // bound to it (if any) and that object's registered properties.
    class UserObjectInfo : public KxObject {
        KX_DTI_DECLARE(UserObjectInfo)

    public:
        const KxDTI* mpOwnerDTI = nullptr;
        KxObject* mpObject = nullptr;
        KxPropertyList mPropertyList;
        UserObjectInfo* mpPrev = nullptr;
        UserObjectInfo* mpNext = nullptr;
    };

    cAISvUserProcess() = default;
    ~cAISvUserProcess() override;

    void registerProperties(KxPropertyList* list) override;

    // Appends container (owned from then on); a container whose name is
    // already registered is deleted instead: the first registration wins.
    void registerContainer(cAIUserProcessContainer* container);
    cAIUserProcessContainer* findContainer(const char* name) const;
    // The first container of type (or a class derived from it) named name.
    cAIUserProcessContainer* findContainerOfClass(const char* name, const KxDTI* type) const;
    // The owner record of the class named ownerClassName.
    UserObjectInfo* findUserObjectInfo(const char* ownerClassName) const;
    // Appends a record for type unless one exists; null type is ignored.
    void addUserObjectInfo(const KxDTI* type);
    // Binds object to the owner record of its class and fills the record's
    // list with the object's registered properties; false when no process
    // is registered for that class.
    bool bindUserObject(KxObject* object);
    cAIUserProcessContainer* getContainer(uint32_t index) const;
    uint32_t getContainerNum() const;

    cAIUserProcessContainer* mpFirstContainer = nullptr;
    cAIUserProcessContainer* mpLastContainer = nullptr;
    UserObjectInfo* mpFirstUserObject = nullptr;
    UserObjectInfo* mpLastUserObject = nullptr;

private:
    KxObject* getContainerObject(uint32_t index) { return getContainer(index); }
    uint32_t getContainerCount() { return getContainerNum(); }
    void ignoreContainer(KxObject*, uint32_t) {}
    void ignoreResize(uint32_t) {}
};
