#include "engine/framework/capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/core/base/random.h"
#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/main_system.h"
#include "platform/capture/avi_writer.h"
#include "platform/capture/jpeg_encoder.h"

KX_DTI_DEFINE(sCapture, cSystem, 0, 0)

sCapture* sCapture::mpInstance = nullptr;

namespace {

const CaptureRenderInterface* gRender = nullptr;

constexpr const char* kExtensions[] = {"avi", "bmp", "tga", "wmv", "jpg"};
constexpr uint32_t kFormatCount = 5;
constexpr const char* kProgramFolder = "kx-framework";
constexpr const char* kStoreName = "acctemp.bin";
// One accumulated pixel: u16 sums of red, green, blue and alpha.
constexpr uint32_t kChannels = 4;
constexpr uint32_t kPixelBytes = kChannels * sizeof(uint16_t);
// Positions are counted in 1/256 pixel.
constexpr uint32_t kSubPixel = 256;
constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kBmpInfoSize = 40;
constexpr uint32_t kTgaHeaderSize = 18;
constexpr uint32_t kTgaTrueColour = 2;
constexpr uint32_t kTgaDepth = 32;
// The exponents of the sRGB curve as the output tables use them.
constexpr float kEncodeExponent = 0.45454544f;
constexpr float kDecodeExponent = 2.2f;
// The file numbers tried before a start gives up.
constexpr uint32_t kMaxFileNumber = 100000;

// The engine texture formats the capture can read.
enum SourceFormat : uint32_t {
    SOURCE_HALF_RGBA = 2,
    SOURCE_RGB10A2 = 6,
    SOURCE_RGBA8 = 7,
    SOURCE_RGBA8_SRGB = 9,
    SOURCE_PACKED_FLOAT = 38,
    SOURCE_BGRA8 = 39,
    SOURCE_BGRA8_SRGB = 40,
    SOURCE_ARGB8 = 45,
    SOURCE_RGB10A2_B = 46,
};

// A float of a 5-bit exponent and mantissaBits of mantissa, with a sign
// bit above them when signed (halves, and the packed format's fields).
float decodeSmallFloat(uint32_t bits, uint32_t mantissaBits, bool hasSign)
{
    const uint32_t mantissa = bits & ((1u << mantissaBits) - 1);
    const uint32_t exponent = (bits >> mantissaBits) & 31;
    const bool negative = hasSign && ((bits >> (mantissaBits + 5)) & 1);
    float value = 0.0f;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -14 - int(mantissaBits));
    else if (exponent == 31)
        value = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        value = std::ldexp(float(mantissa | (1u << mantissaBits)), int(exponent) - 15 - int(mantissaBits));
    return negative ? -value : value;
}

// A float channel times 255, truncated toward zero; a result outside
// 0-255 (and NaN) counts as 255.
uint32_t floatChannel(float value)
{
    const float scaled = value * 255.0f;
    return scaled > -1.0f && scaled < 256.0f ? uint32_t(std::max(scaled, 0.0f)) : 255;
}

// One pixel of the source in red, green, blue, alpha; false for a format
// the capture does not read.
bool decodePixel(uint32_t format, const uint8_t* p, bool srgb, const uint8_t (&table)[256], uint32_t (&out)[4])
{
    switch (format) {
        case SOURCE_HALF_RGBA:
            for (uint32_t c = 0; c < 4; ++c)
                out[c] = floatChannel(decodeSmallFloat(nLittleEndian::read16(p + 2 * c), 10, true));
            return true;
        case SOURCE_RGB10A2:
        case SOURCE_RGB10A2_B: {
            const uint32_t word = nLittleEndian::read32(p);
            for (uint32_t c = 0; c < 3; ++c) {
                float value = float((word >> (10 * c)) & 0x3FF) / 1023.0f;
                if (srgb)
                    value = std::pow(value, kEncodeExponent);
                out[c] = uint32_t(value * 255.0f);
            }
            out[3] = uint32_t(float(word >> 30) / 3.0f * 255.0f);
            return true;
        }
        case SOURCE_RGBA8:
        case SOURCE_RGBA8_SRGB:
            out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
            return true;
        case SOURCE_PACKED_FLOAT: {
            const uint32_t word = nLittleEndian::read32(p);
            out[0] = floatChannel(decodeSmallFloat(word & 0x7FF, 6, false));
            out[1] = floatChannel(decodeSmallFloat((word >> 11) & 0x7FF, 6, false));
            out[2] = floatChannel(decodeSmallFloat(word >> 22, 5, false));
            out[3] = 255;
            return true;
        }
        case SOURCE_BGRA8:
        case SOURCE_BGRA8_SRGB:
            out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
            return true;
        case SOURCE_ARGB8:
            out[0] = table[p[1]], out[1] = table[p[2]], out[2] = table[p[3]], out[3] = p[0];
            return true;
        default:
            return false;
    }
}

