#include "engine/gui/gui_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(rGUIFont, cResource, 0, 0)

namespace {

constexpr uint32_t kAlign = 16;
constexpr uint32_t kPageNameSize = 128;
constexpr uint32_t kDynamicSizes[][2] = {{256, 256},   {512, 256},   {512, 512},  {1024, 512},
                                         {1024, 1024}, {2048, 1024}, {2048, 2048}};

KxAllocator* guiAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI);
}

void* allocateBlock(uint64_t size)
{
    return guiAllocator()->allocate(static_cast<uint32_t>(size ? size : 1), kAlign);
}

uint32_t roundUp(uint32_t value, uint32_t k)
{
    return (value + k - 1) / k * k;
}

uint32_t floatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

} // namespace

rGUIFont::rGUIFont() = default;

rGUIFont::~rGUIFont()
{
    clear();
}

void rGUIFont::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    using P = KxProperty;
    using F = rGUIFont;
    list->addProperty(P::accessor<P::TYPE_BOOL, &F::getDynamicValue, &F::setDynamicValue>(this, "isDynamic"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &F::getEvenValue, &F::setEvenValue>(this, "LayoutEvenIntervals"));
    list->addProperty(P::accessor<P::TYPE_U32, &F::getSuffixValue, &F::setSuffixValue>(this, "Suffix"));
    list->addProperty(P::accessor<P::TYPE_U32, &F::getFontTypeValue, &F::setFontTypeValue>(this, "FontType"));
    list->addProperty(P::accessor<P::TYPE_U32, &F::getFontSizeValue, &F::setFontSizeValue>(this, "FontSize"));
    list->addProperty(P::initU32(this, "TextureNum", &mTextureNum));
    list->addProperty(P::initF32(this, "MaxAscent", &mMaxAscent));
    list->addProperty(P::initF32(this, "MaxDescent", &mMaxDescent));
    list->addProperty(P::accessor<P::TYPE_U32, &F::getDynamicTextureNumValue, &F::setDynamicTextureNumValue>(
        this, "DynamicTextureNum"));
    list->addProperty(P::accessor<P::TYPE_U32, &F::getDynamicTextureSizeValue, &F::setDynamicTextureSizeValue>(
        this, "DynamicTextureSize"));
}

void rGUIFont::clear()
{
    if (sGUI* gui = sGUI::mpInstance)
        gui->dequeueFontLoader(this);
    if (mpLoaderTexture)
        mpLoaderTexture->release();
    mpLoaderTexture = nullptr;
    if (mpPages)
        for (uint32_t i = 0; i < mTextureNum; ++i)
            if (mpPages[i])
                mpPages[i]->release();
    if (mpDynamicTextures)
        for (uint32_t i = 0, n = getDynamicTextureNum(); i < n; ++i)
            if (mpDynamicTextures[i])
                mpDynamicTextures[i]->release();
    KxAllocator* allocator = guiAllocator();
    for (void* block :
         {static_cast<void*>(mpDynamicEntries), static_cast<void*>(mpDynamicTextures),
          static_cast<void*>(mpPendingHeads), static_cast<void*>(mpRowTable), static_cast<void*>(mpBaselines),
          static_cast<void*>(mpGlyphs), static_cast<void*>(mpTextureName), static_cast<void*>(mpPages)})
        allocator->free(block);
    mpDynamicEntries = nullptr;
    mpDynamicTextures = nullptr;
    mpPendingHeads = nullptr;
    mpRowTable = nullptr;
    mpBaselines = nullptr;
    mpGlyphs = nullptr;
    mpTextureName = nullptr;
    mpPages = nullptr;
    mTextureNum = 0;
    mGlyphNum = 0;
    mBaselineNum = 0;
    mLoaderState = LOADER_IDLE;
    mLoaderPage = 0;
    mFlags &= ~FLAG_COPY_PENDING;
    setDynamicTextureNumValue(1);
}

bool rGUIFont::load(KxStream* stream)
{
    clear();
    if (!stream)
        return false;
    if (readFile(stream) && (isDynamic() ? buildDynamic() : loadPages())) {
        if (isDynamic())
            requestGlyphs();
        return true;
    }
    clear();
    return false;
}

