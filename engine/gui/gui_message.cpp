#include "engine/gui/gui_message.h"

#include "engine/gui/gui_file_magic.h"

KX_DTI_DEFINE(rGUIMessage, cResource, 0, 0)

bool rGUIMessage::load(KxStream* stream)
{
    return nGUI::startsWithMagic(stream, kMagic);
}
