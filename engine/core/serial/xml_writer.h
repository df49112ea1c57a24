#pragma once
#include <cstdint>

class KxStream;

// Writes the engine's XML texts element by element: tab indents, CR LF line
// ends, markup characters escaped. Output is collected in a buffer handed to
// the stream whenever it reaches 3500 characters, optionally converted
// between Shift-JIS and UTF-8 on the way (a piece is classified as a whole,
// and a flush never splits a multibyte character). Element names are
// referenced, not copied: they must outlive their element.
//
// A stream that takes fewer bytes than it is given, or a 513th nested
// element, sets a sticky error: nothing more is written and endDocument and
// flush answer false. The writer does not own the stream.
class KxXmlWriter {
public:
    enum Conversion : uint32_t {
        CONVERSION_NONE = 0,
        CONVERSION_SJIS_TO_UTF8 = 1, // pieces that classify as Shift-JIS
        CONVERSION_UTF8_TO_SJIS = 2, // pieces that classify as UTF-8
    };

    static constexpr uint32_t kBufferSize = 4096;
    static constexpr uint32_t kFlushMark = 3500;
    static constexpr uint32_t kMaxDepth = 512;

    KxXmlWriter(KxStream* stream, uint32_t conversion) : mpStream(stream), mConversion(conversion) {}
    // Flushes what is left.
    virtual ~KxXmlWriter();
    KxXmlWriter(const KxXmlWriter&) = delete;
    KxXmlWriter& operator=(const KxXmlWriter&) = delete;

    // The stream's own flush.
    virtual void flushStream();

    // Empties the buffer and writes <?xml version="1.0" encoding="utf-8"?>.
    void beginDocument();
    // "<?", name, " ", text (not escaped), "?>", CR LF.
    void writeDeclaration(const char* name, const char* text);
    void beginElement(const char* name);
    // " name="value"" with both escaped; belongs right after beginElement.
    void addAttribute(const char* name, const char* value);
    // Closes the innermost element: "/>" when it has no children.
    void endElement();
    // Flushes and closes every element's record; false after an error.
    bool endDocument();
    // Hands the buffer to the stream; false after an error.
    bool flush();

    void writeEscaped(const char* text);
    void writeRaw(const char* text);
    void writeIndent(uint32_t n);
    void newLine();

    uint32_t getDepth() const { return mDepth; }
    bool hasError() const { return mbError; }

private:
    struct Element {
        const char* name;
        bool startTagOpen;
        uint16_t children;
    };

    void put(char c);
    void put(const char* text);
    // Appends text; escape chooses writeEscaped's rules.
    void append(const char* text, bool escape);
    void closeStartTag();

    KxStream* mpStream;
    uint32_t mConversion;
    Element mElements[kMaxDepth] = {};
    uint32_t mDepth = 0;
    char mBuffer[kBufferSize];
    uint32_t mLength = 0;
    // Converted pieces; TEMPORARY category, made on first use.
    char* mpConverted = nullptr;
    bool mbError = false;
};