bool rGUIFont::readFile(KxStream* stream)
{
    const uint64_t size = stream->getSize();
    KxStreamReader reader(stream, 4096);
    if (reader.readU32() != kMagic)
        return false;
    mVersion = reader.readU32();
    if (mVersion != kVersion)
        return false;
    mFlags = reader.readU32() & ~FLAG_COPY_PENDING;
    setSuffixValue(reader.readU32() & 0xFF);
    setFontTypeValue(reader.readU32());
    setFontSizeValue(reader.readU32());
    const uint32_t pageNum = reader.readU32();
    const uint32_t glyphNum = reader.readU32();
    const uint32_t baselineNum = reader.readU32();
    mMaxAscent = reader.readF32();
    mMaxDescent = reader.readF32();
    uint64_t at = reader.tell();
    // Every block must lie in the file before anything is allocated for it.
    if (reader.hasReadPastEnd() || at > size || pageNum > kMaxPages ||
        uint64_t(baselineNum) * 4 + 4 + uint64_t(glyphNum) * 16 > size - at)
        return false;
    mpBaselines = static_cast<float*>(allocateBlock(uint64_t(baselineNum) * 4));
    if (!mpBaselines)
        return false;
    mBaselineNum = baselineNum;
    for (uint32_t i = 0; i < baselineNum; ++i)
        mpBaselines[i] = reader.readF32();
    const uint32_t nameLength = reader.readU32();
    at = reader.tell();
    if (reader.hasReadPastEnd() || uint64_t(nameLength) + 1 + uint64_t(glyphNum) * 16 > size - at)
        return false;
    mpTextureName = static_cast<char*>(allocateBlock(uint64_t(nameLength) + 1));
    if (!mpTextureName || reader.read(mpTextureName, nameLength + 1) != nameLength + 1 ||
        std::memchr(mpTextureName, 0, nameLength + 1) != mpTextureName + nameLength)
        return false;
    mpGlyphs = static_cast<Glyph*>(allocateBlock(uint64_t(glyphNum) * sizeof(Glyph)));
    if (!mpGlyphs)
        return false;
    mGlyphNum = glyphNum;
    mTextureNum = pageNum;
    for (uint32_t i = 0; i < glyphNum; ++i) {
        Glyph& g = mpGlyphs[i];
        g.mCode = reader.readU32();
        g.mPlace = reader.readU32();
        g.mShape = reader.readU32();
        g.mMetric = reader.readU32();
    }
    if (isDynamic()) {
        setDynamicTextureNumValue(reader.readU32());
        setDynamicTextureSizeValue(reader.readU32());
        mTextureFormat = reader.readU32();
        mTextureOption = reader.readU32();
        at = reader.tell();
        if (reader.hasReadPastEnd() || uint64_t(glyphNum) * 12 > size - at)
            return false;
        mpDynamicEntries = static_cast<DynamicEntry*>(allocateBlock(uint64_t(glyphNum) * sizeof(DynamicEntry)));
        if (!mpDynamicEntries)
            return false;
        for (uint32_t i = 0; i < glyphNum; ++i) {
            DynamicEntry& e = mpDynamicEntries[i];
            e.mSource = reader.readU32();
            e.mGlyph = reader.readU16();
            e.mKept = reader.readU16();
            e.mLink = reader.readU16();
            e.mNextPending = reader.readU16();
        }
    }
    if (reader.hasReadPastEnd())
        return false;
    // Every glyph's page (a dynamic font: its dynamic texture and its source
    // page) must be in its table.
    const uint32_t places = isDynamic() ? getDynamicTextureNum() : mTextureNum;
    for (uint32_t i = 0; i < glyphNum; ++i)
        if (mpGlyphs[i].getPage() >= places || (isDynamic() && (mpDynamicEntries[i].mSource & 0xFF) >= mTextureNum))
            return false;
    return true;
}

const char* rGUIFont::getSuffixText(uint32_t suffix)
{
    static const char* const kSuffixes[] = {"", "_ID", "_HQ", "_ID_HQ", "_IDL", "_IDL_HQ", "_AM_NOMIP", ""};
    return kSuffixes[suffix < 8 ? suffix : 0];
}

