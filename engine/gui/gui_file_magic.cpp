#include "engine/gui/gui_file_magic.h"

#include "engine/core/serial/stream_reader.h"

namespace nGUI {

bool startsWithMagic(KxStream* stream, uint32_t magic)
{
    if (!stream)
        return false;
    KxStreamReader reader(stream, 4096);
    return reader.readU32() == magic && !reader.hasReadPastEnd();
}

} // namespace nGUI
