#include "game/chara/character.h"

KX_DTI_DEFINE_ABSTRACT(uCharacter, uVyrModel, 0, KxDTI::FLAG_ABSTRACT)
