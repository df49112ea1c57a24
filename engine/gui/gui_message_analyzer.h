#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

class rGUIFont;
class uGUI;

// Turns one UTF-8 message text with inline tags into a chain of commands
// taken from the GUI system's pool: characters, icons, tabs, breaks, style
// changes, ruby groups and typing controls. Short-lived: an owner builds
// one for each text and keeps only the chain analyze hands over.
class cGUIMessageAnalyzer : public KxObject {
    KX_DTI_DECLARE(cGUIMessageAnalyzer)

public:
    // One node of a laid-out message: kind, flags, the link to the next node
    // and seven kind-specific words; a font, character or icon command holds
    // its font or glyph in mpItem; a kind-22 command owns the memory block in
    // mpBlock.
    struct Command {
        enum Kind : uint8_t {
            KIND_FONT,
            KIND_SIZE,
            KIND_COLOR,
            KIND_SPEED,
            KIND_CHAR,
            KIND_ICON,
            KIND_TAB,
            KIND_WRAP,
            KIND_HOOK_GLYPH,
            KIND_TIME,
            KIND_STAY,
            KIND_PAGE,
            KIND_DISP,
            KIND_RUBY,
            KIND_RUBY_BASE,
            KIND_RUBY_TEXT,
            KIND_CENTER,
            KIND_LEFT,
            KIND_RIGHT,
            KIND_HOOK_EVENT,
            KIND_RGB,
            KIND_LINE,
            KIND_BLOCK,
        };
        // Closing (ruby), default (colours) or restoring (sizes).
        static constexpr uint8_t FLAG_CLOSE = 0x1;
        // The glyph has an image.
        static constexpr uint8_t FLAG_VISIBLE = 0x2;

        uint8_t mKind;
        uint8_t mFlags;
        Command* mpNext;
        uint32_t mWords[7];
        const void* mpItem;
        void* mpBlock;

        float getFloat(uint32_t word) const;
        void setFloat(uint32_t word, float value);
    };
    // Words the layout writes. Characters, icons, tabs and inline objects:
    // advance, height, x, y, drawn width, left offset and the baseline
    // offset. Lines: width, height, x, y, ruby height, ascent, descent.
    // Pages: width and height. Wrap points and ruby openings keep a size in
    // words 1 and 2.
    enum Word : uint32_t {
        WORD_ADVANCE = 0,
        WORD_HEIGHT = 1,
        WORD_X = 2,
        WORD_Y = 3,
        WORD_DRAWN = 4,
        WORD_LEFT = 5,
        WORD_OFFSET = 6,
        WORD_WIDTH = 0,
        WORD_RUBY = 4,
        WORD_ASCENT = 5,
        WORD_DESCENT = 6,
    };

    // What the analyzer reads from the instance or layout object whose text
    // it analyses.
    class Owner {
    public:
        virtual ~Owner() = default;
        // The font in the owner's font slot n; null when there is none.
        virtual rGUIFont* getSlotFont(int32_t slot) = 0;
        virtual int32_t getFontSlot() = 0;
        virtual void getFontSize(int32_t* width, int32_t* height) = 0;
        virtual float getTypingSpeed() = 0;
        virtual int16_t getLetterSpace() = 0;
        virtual void getSize(float* width, float* height) = 0;
        // The owner types its text out.
        virtual bool isTyping() = 0;
        virtual bool areTagsEnabled() = 0;
        // The unit playing the owner, for tag hooks.
        virtual uGUI* getUnit() = 0;
        // Alignments and wrap mode in the bits layout reads.
        virtual uint32_t getLayoutWord() { return 0; }
        virtual float getLineSpace() { return 0.0f; }
        virtual bool isAutoScale() { return false; }
        virtual bool isMonospace() { return false; }
        virtual bool isUseRuby() { return false; }
        // Layout objects (owner kind 1): where the object's anchor puts the
        // text box, added to every position the layout writes.
        struct Offset {
            float x = 0.0f;
            float y = 0.0f;
        };
        virtual Offset getAnchorOffset() { return {}; }
    };

