#include "engine/render/file_view.h"

#include <algorithm>

#include "engine/core/io/stream.h"

namespace nDraw {

bool FileView::text(uint64_t at, std::span<const uint8_t>* out) const
{
    if (at >= mBytes.size())
        return false;
    const auto begin = mBytes.begin() + at;
    const auto end = std::find(begin, mBytes.end(), uint8_t(0));
    if (end == mBytes.end())
        return false;
    *out = std::span<const uint8_t>(begin, end);
    return true;
}

bool FileView::readAll(KxStream* stream, uint32_t maxBytes, std::vector<uint8_t>* out)
{
    out->clear();
    if (!stream)
        return false;
    const uint32_t base = stream->tell();
    const uint32_t size = stream->getSize() > base ? stream->getSize() - base : 0;
    if (size > maxBytes)
        return false;
    out->resize(size);
    return size == 0 || stream->read(out->data(), size) == size;
}

} // namespace nDraw