uint32_t paddedRow(uint32_t bytes)
{
    return (bytes + 3) & ~3u;
}

void putU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putU32(uint8_t* p, uint32_t v)
{
    putU16(p, v & 0xFFFF);
    putU16(p + 2, v >> 16);
}

// A picture file made and written whole; false when any of it failed.
bool writeWholeFile(const KxString& name, const void* bytes, uint32_t size)
{
    KxFile file;
    if (!file.tryOpen(name.getText(), KxFile::MODE_WRITE_NEW))
        return false;
    const bool ok = file.write(bytes, size) == size;
    file.close();
    return ok;
}

} // namespace

sCapture::sCapture() : mFilePath(defaultFolder()), mpRandom(&sharedRandom())
{
    mpInstance = this;
    if (sMain::mpInstance)
        mFps = sMain::mpInstance->getFps();
}

sCapture::~sCapture()
{
    if (mbCapturing)
        stopCapture();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sCapture::setRenderInterface(const CaptureRenderInterface* table)
{
    gRender = table;
}

const CaptureRenderInterface* sCapture::getRenderInterface()
{
    return gRender;
}

KxString sCapture::defaultFolder()
{
    const char* data = KxFile::getLocalAppDataFolder();
    KxString folder;
    if (data[0])
        folder.format("%s\\%s", data, kProgramFolder);
    else
        folder = kProgramFolder;
    return folder;
}

void sCapture::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_STRING, &sCapture::getFilePath, &sCapture::setFilePath>(this, "mFilePath"));
    list->addProperty(P::initString(this, "mFileName", &mFileName));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTarget", mTarget));
    list->addProperty(P::member<P::TYPE_U32>(this, "mFormat", mFormat));
    list->addProperty(P::member<P::TYPE_U32>(this, "mScaling", mScaling));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAntiAliasing", mAntiAliasing));
    list->addProperty(P::accessor<P::TYPE_U32, &sCapture::getAlpha, &sCapture::setAlpha>(this, "mAlpha"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMotionBlur", mMotionBlur));
    list->addProperty(P::member<P::TYPE_F32>(this, "mViewBlurPower", mViewBlurPower));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWorldBlurPower", mWorldBlurPower));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFps", mFps));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseTempFile", mUseTempFile));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "mBGColor", mBGColor));
    list->addProperty(P::member<P::TYPE_U32>(this, "VideoFormat", mVideoFormat));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVbrQuality", mVbrQuality));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUsePredictedFrame", mUsePredictedFrame));
    list->addProperty(P::member<P::TYPE_U32>(this, "mJpegEncoderQuality", mJpegEncoderQuality));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sCapture::getCurrentFrame, &sCapture::setCurrentFrame>(this, "mCurrentFrame"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mCaptureFrame", mCaptureFrame));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Start Capture", P::eventFunction<&sCapture::onStartCapture>()));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFileOverWrite", mFileOverWrite));
}

