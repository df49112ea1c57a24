#include "engine/core/object/object_game.h"

#define KX_OBJECT_GAME_DEFINE(NAME)                                                                                    \
    template <>                                                                                                        \
    KxDTI& KxObject_Game<KxMemoryAllocator::NAME>::DTI()                                                               \
    {                                                                                                                  \
        using Class = KxObject_Game<KxMemoryAllocator::NAME>;                                                          \
        static KxDTIFor<Class> record("KxObject_Game<KxMemoryAllocator::" #NAME ">", &KxObject::DTI(), sizeof(Class),  \
                                      0, 0, 0);                                                                        \
        return record;                                                                                                 \
    }                                                                                                                  \
    [[maybe_unused]] static const KxDTI& kxObjectGame##NAME = KxObject_Game<KxMemoryAllocator::NAME>::DTI();

KX_OBJECT_GAME_DEFINE(GLOBAL)
KX_OBJECT_GAME_DEFINE(COLLISION)
KX_OBJECT_GAME_DEFINE(TEMPORARY)
KX_OBJECT_GAME_DEFINE(UI)
KX_OBJECT_GAME_DEFINE(RESOURCE)
KX_OBJECT_GAME_DEFINE(SYSTEM)
KX_OBJECT_GAME_DEFINE(UNIT)
KX_OBJECT_GAME_DEFINE(AREA)
KX_OBJECT_GAME_DEFINE(SOUND)
KX_OBJECT_GAME_DEFINE(NETWORK)
KX_OBJECT_GAME_DEFINE(AI)
KX_OBJECT_GAME_DEFINE(EFFECT)
KX_OBJECT_GAME_DEFINE(GUI)
