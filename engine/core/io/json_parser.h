#pragma once
#include <cstddef>
#include <cstdint>

class KxStream;

// Receives the events of a JSON parse; the caller derives it and keeps what
// it needs (no tree is built). Texts are valid only during the call; they
// are zero-terminated and hold no zero byte. Every event does nothing by
// default; onError sets mFailed.
class KxJsonHandler {
public:
    KxJsonHandler() = default;
    virtual ~KxJsonHandler() = default;

    virtual void onStartArray() {}
    virtual void onEndArray() {}
    virtual void onStartObject() {}
    virtual void onEndObject() {}
    virtual void onKey(const char* /*text*/, int32_t /*length*/) {}
    virtual void onString(const char* /*text*/, int32_t /*length*/) {}
    virtual void onDouble(double /*value*/) {}
    // Follows onInt64 with the same value.
    virtual void onInteger(int64_t /*value*/) {}
    virtual void onInt64(int64_t /*value*/) {}
    virtual void onTrue() {}
    virtual void onFalse() {}
    virtual void onNull() {}
    virtual void onError(const char* /*message*/) { mFailed = true; }

    // In the GLOBAL category.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);

    bool mFailed = false;
};

// Reads a JSON text from a stream in 4096-byte pieces and reports it event
// by event. Lenient by design: ',' and '.' between tokens are ignored, line
// breaks inside numbers and keywords are skipped, and bytes of strings pass
// through as they are (escapes aside). A string is a key inside an object
// unless it follows a ':'; elsewhere it is a value. Numbers with a '.' or an
// exponent are reals, others 64-bit integers (saturated); all numbers are
// read in the C locale. A number or keyword is reported when a tab, space,
// ',', ']' or '}' ends it. The parse stops at a zero byte between tokens.
// The parser does not own the stream.
class KxJsonParser {
public:
    explicit KxJsonParser(KxStream* stream) : mpStream(stream) {}
    virtual ~KxJsonParser() = default;

    // True when the input was read to its end (or to a zero byte between
    // tokens) without error; false after an error, which is reported once
    // through onError first, or for a null handler. Unclosed containers are
    // not errors: see isComplete.
    virtual bool parse(KxJsonHandler* handler);

    // The last parse read at least one value and ended outside any token,
    // string and container: the text was not cut short.
    bool isComplete() const { return mbComplete; }

    // The UTF-8 bytes of a code point packed into one word, the first byte
    // highest (0x3042 gives 0xE38182). Bits above 20 are dropped.
    static uint32_t packUtf8(uint32_t codePoint);

    // In the GLOBAL category.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);

    // Size of the read buffer and of each read.
    static constexpr uint32_t kPieceSize = 4096;

private:
    KxStream* mpStream;
    bool mbComplete = false;
};