void rGUIFont::makePageName(char* out, uint32_t size, uint32_t page) const
{
    std::snprintf(out, size, "%s_%02u%s", getTextureName(), page, getSuffixText(getSuffix()));
}

bool rGUIFont::loadPages()
{
    mpPages = static_cast<rTexture**>(allocateBlock(uint64_t(mTextureNum) * sizeof(rTexture*)));
    if (!mpPages)
        return false;
    std::fill_n(mpPages, mTextureNum, nullptr);
    sResource* system = sResource::mpInstance;
    for (uint32_t i = 0; i < mTextureNum; ++i) {
        char name[kPageNameSize];
        makePageName(name, sizeof(name), i);
        cResource* page = system ? system->getResource(&rTexture::DTI(), name, sResource::FLAG_LOAD_NOW) : nullptr;
        mpPages[i] = static_cast<rTexture*>(page);
        if (!page || !page->isLoaded() || page->isDead())
            return false;
    }
    return true;
}

uint32_t rGUIFont::getBlockSize() const
{
    return mTextureFormat == 24 || mTextureFormat == 43 ? 4 : 1;
}

bool rGUIFont::buildDynamic()
{
    const uint32_t sizeIndex = getDynamicTextureSize();
    if (sizeIndex >= std::size(kDynamicSizes))
        return false;
    const uint32_t width = kDynamicSizes[sizeIndex][0];
    const uint32_t height = kDynamicSizes[sizeIndex][1];
    const uint32_t k = getBlockSize();
    uint32_t cellWidth = 0;
    // Metrics past what a cell holds (or not numbers) come from a bad file.
    const float startHeight = mMaxAscent + mMaxDescent + 0.5f;
    if (startHeight >= 4096.0f)
        return false;
    uint32_t cellHeight = startHeight >= 1.0f ? static_cast<uint32_t>(startHeight) : 0;
    for (uint32_t i = 0; i < mGlyphNum; ++i) {
        cellWidth = std::max(cellWidth, roundUp(mpGlyphs[i].getWidth(), k));
        cellHeight = std::max(cellHeight, roundUp(mpGlyphs[i].getHeight(), k));
        // Nothing is in the dynamic textures yet, whatever the file says.
        mpGlyphs[i].mMetric &= ~(GLYPH_RESIDENT | GLYPH_COPY_REQUESTED);
        mpDynamicEntries[i].mGlyph = static_cast<uint16_t>(i);
        mpDynamicEntries[i].mLink = kNoEntry;
        mpDynamicEntries[i].mNextPending = kNoEntry;
    }
    if (cellHeight == 0 || cellWidth > 0xFFF || cellHeight > 0xFFF)
        return false;
    mCell = (mCell & 0xFF000000u) | cellWidth | (cellHeight << 12);
    const uint32_t rows = height / cellHeight;
    mRows = rows | (kNoEntry << 12);
    const uint32_t textureNum = getDynamicTextureNum();
    mpRowTable = static_cast<uint32_t*>(allocateBlock(uint64_t(textureNum) * rows * 4));
    mpPendingHeads = static_cast<uint16_t*>(allocateBlock(uint64_t(mTextureNum) * 2));
    mpDynamicTextures = static_cast<nDraw::Texture**>(allocateBlock(uint64_t(textureNum) * sizeof(void*)));
    if (!mpRowTable || !mpPendingHeads || !mpDynamicTextures)
        return false;
    std::fill_n(mpRowTable, uint64_t(textureNum) * rows, 0u);
    std::fill_n(mpPendingHeads, mTextureNum, static_cast<uint16_t>(kNoEntry));
    std::fill_n(mpDynamicTextures, textureNum, nullptr);
    for (uint32_t i = 0; i < textureNum; ++i) {
        mpDynamicTextures[i] = new nDraw::Texture(width, height, 1, 1, mTextureFormat, nDraw::USAGE_DYNAMIC,
                                                  mTextureOption, nullptr, 0, nullptr, 0);
        if (!mpDynamicTextures[i])
            return false;
    }
    return true;
}