    enum State : uint32_t {
        STATE_OVER_WIDTH = 0x1,
        STATE_OVER_HEIGHT = 0x2,
        STATE_MISSING_GLYPH = 0x4,
        STATE_NO_FONT = 0x8,
        STATE_NO_NODES = 0x10,
        STATE_TYPING_TAG = 0x20,
    };
    enum Mode : uint32_t {
        MODE_TYPING = 0x1,
        MODE_PAGE = 0x2,
        MODE_PAGE_BREAK = 0x4,
    };
    static constexpr uint32_t kParameterSize = 256;
    static constexpr uint32_t kNodeBatch = 16;

    // ownerKind: 0 a message instance, 1 a layout object. A target page of
    // -1 shows every page; any other value shows that page only.
    cGUIMessageAnalyzer(Owner* owner = nullptr, int32_t ownerKind = 0, int32_t targetPage = -1, int32_t speaker = 0,
                        int32_t listener = 0);
    ~cGUIMessageAnalyzer() override;

    // The command chain of the text, handed to the caller (who returns it to
    // the GUI system's pool); null when the nodes ran out.
    Command* analyze(const char* text, uint32_t length);
    // Measures, wraps, squeezes and places the current chain inside the
    // owner's box; false when wrapping ran out of nodes (the chain is gone).
    bool layout();
    // Returns the chain this analyzer built to the pool and lays out the
    // given one, which stays the caller's.
    bool relayout(Command* list);
    // Appends the commands of a text (tag hooks call it with replacements).
    void parse(const char* text, uint32_t length);
    // A character (KIND_CHAR) or icon (KIND_ICON) of the current font.
    void appendChar(uint32_t code, uint8_t kind);
    // A new command at the end of the chain; null when the nodes ran out.
    Command* append(uint8_t kind);

    void pushFont(rGUIFont* font);
    void popFont();
    void pushSize(uint32_t base, float width, float height);
    void popSize();
    void pushColor(uint8_t kind, uint32_t color);
    void popColor(uint8_t kind);
    void pushSpeed(float speed);
    void popSpeed();

    // Tags the engine does not know; true when handled.
    virtual bool onTag(uint32_t tag, const char* parameter, bool closing);

    uint32_t getState() const { return mState; }
    uint32_t getMode() const { return mMode; }
    int32_t getPageCount() const { return mPageCount; }
    Command* getHead() const { return mpHead; }
    rGUIFont* getFont() const;
    Owner* getOwner() const { return mpOwner; }
    // Extent of the laid-out text: its widest page and tallest page.
    float getWidth() const { return mWidth; }
    float getHeight() const { return mHeight; }

private:
    Command* takeNode();
    void returnNode(Command* node);
    void clearStack(Command** stack);
    static uint32_t stackDepth(const Command* stack);
    // Reads the tag at text (behind '<'); returns the bytes taken, or 0 when
    // the tag is cut off by the end of the text.
    uint32_t readTag(const char* text, const char* end, uint32_t* tag, bool* closing, char* parameter);
    void dispatch(uint32_t tag, const char* parameter, bool closing);
    void emitPageStart();
    void appendChoice(const char* parameter, int32_t selector);
    void appendText(const char* text, const char* end);
    bool typingTagAllowed();
    void measure();
    bool wrap();
    void squeeze();
    void measureWidths(Command* page);
    void place();
    void offsetByAnchor();
    bool rubySpaceOn() const;

    Command* mpCursor = nullptr;
    uint32_t mState = 0;
    int32_t mPageCount = 0;
    Owner* mpOwner = nullptr;
    int32_t mOwnerKind = 0;
    uint32_t mMode = 0;
    int32_t mTargetPage = 0;
    int32_t mRubyState = 0;
    float mBoxWidth = 0.0f;
    float mBoxHeight = 0.0f;
    float mLetterSpace = 0.0f;
    Command* mpHead = nullptr;
    // mpHead is the list this analyzer built (freed with it), not one a
    // caller handed to relayout.
    bool mbOwnHead = true;
    Command* mpLine = nullptr;
    Command* mpFree = nullptr;
    Command* mpFontStack = nullptr;
    Command* mpSizeStack = nullptr;
    Command* mpColorStack = nullptr;
    Command* mpRgbStack = nullptr;
    Command* mpSpeedStack = nullptr;
    int32_t mSpeaker = 0;
    int32_t mListener = 0;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mRubyBand = 0.0f;
    uint32_t mLayout = 0;
    float mLineSpace = 0.0f;
    bool mAutoScale = false;
    bool mMonospace = false;
    bool mUseRuby = false;
};