void sCapture::setFilePath(const KxString& path)
{
    std::string text = path.getText();
    if (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    mFilePath = text.c_str();
    if (!text.empty())
        KxFile::createDirectoryChain((text + "\\").c_str());
}

void sCapture::setAlpha(uint32_t alpha)
{
    mAlpha = alpha;
    if (!gRender)
        return;
    const uint32_t attribute = gRender->getSceneAttribute();
    // The renderer rebuilds its scene only when the word changes.
    gRender->setSceneAttribute(alpha ? attribute | kAlphaSceneAttribute : attribute & ~kAlphaSceneAttribute);
}

uint32_t sCapture::getCurrentFrame() const
{
    return mSubFrames ? uint32_t(mCounter / int32_t(mSubFrames)) : 0;
}

void sCapture::setCurrentFrame(uint32_t frame)
{
    mCounter = int32_t(frame * mSubFrames);
}

uint32_t sCapture::getDivisor() const
{
    const uint32_t reduction = mScaling == 1 ? 4 : mScaling == 2 ? 16 : 1;
    return mMotionBlur * mAntiAliasing * reduction;
}

float sCapture::mipBias(uint32_t scaling, uint32_t antiAliasing)
{
    // Enlargements sample finer levels; jittered samples one level more.
    const float sharper = antiAliasing == 0 ? 0.0f : -1.0f;
    if (scaling == 0)
        return sharper;
    if (scaling >= 3 && scaling <= 6)
        return -float(scaling - 2) + sharper;
    return 0.0f;
}

KxString sCapture::folder() const
{
    KxString out = mFilePath;
    const uint32_t length = out.getLength();
    if (length && out.getText()[length - 1] == '\\')
        out = std::string(out.getText(), length - 1).c_str();
    return out;
}

const char* sCapture::extension() const
{
    return mFormat < kFormatCount ? kExtensions[mFormat] : "";
}

KxString sCapture::makeFileName() const
{
    KxString name;
    const KxString base = folder();
    const char* ext = extension();
    const char* stem = mFileName.getText();
    if (mFormat == FORMAT_AVI || mFormat == FORMAT_WMV)
        name.format("%s\\%s%04u.%s", base.getText(), stem, mFileNumber, ext);
    else if (!mFileOverWrite)
        name.format("%s\\%s%04u-%05u.%s", base.getText(), stem, mFileNumber, mOutputFrame, ext);
    else if (mCaptureFrame == 1)
        name.format("%s\\%s.%s", base.getText(), stem, ext);
    else
        name.format("%s\\%s-%05u.%s", base.getText(), stem, mOutputFrame, ext);
    return name;
}

bool sCapture::firstFileExists(uint32_t number) const
{
    KxString name;
    const KxString base = folder();
    const char* stem = mFileName.getText();
    if (mFormat == FORMAT_AVI || mFormat == FORMAT_WMV)
        name.format("%s\\%s%04u.%s", base.getText(), stem, number, extension());
    else
        name.format("%s\\%s%04u-00000.%s", base.getText(), stem, number, extension());
    return KxFile::exists(name.getText());
}

void sCapture::onStartCapture()
{
    // One capture at a time: a second start leaves the running one alone.
    if (mbCapturing)
        return;
    if (!startCapture())
        stopCapture();
}

bool sCapture::startCapture()
{
    if (mbCapturing)
        return false;
    // Refused before anything changes: no samples, 16-bit sums that could
    // overflow, a format without a writer name.
    const uint64_t divisor = uint64_t(mMotionBlur) * mAntiAliasing * (mScaling == 1 ? 4 : mScaling == 2 ? 16 : 1);
    if (mAntiAliasing == 0 || mMotionBlur == 0 || divisor > kMaxSamples || mFormat >= kFormatCount)
        return false;
    uint32_t w = 0, h = 0;
    if (!gRender || !gRender->getFinalImageSize(w, h) || w == 0 || h == 0)
        return false;
    mSourceWidth = w;
    mSourceHeight = h & 0x3FFF;
    uint64_t subFrames = uint64_t(mMotionBlur) * mAntiAliasing;
    uint64_t width = mSourceWidth, height = mSourceHeight;
    switch (mScaling) {
        case 1:
            width /= 2, height /= 2;
            break;
        case 2:
            width /= 4, height /= 4;
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            const uint32_t k = 1u << (mScaling - 2);
            width *= k, height *= k, subFrames *= k * k;
            break;
        }
        default:
            break;
    }
    // The store is reached through 32-bit stream offsets.
    if (width == 0 || height == 0 || width * height * kPixelBytes > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    mOutputWidth = uint32_t(width);
    mOutputHeight = uint32_t(height);
    mSubFrames = uint32_t(subFrames);

    // From here on stopCapture puts back what is changed.
    mbSavedState = true;
    if (sCamera* camera = sCamera::mpInstance) {
        mSavedBGColor = camera->mBGColor;
        camera->mBGColor = 0xFF000000u | uint32_t(mBGColor.r) << 16 | uint32_t(mBGColor.g) << 8 | mBGColor.b;
        camera->mProjectionOffset[0] = camera->mProjectionOffset[1] = 0.0f;
        camera->mBlendFactor = camera->mWorldBlendFactor = 0.0f;
    }
    mBGColor.a = 255;
    mCounter = -2;
    mbCapturing = true;
    if (sMain* main = sMain::mpInstance) {
        mbSavedPause = main->getPause() && !main->isStepRequested();
        mbSavedFrameWait = main->getFrameWait();
        main->setFrameWait(true);
        main->setPause(true);
    }
    mSavedMipLODBias = gRender->getMipLODBias();

    const KxString base = folder();
    if (base.getLength())
        KxFile::createDirectoryChain((std::string(base.getText()) + "\\").c_str());
    mFileNumber = 0;
    while (firstFileExists(mFileNumber))
        if (++mFileNumber == kMaxFileNumber)
            return false;
    mOutputFrame = 0;

    if (!openStore())
        return false;
    if ((mFormat == FORMAT_AVI && !openAvi()) || (mFormat == FORMAT_WMV && !openWmv()) ||
        (mFormat == FORMAT_JPEG && !openJpegEncoder()))
        return false;
    gRender->setMipLODBias(mipBias(mScaling, mAntiAliasing));
    return true;
}

bool sCapture::openStore()
{
    const uint32_t rowBytes = mOutputWidth * kPixelBytes;
    mpRow.reset(new (std::nothrow) uint16_t[size_t(mOutputWidth) * kChannels]);
    mpRowMarks.reset(new (std::nothrow) uint8_t[(mOutputHeight + 7) / 8]());
    mpPixels.reset(new (std::nothrow) uint8_t[size_t(mOutputWidth) * kChannels]);
    mpLine.reset(new (std::nothrow)
                     uint8_t[std::max<size_t>(paddedRow(mOutputWidth * 3), size_t(mOutputWidth) * kChannels)]);
    if (!mpRow || !mpRowMarks || !mpPixels || !mpLine)
        return false;
    const uint32_t size = rowBytes * mOutputHeight;
    if (!mUseTempFile) {
        auto memory = std::make_unique<KxMemoryStream>(size, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE);
        if (!memory->getBuffer())
            return false;
        mpStore = std::move(memory);
        return true;
    }
    mStoreFileName.format("%s\\%s", defaultFolder().getText(), kStoreName);
    KxFile::createDirectoryChain(mStoreFileName.getText());
    mpStoreFile = std::make_unique<KxFile>();
    if (!mpStoreFile->tryOpen(mStoreFileName.getText(), KxFile::MODE_READ_WRITE_NEW)) {
        mpStoreFile.reset();
        return false;
    }
    mpStore = std::make_unique<KxFileStream>(mpStoreFile.get());
    return true;
}

bool sCapture::openAvi()
{
    // No compressor is chosen here: frames are stored as they are.
    platform::capture::AviFormat format;
    format.width = mOutputWidth;
    format.height = mOutputHeight;
    format.scale = 1000;
    format.rate = mFps > 0.0f ? uint32_t(mFps * 1000.0f) : 0;
    format.length = uint32_t(std::max(mCaptureFrame, 0));
    format.streamName = "Video #1";
    char path[KxFile::kMaxPath * 3];
    KxFile::toSystemPath(makeFileName().getText(), path);
    mpAvi = std::make_unique<platform::capture::AviWriter>();
    return path[0] && mpAvi->open(path, format);
}

bool sCapture::openWmv()
{
    return false;
}

bool sCapture::openJpegEncoder()
{
    mpJpeg = std::make_unique<platform::capture::JpegEncoder>();
    return true;
}

void sCapture::stopCapture()
{
    if (mpAvi)
        mpAvi->close();
    mpAvi.reset();
    mpJpeg.reset();
    mbCapturing = false;
    if (mbSavedState) {
        mbSavedState = false;
        if (sMain* main = sMain::mpInstance)
            main->setFrameWait(mbSavedFrameWait);
        if (sCamera* camera = sCamera::mpInstance) {
            camera->mProjectionOffset[0] = camera->mProjectionOffset[1] = 0.0f;
            camera->mBlendFactor = camera->mWorldBlendFactor = 0.0f;
            camera->mBGColor = mSavedBGColor;
        }
        restorePause();
        if (gRender)
            gRender->setMipLODBias(mSavedMipLODBias);
    }
    mpRow.reset();
    mpRowMarks.reset();
    mpPixels.reset();
    mpLine.reset();
    mpStore.reset();
    if (mpStoreFile) {
        mpStoreFile->close();
        mpStoreFile.reset();
        KxFile::deleteFile(mStoreFileName.getText());
    }
}

void sCapture::restorePause()
{
    if (sMain* main = sMain::mpInstance)
        main->setPause(mbSavedPause);
}

sCapture::Tile sCapture::tileOf(uint32_t subFrame) const
{
    Tile tile;
    if (mScaling < 3 || mScaling > 6)
        return tile;
    tile.count = 1u << (mScaling - 2);
    const uint32_t index = (subFrame % mSubFrames) / (mAntiAliasing * mMotionBlur);
    tile.column = index % tile.count;
    tile.row = index / tile.count;
    return tile;
}

void sCapture::move()
{
    if (!mbCapturing)
        return;
    if (mCounter < 0) {
        ++mCounter;
        return;
    }
    const uint32_t c = uint32_t(mCounter);
    if (c >= 2) {
        readSource(c - 2);
        if ((c - 2) % mSubFrames == mSubFrames - 1)
            writeFrame();
    }
    applySettings(c % mSubFrames);
    // The game moves one frame per output frame.
    if (sMain* main = sMain::mpInstance)
        main->setPause(!(c > 0 && c % mSubFrames == 0));
    ++mCounter;
    const int64_t total = int64_t(mCaptureFrame) * mSubFrames;
    if (mCounter >= total + 1)
        restorePause();
    if (mCounter >= total + 2)
        stopCapture();
}

void sCapture::applySettings(uint32_t subFrame)
{
    const uint32_t a = subFrame % mAntiAliasing;
    const uint32_t m = (subFrame / mAntiAliasing) % mMotionBlur;
    const Tile tile = tileOf(subFrame);
    const float step = 1.0f / float(tile.count);
    float x = float(tile.column) * step;
    float y = float(tile.row) * step;
    if (mAntiAliasing > 1) {
        const uint32_t cells = uint32_t(std::sqrt(float(mAntiAliasing)));
        const float r1 = mpRandom->randf();
        const float r2 = mpRandom->randf();
        x += (r1 + float(a % cells)) / float(cells) * step;
        y += (r2 + float(a / cells)) / float(cells) * step;
    }
    sCamera* camera = sCamera::mpInstance;
    if (!camera)
        return;
    const float blend = 1.0f - float(m + 1) / float(mMotionBlur);
    camera->mProjectionOffset[0] = 1.0f - x;
    camera->mProjectionOffset[1] = y;
    camera->mBlendFactor = blend * mViewBlurPower;
    camera->mWorldBlendFactor = blend * mWorldBlurPower;
}

bool sCapture::isSRGB() const
{
    return gRender && gRender->isSRGB();
}

void sCapture::readSource(uint32_t subFrame)
{
    CaptureImage image;
    if (!gRender || !gRender->lockFinalImage(image))
        return;
    accumulate(image, subFrame);
    gRender->unlockFinalImage();
}

void sCapture::accumulate(const CaptureImage& image, uint32_t subFrame)
{
    const uint32_t w = image.width, h = image.height;
    if (!mpRow || !mpStore || !image.bits || w == 0 || h == 0)
        return;
    const uint32_t pixelBytes = image.format == SOURCE_HALF_RGBA ? 8 : 4;
    if (uint64_t(image.pitch) < uint64_t(w) * pixelBytes)
        return;
    const uint32_t W = mOutputWidth, H = mOutputHeight;
    const uint64_t stepX = uint64_t(W) * kSubPixel / w, stepY = uint64_t(H) * kSubPixel / h;
    const Tile tile = tileOf(subFrame);
    const uint64_t startX = tile.count > 1 ? tile.column * kSubPixel : 0;
    const uint64_t startY = tile.count > 1 ? tile.row * kSubPixel : 0;
    const bool srgb = isSRGB();
    uint8_t table[256];
    for (uint32_t v = 0; v < 256; ++v)
        table[v] = srgb ? uint8_t(std::pow(float(v) / 255.0f, kEncodeExponent) * 255.0f) : uint8_t(v);
    const uint32_t rowBytes = W * kPixelBytes;
    for (uint32_t row = 0; row < h; ++row) {
        const uint64_t y = (startY + row * stepY) / kSubPixel;
        if (y >= H)
            continue;
        uint8_t& mark = mpRowMarks[y / 8];
        const uint8_t bit = uint8_t(1u << (y % 8));
        if (!(mark & bit)) {
            mark |= bit;
            std::fill(mpRow.get(), mpRow.get() + size_t(W) * kChannels, uint16_t(0));
        } else if (!readRow(uint32_t(y))) {
            continue;
        }
        const uint8_t* source = image.bits + size_t(row) * image.pitch;
        for (uint32_t x = 0; x < w; ++x) {
            const uint64_t column = (startX + x * stepX) / kSubPixel;
            uint32_t value[4];
            if (column >= W || !decodePixel(image.format, source + size_t(x) * pixelBytes, srgb, table, value))
                continue;
            uint16_t* sum = mpRow.get() + column * kChannels;
            for (uint32_t c = 0; c < kChannels; ++c)
                sum[c] = uint16_t(sum[c] + value[c]);
        }
        // The store is this run's own scratch: sums are kept as they are.
        mpStore->seek(int32_t(y * rowBytes), KxStream::ORIGIN_BEGIN);
        mpStore->write(mpRow.get(), rowBytes);
    }
}

bool sCapture::readRow(uint32_t y)
{
    const uint32_t rowBytes = mOutputWidth * kPixelBytes;
    uint16_t* row = mpRow.get();
    if (!(mpRowMarks[y / 8] & (1u << (y % 8)))) {
        std::fill(row, row + size_t(mOutputWidth) * kChannels, uint16_t(0));
        return true;
    }
    return mpStore->seek(int32_t(y * rowBytes), KxStream::ORIGIN_BEGIN) == y * rowBytes &&
           mpStore->read(row, rowBytes) == rowBytes;
}

void sCapture::writeFrame()
{
    if (!mpStore)
        return;
    mpStore->seek(0, KxStream::ORIGIN_BEGIN);
    // Write errors of single frames are not acted on.
    switch (mFormat) {
        case FORMAT_AVI:
            writeAviFrame();
            break;
        case FORMAT_BMP:
            writeBmp();
            break;
        case FORMAT_TGA:
            writeTga();
            break;
        case FORMAT_JPEG:
            writeJpeg();
            break;
        default:
            break;
    }
    ++mOutputFrame;
    std::fill(mpRowMarks.get(), mpRowMarks.get() + (mOutputHeight + 7) / 8, uint8_t(0));
}

bool sCapture::loadOutputRow(uint32_t y)
{
    const uint32_t divisor = getDivisor();
    const bool ok = readRow(y);
    for (uint32_t i = 0; i < mOutputWidth * kChannels; ++i)
        mpPixels[i] = ok ? uint8_t(std::min<uint32_t>(mpRow[i] / divisor, 255)) : 0;
    return ok;
}

void sCapture::fillBgrLine(uint32_t y)
{
    loadOutputRow(y);
    for (uint32_t x = 0; x < mOutputWidth; ++x) {
        const uint8_t* p = &mpPixels[size_t(x) * kChannels];
        mpLine[3 * x] = p[2];
        mpLine[3 * x + 1] = p[1];
        mpLine[3 * x + 2] = p[0];
    }
}

bool sCapture::writeBmp()
{
    const uint32_t W = mOutputWidth, H = mOutputHeight;
    const uint32_t rowSize = paddedRow(W * 3);
    KxFile file;
    if (!file.tryOpen(makeFileName().getText(), KxFile::MODE_WRITE_NEW))
        return false;
    uint8_t header[kBmpHeaderSize] = {'B', 'M'};
    putU32(header + 2, kBmpHeaderSize + rowSize * H);
    putU32(header + 10, kBmpHeaderSize);
    putU32(header + 14, kBmpInfoSize);
    putU32(header + 18, W);
    putU32(header + 22, H);
    putU16(header + 26, 1);
    putU16(header + 28, 24);
    bool ok = file.write(header, kBmpHeaderSize) == kBmpHeaderSize;
    std::fill(mpLine.get(), mpLine.get() + rowSize, uint8_t(0));
    for (uint32_t n = 0; n < H; ++n) {
        fillBgrLine(H - 1 - n);
        ok = file.write(mpLine.get(), rowSize) == rowSize && ok;
    }
    file.close();
    return ok;
}

bool sCapture::writeTga()
{
    const uint32_t W = mOutputWidth, H = mOutputHeight;
    if (W > 0xFFFF || H > 0xFFFF)
        return false;
    KxFile file;
    if (!file.tryOpen(makeFileName().getText(), KxFile::MODE_WRITE_NEW))
        return false;
    uint8_t header[kTgaHeaderSize] = {0, 0, uint8_t(kTgaTrueColour)};
    putU16(header + 12, W);
    putU16(header + 14, H);
    header[16] = uint8_t(kTgaDepth);
    bool ok = file.write(header, kTgaHeaderSize) == kTgaHeaderSize;
    const bool srgb = isSRGB();
    for (uint32_t n = 0; n < H; ++n) {
        loadOutputRow(H - 1 - n);
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* p = &mpPixels[size_t(x) * kChannels];
            uint8_t* out = &mpLine[size_t(x) * kChannels];
            if (mAlpha != 1) {
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
                out[3] = mAlpha == 0 ? 255 : p[3];
                continue;
            }
            // The alpha is the background's share: take it out of the
            // colour and write the object's coverage instead.
            const float a = float(p[3]) / 255.0f;
            float colour[3];
            for (uint32_t c = 0; c < 3; ++c) {
                colour[c] = float(p[c]) / 255.0f;
                if (srgb)
                    colour[c] = std::pow(colour[c], kDecodeExponent);
                if (a < 1.0f)
                    colour[c] /= 1.0f - a;
            }
            const float largest = std::max({colour[0], colour[1], colour[2]});
            for (float& value : colour) {
                if (largest > 1.0f)
                    value /= largest;
                if (srgb)
                    value = std::pow(value, kEncodeExponent);
            }
            out[0] = uint8_t(colour[2] * 255.0f);
            out[1] = uint8_t(colour[1] * 255.0f);
            out[2] = uint8_t(colour[0] * 255.0f);
            out[3] = uint8_t((1.0f - a) * 255.0f);
        }
        ok = file.write(mpLine.get(), W * kChannels) == W * kChannels && ok;
    }
    file.close();
    return ok;
}