void rGUIFont::requestGlyphs()
{
    const uint32_t k = getBlockSize();
    bool any = false;
    // Entries go on their lists back to front so that each list runs in
    // glyph order.
    for (uint32_t i = mGlyphNum; i-- > 0;) {
        Glyph& g = mpGlyphs[i];
        const nDraw::Texture* texture = mpDynamicTextures[g.getPage()];
        if (g.isBlank() || g.getX() + roundUp(g.getWidth(), k) > texture->getWidth() ||
            g.getY() + roundUp(g.getHeight(), k) > texture->getHeight())
            continue;
        g.mMetric |= GLYPH_COPY_REQUESTED;
        DynamicEntry& e = mpDynamicEntries[i];
        const uint32_t page = e.mSource & 0xFF;
        e.mNextPending = mpPendingHeads[page];
        mpPendingHeads[page] = static_cast<uint16_t>(i);
        any = true;
    }
    if (!any)
        return;
    mFlags |= FLAG_COPY_PENDING;
    mLoaderState = LOADER_FIND_PAGE;
    mLoaderPage = 0;
    if (sGUI* gui = sGUI::mpInstance)
        gui->queueFontLoader(this);
}

bool rGUIFont::stepLoader()
{
    switch (mLoaderState) {
        case LOADER_FIND_PAGE:
            while (mLoaderPage < mTextureNum && mpPendingHeads[mLoaderPage] == kNoEntry)
                ++mLoaderPage;
            if (mLoaderPage >= mTextureNum) {
                finishLoader();
                break;
            }
            mLoaderState = LOADER_REQUEST_PAGE;
            break;
        case LOADER_REQUEST_PAGE: {
            char name[kPageNameSize];
            makePageName(name, sizeof(name), mLoaderPage);
            sResource* system = sResource::mpInstance;
            mpLoaderTexture =
                system
                    ? static_cast<rTexture*>(system->getResource(&rTexture::DTI(), name, sResource::FLAG_LOAD_QUEUED))
                    : nullptr;
            if (!mpLoaderTexture) {
                finishLoader();
                break;
            }
            mLoaderState = LOADER_WAIT_PAGE;
            break;
        }
        case LOADER_WAIT_PAGE:
            // A page that failed to load can never be copied from.
            if (mpLoaderTexture->isDead())
                finishLoader();
            else if (mpLoaderTexture->isLoaded())
                mLoaderState = LOADER_COPY;
            break;
        case LOADER_COPY:
            copyPending();
            if (mpPendingHeads[mLoaderPage] == kNoEntry) {
                mpLoaderTexture->release();
                mpLoaderTexture = nullptr;
                ++mLoaderPage;
                mLoaderState = LOADER_FIND_PAGE;
            }
            break;
        default:
            break;
    }
    return (mFlags & FLAG_COPY_PENDING) == 0;
}

void rGUIFont::copyPending()
{
    nDraw::Texture* source = mpLoaderTexture->getTexture();
    const uint32_t k = getBlockSize();
    const uint32_t budget = std::max(mCopyBudget, 1u);
    nDraw::Texture::LockResult from = source ? source->lock(0, 0) : nDraw::Texture::LockResult{};
    nDraw::Texture* locked = nullptr;
    nDraw::Texture::LockResult to;
    const uint32_t texelBytes = source ? nDraw::Texture::getFormatBits(source->getFormat()) * k * k / 8 : 0;
    for (uint32_t n = 0; n < budget && mpPendingHeads[mLoaderPage] != kNoEntry; ++n) {
        const uint32_t index = mpPendingHeads[mLoaderPage];
        DynamicEntry& e = mpDynamicEntries[index];
        Glyph& g = mpGlyphs[index];
        mpPendingHeads[mLoaderPage] = e.mNextPending;
        e.mNextPending = kNoEntry;
        g.mMetric &= ~GLYPH_COPY_REQUESTED;
        nDraw::Texture* target = mpDynamicTextures[g.getPage()];
        if (target != locked) {
            if (locked)
                locked->unlock(0);
            locked = target;
            to = target->lock(0, 0);
        }
        if (!from.bits || !to.bits || source->getFormat() != target->getFormat())
            continue;
        // Rectangles are clipped against both textures; rows and columns
        // count blocks in block formats.
        const uint32_t sx = ((e.mSource >> 8) & 0xFFF) / k, sy = (e.mSource >> 20) / k;
        const uint32_t dx = g.getX() / k, dy = g.getY() / k;
        const uint32_t sourceColumns = source->getWidth() / k, sourceRows = source->getHeight() / k;
        const uint32_t targetColumns = target->getWidth() / k, targetRows = target->getHeight() / k;
        uint32_t columns = roundUp(g.getWidth(), k) / k, rows = roundUp(g.getHeight(), k) / k;
        columns = std::min(
            {columns, sx < sourceColumns ? sourceColumns - sx : 0u, dx < targetColumns ? targetColumns - dx : 0u});
        rows = std::min({rows, sy < sourceRows ? sourceRows - sy : 0u, dy < targetRows ? targetRows - dy : 0u});
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(to.bits + size_t(dy + r) * to.pitch + size_t(dx) * texelBytes,
                        from.bits + size_t(sy + r) * from.pitch + size_t(sx) * texelBytes,
                        size_t(columns) * texelBytes);
        g.mMetric |= GLYPH_RESIDENT;
    }
    if (locked)
        locked->unlock(0);
    if (source)
        source->unlock(0);
}

