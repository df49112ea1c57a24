#pragma once
#include <cstdint>

class KxStream;

// Writes a JSON text into a stream through one call per bracket, key and
// value; the caller keeps the structure (endValue marks a closed container
// as a finished value when the next item needs a comma before it). Output
// goes through a buffer handed to the stream at 3500 characters, at each
// closing bracket and on destruction. A stream that takes fewer bytes than
// it is given sets a sticky error: nothing more is written and every call
// answers false from then on. The writer does not own the stream.
class KxJsonWriter {
public:
    explicit KxJsonWriter(KxStream* stream) : mpStream(stream) {}
    ~KxJsonWriter();
    KxJsonWriter(const KxJsonWriter&) = delete;
    KxJsonWriter& operator=(const KxJsonWriter&) = delete;

    bool startObject();
    bool startArray();
    // Strings and keys are written with the escapes JSON needs (values also
    // escape '/'); a null text is empty.
    bool writeKey(const char* text);
    bool writeString(const char* text);
    bool writeInt64(int64_t value);
    void endValue();
    // Close the container and hand the buffer to the stream.
    bool endObject();
    bool endArray();
    // Hands the buffer to the stream.
    bool flush();
    bool hasError() const { return mbError; }

    static constexpr uint32_t kBufferSize = 4096;
    static constexpr uint32_t kFlushMark = 3500;

private:
    void put(char c);
    void putPending();
    void putEscaped(const char* text, bool escapeSlash);
    bool closeWith(char c);

    KxStream* mpStream;
    char mBuffer[kBufferSize];
    uint32_t mUsed = 0;
    bool mbPendingColon = false;
    bool mbPendingComma = false;
    bool mbError = false;
};
