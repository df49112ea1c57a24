#pragma once
#include "engine/core/io/stream.h"

class KxFile;

// A stream over a KxFile. The file is not owned: destroying the stream
// leaves it alone, while close closes it and forgets it. Without a file
// every operation answers 0 or false.
class KxFileStream : public KxStream {
    KX_DTI_DECLARE(KxFileStream)

public:
    KxFileStream() = default;
    explicit KxFileStream(KxFile* file) : mpFile(file) {}

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override;
    bool isAsync() override;
    uint32_t tell() override;
    void close() override;
    uint32_t read(void* destination, uint32_t n) override;
    uint32_t readAsync(void* destination, uint32_t n) override;
    void wait() override;
    bool isBusy() override;
    uint32_t write(const void* source, uint32_t n) override;
    uint32_t getSize() override;
    uint32_t seek(int32_t offset, uint32_t origin) override;

    virtual void setFile(KxFile* file);
    KxFile* getFile() const { return mpFile; }

private:
    KxFile* mpFile = nullptr;
};
