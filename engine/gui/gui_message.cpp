#include "engine/gui/gui_message.h"

#include "engine/core/serial/stream_reader.h"

KX_DTI_DEFINE(rGUIMessage, cResource, 0, 0)

bool rGUIMessage::load(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamReader reader(stream, 4096);
    return reader.readU32() == kMagic && !reader.hasReadPastEnd();
}