bool sCapture::writeJpeg()
{
    const uint32_t W = mOutputWidth, H = mOutputHeight;
    if (!mpJpeg || !mpJpeg->begin(W, H, int(std::min<uint32_t>(mJpegEncoderQuality, 100))))
        return false;
    bool ok = true;
    for (uint32_t y = 0; y < H && ok; ++y) {
        loadOutputRow(y);
        for (uint32_t x = 0; x < W; ++x)
            std::memcpy(&mpLine[3 * x], &mpPixels[size_t(x) * kChannels], 3);
        ok = mpJpeg->writeRow(mpLine.get());
    }
    std::vector<uint8_t> bytes;
    if (!ok || !mpJpeg->finish(bytes))
        return false;
    return writeWholeFile(makeFileName(), bytes.data(), uint32_t(bytes.size()));
}

bool sCapture::writeAviFrame()
{
    const uint32_t W = mOutputWidth, H = mOutputHeight;
    const uint32_t rowSize = paddedRow(W * 3);
    if (!mpAvi || !mpAvi->beginFrame())
        return false;
    std::fill(mpLine.get(), mpLine.get() + rowSize, uint8_t(0));
    bool ok = true;
    for (uint32_t n = 0; n < H; ++n) {
        fillBgrLine(H - 1 - n);
        ok = mpAvi->writeFrameData(mpLine.get(), rowSize) && ok;
    }
    return mpAvi->endFrame() && ok;
}
