#include "engine/gui/gui_font.h"

#include "engine/gui/gui_file_magic.h"

KX_DTI_DEFINE(rGUIFont, cResource, 0, 0)

bool rGUIFont::load(KxStream* stream)
{
    return nGUI::startsWithMagic(stream, kMagic);
}
