#pragma once
#include <cstdint>

#include "engine/gui/gui_message_analyzer.h"
#include "engine/gui/gui_system.h"

class cGUIFontFilter;

namespace nGUI {

class Draw;

// How a message turns its laid-out commands into textured quads: one pass
// for the plain text and one for each of its two font filters. A pass
// keeps a list of batches (command nodes of the GUI system's pool) and the
// vertex and index ranges it rents from the GUI system's dynamic buffers.
// Batches are rebuilt when the owner's draw cache is not valid; vertices
// and indices are rewritten only when a range's buffer generation asks for
// it; otherwise a draw only issues the batches.
class MessageDraw {
public:
    using Command = cGUIMessageAnalyzer::Command;

    // Batch kinds: an inline object, the quads of one texture, the per-line
    // data of a font filter.
    static constexpr uint8_t BATCH_INLINE = 22;
    static constexpr uint8_t BATCH_QUADS = 23;
    static constexpr uint8_t BATCH_LINE = 24;
    // Words of a quads batch.
    enum BatchWord : uint32_t {
        BATCH_QUAD_NUM = 0,
        BATCH_FIRST_VERTEX = 1, // within the pass's vertex range
        BATCH_FIRST_INDEX = 2,  // within the pass's index range
        BATCH_FILLED = 3,       // quads revealed by the last fill
        BATCH_INDEX_NUM = 4,    // indices the revealed quads draw
    };
    // The plain pass, then the passes of FontFilter0 and FontFilter1.
    static constexpr uint32_t kPassNum = 3;
    // Indices are 16-bit and relative to the pass's vertex range.
    static constexpr uint32_t kMaxPassVertices = 65536;

    struct Pass {
        sGUI::Range mVertices;
        sGUI::Range mIndices;
        Command* mpBatches = nullptr;
    };

    // What a draw reads of the message.
    struct Text {
        Command* pageStart = nullptr;
        // The next command to reveal; null when everything is shown.
        Command* cursor = nullptr;
        // The owner types: only the page from pageStart is drawn.
        bool types = false;
        uint32_t color = 0xFFFFFFFF;
        // 0 white, 1 white with the text's alpha, 2 the text colour, 3 kept.
        uint32_t iconColorType = 2;
        // Instances in the 3D world: y points up.
        bool flipY = false;
    };

    // Inline objects are filled and drawn by the message that owns them.
    class InlineOwner {
    public:
        virtual ~InlineOwner() = default;
        virtual void fillInline(Command* command) = 0;
        virtual void drawInline(Draw& context, Command* command) = 0;
    };

    MessageDraw() = default;
    MessageDraw(const MessageDraw&) = delete;
    MessageDraw& operator=(const MessageDraw&) = delete;
    ~MessageDraw() { release(); }

    // Returns every batch and range to the GUI system.
    void release();
    // Marks every rented range for refilling at the next draw.
    void invalidate();
    // Filter passes (FontFilter1 before FontFilter0; null filters and
    // unusable ones skipped), then the plain pass unless drawPlain is false.
    // Batches are rebuilt unless cacheValid.
    void draw(Draw& context, const Text& text, cGUIFontFilter* const (&filters)[2], bool cacheValid, bool drawPlain,
              InlineOwner* owner);

    Pass& getPass(uint32_t index) { return mPass[index < kPassNum ? index : 0]; }
    // Vertex and index fills since construction, for every pass (a fill
    // writes both).
    uint32_t getFillCount() const { return mFillCount; }

    // The icon colour for a text colour.
    static uint32_t iconColor(uint32_t type, uint32_t textColor, uint32_t previous);

private:
    void drawPass(Draw& context, Pass& pass, const Text& text, const cGUIFontFilter* filter, bool cacheValid,
                  InlineOwner* owner);
    void build(Pass& pass, const Text& text, const cGUIFontFilter* filter) const;
    bool reserve(Pass& pass, const cGUIFontFilter* filter) const;
    void fill(Pass& pass, const Text& text, const cGUIFontFilter* filter, InlineOwner* owner);
    void issue(Draw& context, Pass& pass, const Text& text, const cGUIFontFilter* filter, InlineOwner* owner) const;
    static void freePass(Pass& pass);

    Pass mPass[kPassNum];
    uint32_t mFillCount = 0;
};

} // namespace nGUI
