#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"
#include "platform/critical_section.h"

// The visitor that path resolution offers its candidates to, in order. This
// class is also the existence probe that files use: it stops at the first
// candidate that exists and keeps that path. Belongs to the calling thread.
class KxPathProbe {
public:
    virtual ~KxPathProbe() = default;
    // True to go on with the next candidate, false to stop.
    virtual bool tryPath(const char* candidate);

    bool isFound() const { return mbFound; }
    // The accepted candidate.
    const KxString& getPath() const { return mPath; }

private:
    bool mbFound = false;
    KxString mPath;
};

// Data files may exist in a platform variant: a folder named with the
// suffix "_V" (or the longer "_VOSK") holds replacements for the folder of
// the same name without it. resolve proposes the candidate paths of a data
// path to a probe. The resource system installs one converter that knows
// which folders have variants; until then every folder of the path is
// tried with the suffix.
class KxVoskPathConverter : public KxObject {
    KX_DTI_DECLARE(KxVoskPathConverter)

public:
    static constexpr uint32_t kMaxPath = 260;

    // Uninstalls the converter when it is the installed one.
    ~KxVoskPathConverter() override;

    // True when out holds the converted path.
    virtual bool convert(const char* path, char* out, uint32_t capacity) = 0;

    // One converter at most is installed; null uninstalls. Set at start-up.
    static void install(KxVoskPathConverter* converter);
    static KxVoskPathConverter* getInstalled();

    // Offers the candidates to the probe until it stops. Nothing happens
    // without a probe.
    static void resolve(const char* path, KxPathProbe* probe);
    // True when some candidate of the path exists.
    static bool testPath(const char* path);

protected:
    KxVoskPathConverter() = default;

    // The conversion by a list of variant folders, each ending in "_V" and
    // given relative to the data root ("native" or else "resource"): the
    // part of the path below the root that starts with an entry's folder
    // (without its "_V") gets the entry's folder in its place. A path with
    // no folder below the root is compared with "template_V" alone. False
    // when nothing matches or the result does not fit.
    static bool convertByList(const char* path, std::span<const char* const> folders, char* out, uint32_t capacity);

    // Held around each convert call, so that any thread may resolve.
    platform::CriticalSection mLock;

private:
    static std::atomic<KxVoskPathConverter*> sInstalled;
};
