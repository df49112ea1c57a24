#include "game/chara/em/enemy.h"

KX_DTI_DEFINE_ABSTRACT(uEnemy, uCharacter, 0, KxDTI::FLAG_ABSTRACT)
