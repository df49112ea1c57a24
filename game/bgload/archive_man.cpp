#include "game/bgload/archive_man.h"

KX_DTI_DEFINE(sArchiveMan, cSystem, 0, 0)

sArchiveMan* sArchiveMan::mpInstance = nullptr;

sArchiveMan::sArchiveMan()
{
    mpInstance = this;
}

sArchiveMan::~sArchiveMan()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