void rGUIFont::finishLoader()
{
    if (mpLoaderTexture)
        mpLoaderTexture->release();
    mpLoaderTexture = nullptr;
    mFlags &= ~FLAG_COPY_PENDING;
    mRows = (mRows & 0xFFF) | (kNoEntry << 12);
    mLoaderState = LOADER_IDLE;
}

bool rGUIFont::save(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(mVersion);
    writer.writeU32(mFlags & ~FLAG_COPY_PENDING);
    writer.writeU32(getSuffix());
    writer.writeU32(getFontType());
    writer.writeU32(getFontSize());
    writer.writeU32(mTextureNum);
    writer.writeU32(mGlyphNum);
    writer.writeU32(mBaselineNum);
    writer.writeU32(floatBits(mMaxAscent));
    writer.writeU32(floatBits(mMaxDescent));
    for (uint32_t i = 0; i < mBaselineNum; ++i)
        writer.writeU32(floatBits(mpBaselines[i]));
    const char* name = getTextureName();
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    writer.writeU32(length);
    writer.write(name, length + 1);
    for (uint32_t i = 0; i < mGlyphNum; ++i) {
        const Glyph& g = mpGlyphs[i];
        writer.writeU32(g.mCode);
        writer.writeU32(g.mPlace);
        writer.writeU32(g.mShape);
        writer.writeU32(g.mMetric);
    }
    if (isDynamic()) {
        writer.writeU32(getDynamicTextureNum());
        writer.writeU32(getDynamicTextureSize());
        writer.writeU32(mTextureFormat);
        writer.writeU32(mTextureOption);
        for (uint32_t i = 0; mpDynamicEntries && i < mGlyphNum; ++i) {
            const DynamicEntry& e = mpDynamicEntries[i];
            writer.writeU32(e.mSource);
            writer.writeU16(e.mGlyph);
            writer.writeU16(e.mKept);
            writer.writeU16(e.mLink);
            writer.writeU16(e.mNextPending);
        }
    }
    writer.flush();
    return !writer.hasError();
}

nDraw::Texture* rGUIFont::getTexture(uint32_t page) const
{
    if (isDynamic())
        return mpDynamicTextures && page < getDynamicTextureNum() ? mpDynamicTextures[page] : nullptr;
    return mpPages && page < mTextureNum && mpPages[page] ? mpPages[page]->getTexture() : nullptr;
}

const rGUIFont::Glyph* rGUIFont::findGlyph(uint32_t code) const
{
    if (mGlyphNum == 0 || code < mpGlyphs[0].mCode || code > mpGlyphs[mGlyphNum - 1].mCode)
        return nullptr;
    uint32_t low = 0, high = mGlyphNum;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (mpGlyphs[mid].mCode < code)
            low = mid + 1;
        else
            high = mid;
    }
    return low < mGlyphNum && mpGlyphs[low].mCode == code ? &mpGlyphs[low] : nullptr;
}

bool rGUIFont::canDraw(uint32_t code) const
{
    const Glyph* glyph = findGlyph(code);
    return glyph && (!isDynamic() || glyph->isResident());
}
