#pragma once
#include "engine/core/memory/allocator.h"
#include "engine/core/object/object.h"

// Game base classes that only carry a memory category in their class name:
// the start-up category list maps each name to its category, so every class
// derived from one allocates from that category.
template <KxMemoryAllocator::Category C>
class KxObject_Game : public KxObject {
    KX_DTI_DECLARE(KxObject_Game)

public:
    ~KxObject_Game() override = default;
};

#define KX_OBJECT_GAME_RECORD(NAME)                                                                                    \
    template <>                                                                                                        \
    KxDTI& KxObject_Game<KxMemoryAllocator::NAME>::DTI();

KX_OBJECT_GAME_RECORD(GLOBAL)
KX_OBJECT_GAME_RECORD(COLLISION)
KX_OBJECT_GAME_RECORD(TEMPORARY)
KX_OBJECT_GAME_RECORD(UI)
KX_OBJECT_GAME_RECORD(RESOURCE)
KX_OBJECT_GAME_RECORD(SYSTEM)
KX_OBJECT_GAME_RECORD(UNIT)
KX_OBJECT_GAME_RECORD(AREA)
KX_OBJECT_GAME_RECORD(SOUND)
KX_OBJECT_GAME_RECORD(NETWORK)
KX_OBJECT_GAME_RECORD(AI)
KX_OBJECT_GAME_RECORD(EFFECT)
KX_OBJECT_GAME_RECORD(GUI)

#undef KX_OBJECT_GAME_RECORD
