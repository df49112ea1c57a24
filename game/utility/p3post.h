#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/core/io/file.h"
#include "engine/core/object/object.h"
#include "engine/network/http/http_client.h"

// A file posted over HTTP in one or more steps. No system of the game makes
// one; it is there through its type record.
class cP3post : public KxObject {
    KX_DTI_DECLARE(cP3post)

public:
    enum Result : int32_t { RESULT_NONE = 0, RESULT_SUCCESS = 1, RESULT_FAILURE = -1 };
    static constexpr int32_t kStatusOk = 200;

    cP3post() = default;
    ~cP3post() override;

    // The request's end with its HTTP status: a next step follows while the
    // continue byte is set; else the file is closed (unless kept) and the
    // result set.
    void onComplete(int32_t status);
    // A result from elsewhere; the state goes idle.
    void onResult(int32_t result);

    cHttpClient mHttp;
    int32_t mState = 0;
    int32_t mResult = RESULT_NONE;
    bool mbKeepFile = false;
    KxFile mFile;
    bool mbContinue = false;
    std::vector<uint8_t> mBuffer;
    KxString mText[2];

private:
    void closeFileUnlessKept();
};
