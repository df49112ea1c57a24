#pragma once
#include <cstdint>

class KxStream;

// One attribute of a start tag as the tokenizer hands it over.
struct KxXmlAttribute {
    const char* name;
    const char* value;
};

// Receives the events of one XML parse. Every event does nothing by
// default; error sets mbError, and a handler that sets it (through error or
// directly) stops the parse at the next byte. Texts live until the next tag
// begins: a handler copies what it keeps.
class KxXmlHandler {
public:
    KxXmlHandler() = default;
    virtual ~KxXmlHandler() = default;

    virtual void endDocument() {}
    // An end tag, or right after the start of an empty element "<a/>".
    virtual void endElement(const char* /*name*/) {}
    // Text that followed a start tag, reported when the next tag begins.
    // The length counts the terminating zero; a piece reported early
    // because the text grew long does not count it.
    virtual void characters(const char* /*text*/, uint32_t /*length*/) {}
    virtual void processingInstruction(const char* /*target*/, const char* /*data*/) {}
    virtual void xmlDeclaration() {}
    virtual void startElement(const char* /*name*/, const KxXmlAttribute* /*attributes*/, uint32_t /*count*/) {}
    virtual void error(const char* /*message*/) { mbError = true; }

    // The value of the first attribute with exactly that name, else "".
    static const char* getAttribute(const char* name, const KxXmlAttribute* attributes, uint32_t count);
    static bool hasAttribute(const char* name, const KxXmlAttribute* attributes, uint32_t count);

    bool mbError = false;
};

// A small event-driven XML reader for the subset the engine writes and the
// web service sends: double-quoted attributes, the five named entities and
// numeric references in attribute values, comments, processing
// instructions, the XML declaration and an optional byte-order mark. It does
// not validate names or nesting. The stream is read in 4096-byte blocks and
// each byte runs through one state machine; all working memory comes from
// the TEMPORARY category and is freed when the parse ends. The tokenizer
// does not own the stream.
class KxXmlTokenizer {
public:
    // Conversion of attribute names and values before startElement; texts of
    // plain ASCII are never converted, and a text that does not convert is
    // handed over as it is.
    enum Mode : uint32_t {
        MODE_NONE = 0,
        MODE_SJIS_TO_UTF8 = 1, // texts that classify as Shift-JIS
        MODE_UTF8_TO_SJIS = 2, // texts that classify as UTF-8
        MODE_NONE_ALT = 5,
    };
    // Recorded from a byte-order mark or the declaration; nothing depends on it.
    enum Encoding : uint32_t {
        ENCODING_UTF8 = 1,
        ENCODING_SJIS = 2,
        ENCODING_UTF16_BE = 3, // mark FE FF
        ENCODING_UTF16_LE = 4, // mark FF FE
    };

    static constexpr uint32_t kBlockSize = 4096;
    static constexpr uint32_t kMaxAttributes = 512;
    // Collected text is reported in pieces below this length.
    static constexpr uint32_t kTextPiece = 4095;

    KxXmlTokenizer(KxStream* stream, uint32_t mode) : mpStream(stream), mMode(mode) {}
    virtual ~KxXmlTokenizer() = default;
    KxXmlTokenizer(const KxXmlTokenizer&) = delete;
    KxXmlTokenizer& operator=(const KxXmlTokenizer&) = delete;

    // True when the input was consumed without error, also when it ends in
    // the middle of a tag; false after an error, which reaches the handler
    // as error("Unknown error.") first. A null handler gives false.
    virtual bool parse(KxXmlHandler* handler);

    // The last parse succeeded, saw at least one element, ended outside any
    // markup and closed as many elements as it opened: the text was not cut
    // short.
    bool isComplete() const { return mbComplete; }
    Encoding getEncoding() const { return mEncoding; }

private:
    class Parse;

    KxStream* mpStream;
    uint32_t mMode;
    Encoding mEncoding = ENCODING_UTF8;
    bool mbComplete = false;
};
