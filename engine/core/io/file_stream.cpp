#include "engine/core/io/file_stream.h"

#include "engine/core/io/file.h"

KX_DTI_DEFINE(KxFileStream, KxStream, 0, 0)

bool KxFileStream::isReadable()
{
    return mpFile && mpFile->isReadable();
}

bool KxFileStream::isWritable()
{
    return mpFile && mpFile->isWritable();
}

bool KxFileStream::isSeekable()
{
    return isReadable() || isWritable();
}

bool KxFileStream::isAsync()
{
    return mpFile && mpFile->isAsync();
}

uint32_t KxFileStream::tell()
{
    return mpFile ? mpFile->tell() : 0;
}

void KxFileStream::close()
{
    if (mpFile)
        mpFile->close();
    mpFile = nullptr;
}

uint32_t KxFileStream::read(void* destination, uint32_t n)
{
    return isReadable() ? mpFile->read(destination, n) : 0;
}

uint32_t KxFileStream::readAsync(void* destination, uint32_t n)
{
    return isReadable() ? mpFile->readAsync(destination, n) : 0;
}

void KxFileStream::wait()
{
    if (mpFile)
        mpFile->wait();
}

bool KxFileStream::isBusy()
{
    return mpFile && mpFile->isBusy();
}

uint32_t KxFileStream::write(const void* source, uint32_t n)
{
    return isWritable() ? mpFile->write(source, n) : 0;
}

uint32_t KxFileStream::getSize()
{
    return mpFile ? mpFile->getSize() : 0;
}

uint32_t KxFileStream::seek(int32_t offset, uint32_t origin)
{
    return isSeekable() ? mpFile->seek(offset, origin + 1) : 0;
}

void KxFileStream::setFile(KxFile* file)
{
    mpFile = file;
}
