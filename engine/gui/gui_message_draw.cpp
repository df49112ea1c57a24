#include "engine/gui/gui_message_draw.h"

#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_font_filter.h"
#include "engine/render/draw.h"

namespace nGUI {

namespace {

using Command = MessageDraw::Command;

// The texture a visible glyph draws from in a pass; null when it draws
// nothing there. Filter passes leave icons out unless the GUI system asks
// for them.
nDraw::Texture* glyphTexture(const Command* c, const rGUIFont* font, const cGUIFontFilter* filter)
{
    if (!(c->mFlags & Command::FLAG_VISIBLE) || !c->mpItem || !font)
        return nullptr;
    if (filter && c->mKind == Command::KIND_ICON) {
        const sGUI* gui = sGUI::mpInstance;
        if (!gui || !(gui->getSettings() & sGUI::SETTING_ICON_FONT_FILTER))
            return nullptr;
    }
    return font->getTexture(static_cast<const rGUIFont::Glyph*>(c->mpItem)->getPage());
}

// The first batch of kind from from whose item is item.
Command* findBatch(Command* from, uint8_t kind, const void* item)
{
    for (Command* batch = from; batch; batch = batch->mpNext)
        if (batch->mKind == kind && batch->mpItem == item)
            return batch;
    return nullptr;
}

// Vertices and indices of quads glyphs in a pass.
void passCounts(const cGUIFontFilter* filter, uint32_t quads, uint32_t* vertices, uint32_t* indices)
{
    if (filter) {
        filter->getCounts(quads, vertices, indices);
        return;
    }
    *vertices = 4 * quads;
    *indices = quads ? 6 * quads - 2 : 0;
}

} // namespace

uint32_t MessageDraw::iconColor(uint32_t type, uint32_t textColor, uint32_t previous)
{
    switch (type) {
        case 0:
            return 0xFFFFFFFF;
        case 1:
            return (textColor & 0xFF000000) | 0x00FFFFFF;
        case 2:
            return textColor;
        default:
            return previous;
    }
}

void MessageDraw::freePass(Pass& pass)
{
    sGUI* gui = sGUI::mpInstance;
    if (!gui)
        return;
    gui->freeCommands(&pass.mpBatches);
    gui->freeVertexRange(&pass.mVertices);
    gui->freeIndexRange(&pass.mIndices);
}

void MessageDraw::release()
{
    for (Pass& pass : mPass)
        freePass(pass);
}

void MessageDraw::invalidate()
{
    sGUI* gui = sGUI::mpInstance;
    if (!gui)
        return;
    for (Pass& pass : mPass) {
        gui->stampRange(&pass.mVertices);
        gui->stampRange(&pass.mIndices);
    }
}

void MessageDraw::draw(Draw& context, const Text& text, cGUIFontFilter* const (&filters)[2], bool cacheValid,
                       bool drawPlain, InlineOwner* owner)
{
    for (uint32_t i : {1u, 0u}) {
        const cGUIFontFilter* filter = filters[i];
        Pass& pass = mPass[1 + i];
        if (!filter || !filter->isUsable()) {
            freePass(pass);
            continue;
        }
        filter->beginPass(context);
        drawPass(context, pass, text, filter, cacheValid, owner);
        filter->endPass(context);
    }
    if (drawPlain)
        drawPass(context, mPass[0], text, nullptr, cacheValid, owner);
    else
        freePass(mPass[0]);
}

void MessageDraw::drawPass(Draw& context, Pass& pass, const Text& text, const cGUIFontFilter* filter, bool cacheValid,
                           InlineOwner* owner)
{
    sGUI* gui = sGUI::mpInstance;
    if (!gui)
        return;
    if (!cacheValid) {
        gui->freeCommands(&pass.mpBatches);
        build(pass, text, filter);
        if (!reserve(pass, filter)) {
            gui->freeVertexRange(&pass.mVertices);
            gui->freeIndexRange(&pass.mIndices);
        }
    }
    // Both marks go: a fill writes vertices and indices.
    const bool refillVertices = gui->takeRefill(&pass.mVertices);
    const bool refillIndices = gui->takeRefill(&pass.mIndices);
    if (!cacheValid || refillVertices || refillIndices)
        fill(pass, text, filter, owner);
    issue(context, pass, text, filter, owner);
}

void MessageDraw::build(Pass& pass, const Text& text, const cGUIFontFilter* filter) const
{
    sGUI* gui = sGUI::mpInstance;
    Command** tail = &pass.mpBatches;
    auto append = [&](uint8_t kind, const void* item) -> Command* {
        Command* batch = gui->allocCommand(kind);
        if (batch) {
            batch->mpItem = item;
            *tail = batch;
            tail = &batch->mpNext;
        }
        return batch;
    };
    const bool lines = filter && filter->wantsLineBatches();
    // Quads batches are shared within a line group: from the last line batch.
    Command* group = nullptr;
    const rGUIFont* font = nullptr;
    for (Command* c = text.pageStart; c; c = c->mpNext) {
        switch (c->mKind) {
            case Command::KIND_FONT:
                font = static_cast<const rGUIFont*>(c->mpItem);
                break;
            case Command::KIND_CHAR:
            case Command::KIND_ICON:
                if (nDraw::Texture* texture = glyphTexture(c, font, filter)) {
                    if (Command* batch = findBatch(group ? group : pass.mpBatches, BATCH_QUADS, texture))
                        ++batch->mWords[BATCH_QUAD_NUM];
                    else if ((batch = append(BATCH_QUADS, texture)))
                        batch->mWords[BATCH_QUAD_NUM] = 1;
                }
                break;
            case Command::KIND_PAGE:
                if (c != text.pageStart && text.types)
                    return;
                break;
            case Command::KIND_LINE:
                if (lines)
                    if (Command* batch = append(BATCH_LINE, c))
                        group = batch;
                break;
            case Command::KIND_BLOCK:
                if (c->mFlags & Command::FLAG_VISIBLE)
                    append(BATCH_INLINE, c);
                break;
            default:
                break;
        }
    }
}

bool MessageDraw::reserve(Pass& pass, const cGUIFontFilter* filter) const
{
    sGUI* gui = sGUI::mpInstance;
    uint64_t vertices = 0, indices = 0;
    for (Command* batch = pass.mpBatches; batch; batch = batch->mpNext) {
        if (batch->mKind != BATCH_QUADS)
            continue;
        uint32_t v = 0, i = 0;
        passCounts(filter, batch->mWords[BATCH_QUAD_NUM], &v, &i);
        batch->mWords[BATCH_FIRST_VERTEX] = uint32_t(vertices);
        batch->mWords[BATCH_FIRST_INDEX] = uint32_t(indices);
        vertices += v;
        indices += i;
    }
    if (vertices == 0 || indices == 0 || vertices > kMaxPassVertices ||
        indices * sizeof(uint16_t) >= sGUI::Range::SIZE_MASK)
        return false;
    if (!gui->allocVertexRange(&pass.mVertices, uint32_t(vertices * sizeof(Vertex))))
        return false;
    return gui->allocIndexRange(&pass.mIndices, uint32_t(indices * sizeof(uint16_t)));
}

void MessageDraw::fill(Pass& pass, const Text& text, const cGUIFontFilter* filter, InlineOwner* owner)
{
    sGUI* gui = sGUI::mpInstance;
    const bool ready = pass.mVertices.isInUse() && pass.mIndices.isInUse();
    auto* vertices = ready && gui->getVertexData()
                         ? reinterpret_cast<Vertex*>(gui->getVertexData() + pass.mVertices.mOffset)
                         : nullptr;
    auto* indices = ready && gui->getIndexData()
                        ? reinterpret_cast<uint16_t*>(gui->getIndexData() + pass.mIndices.mOffset)
                        : nullptr;
    for (Command* batch = pass.mpBatches; batch; batch = batch->mpNext) {
        batch->mWords[BATCH_FILLED] = 0;
        batch->mFlags &= uint8_t(~Command::FLAG_VISIBLE);
    }
    uint32_t glyphVertices = 0, unused = 0;
    passCounts(filter, 1, &glyphVertices, &unused);
    const bool lines = filter && filter->wantsLineBatches();

    uint32_t color = text.color;
    uint32_t icon = iconColor(text.iconColorType, color, 0xFFFFFFFF);
    const rGUIFont* font = nullptr;
    float sizeHeight = 0.0f;
    Command* group = nullptr;
    for (Command* c = text.pageStart; c && c != text.cursor; c = c->mpNext) {
        switch (c->mKind) {
            case Command::KIND_FONT:
                font = static_cast<const rGUIFont*>(c->mpItem);
                break;
            case Command::KIND_SIZE:
                sizeHeight = c->getFloat(2);
                break;
            case Command::KIND_COLOR:
            case Command::KIND_RGB:
                if (c->mFlags & Command::FLAG_CLOSE)
                    color = text.color;
                else if (c->mKind == Command::KIND_COLOR)
                    color = c->mWords[0];
                else
                    color = (color & 0xFF000000) | (c->mWords[0] & 0x00FFFFFF);
                icon = iconColor(text.iconColorType, color, icon);
                break;
            case Command::KIND_CHAR:
            case Command::KIND_ICON: {
                nDraw::Texture* texture = glyphTexture(c, font, filter);
                Command* batch = texture ? findBatch(group ? group : pass.mpBatches, BATCH_QUADS, texture) : nullptr;
                if (!batch || batch->mWords[BATCH_FILLED] >= batch->mWords[BATCH_QUAD_NUM])
                    break;
                if (vertices) {
                    const auto* glyph = static_cast<const rGUIFont::Glyph*>(c->mpItem);
                    cGUIFontFilter::Glyph g;
                    g.x = c->getFloat(cGUIMessageAnalyzer::WORD_X);
                    g.y = c->getFloat(cGUIMessageAnalyzer::WORD_Y);
                    g.width = c->getFloat(cGUIMessageAnalyzer::WORD_DRAWN);
                    g.height = c->getFloat(cGUIMessageAnalyzer::WORD_HEIGHT);
                    g.u0 = float(glyph->getX());
                    g.v0 = float(glyph->getY());
                    g.u1 = float(glyph->getX() + glyph->getWidth());
                    g.v1 = float(glyph->getY() + glyph->getHeight());
                    g.color = c->mKind == Command::KIND_ICON ? icon : color;
                    g.sizeScale =
                        sizeHeight > 0.0f && font->getFontSize() ? sizeHeight / float(font->getFontSize()) : 1.0f;
                    g.flipY = text.flipY;
                    Vertex* out =
                        vertices + batch->mWords[BATCH_FIRST_VERTEX] + batch->mWords[BATCH_FILLED] * glyphVertices;
                    if (filter)
                        filter->writeGlyph(out, g);
                    else
                        cGUIFontFilter::writeCopy(out, g, g.x, g.y, g.x + g.width, g.y + g.height, g.color, 0.0f);
                }
                ++batch->mWords[BATCH_FILLED];
                break;
            }
            case Command::KIND_PAGE:
                if (c != text.pageStart && text.types)
                    c = nullptr;
                break;
            case Command::KIND_LINE:
                if (lines)
                    if (Command* batch = findBatch(group ? group : pass.mpBatches, BATCH_LINE, c))
                        group = batch;
                break;
            case Command::KIND_BLOCK:
                if (Command* batch = findBatch(pass.mpBatches, BATCH_INLINE, c)) {
                    batch->mFlags |= Command::FLAG_VISIBLE;
                    if (owner)
                        owner->fillInline(c);
                }
                break;
            default:
                break;
        }
        if (!c)
            break;
    }
    // The strips of the revealed quads only: a strip's prefix is the strip
    // of fewer quads.
    for (Command* batch = pass.mpBatches; batch; batch = batch->mpNext) {
        if (batch->mKind != BATCH_QUADS)
            continue;
        const uint32_t quads = batch->mWords[BATCH_QUAD_NUM];
        uint32_t written = 0;
        if (indices) {
            uint16_t* out = indices + batch->mWords[BATCH_FIRST_INDEX];
            written = filter ? filter->writeIndices(out, batch->mWords[BATCH_FIRST_VERTEX], quads)
                             : writeQuadStrip(out, batch->mWords[BATCH_FIRST_VERTEX], quads);
        }
        uint32_t v = 0, shown = 0;
        passCounts(filter, batch->mWords[BATCH_FILLED], &v, &shown);
        batch->mWords[BATCH_INDEX_NUM] = shown < written ? shown : written;
    }
    ++mFillCount;
}

void MessageDraw::issue(Draw& context, Pass& pass, const Text& text, const cGUIFontFilter* filter,
                        InlineOwner* owner) const
{
    const sGUI* gui = sGUI::mpInstance;
    cDraw* list = context.getDrawList();
    const bool ready = pass.mVertices.isInUse() && pass.mIndices.isInUse();
    for (Command* batch = pass.mpBatches; batch; batch = batch->mpNext) {
        switch (batch->mKind) {
            case BATCH_INLINE:
                if ((batch->mFlags & Command::FLAG_VISIBLE) && owner)
                    owner->drawInline(context, static_cast<Command*>(const_cast<void*>(batch->mpItem)));
                break;
            case BATCH_QUADS:
                if (ready && batch->mWords[BATCH_INDEX_NUM] && list) {
                    context.bindTexture(static_cast<nDraw::Texture*>(const_cast<void*>(batch->mpItem)));
                    context.drawBuffers(cDraw::KIND_DRAW_INDEXED, gui->getVertexBuffer(), pass.mVertices.mOffset,
                                        gui->getIndexBuffer(), batch->mWords[BATCH_INDEX_NUM],
                                        pass.mIndices.mOffset / sizeof(uint16_t) + batch->mWords[BATCH_FIRST_INDEX]);
                }
                break;
            case BATCH_LINE:
                if (filter) {
                    const auto* line = static_cast<const Command*>(batch->mpItem);
                    const cGUIFontFilter::Line data{line->getFloat(cGUIMessageAnalyzer::WORD_Y),
                                                    line->getFloat(cGUIMessageAnalyzer::WORD_HEIGHT), text.flipY};
                    float constants[4];
                    if (filter->makeLineConstants(data, constants))
                        filter->drawLine(context, constants, text.flipY);
                }
                break;
            default:
                break;
        }
    }
}

} // namespace nGUI
