#include "engine/collision/preview_model.h"

#include <gtest/gtest.h>

namespace {

class KeepAlive : public KxObject {
public:
    bool isValid() override { return mbAlive; }
    bool mbAlive = true;
};

TEST(PreviewModel, LivesAsLongAsItsKeepAliveObject)
{
    struct Case {
        const char* what;
        bool keepAlive;
        bool alive;
        uint32_t state;
    };
    const Case cases[] = {
        {"no keep-alive object", false, false, cUnit::STATE_DYING},
        {"an inactive one", true, false, cUnit::STATE_DYING},
        {"an active one", true, true, cUnit::STATE_ACTIVE},
    };
    for (const Case& c : cases) {
        KeepAlive keeper;
        keeper.mbAlive = c.alive;
        nCollision::uPreviewModel model;
        model.setState(cUnit::STATE_ACTIVE);
        model.setFix(true);
        model.mpKeepAlive = c.keepAlive ? &keeper : nullptr;
        model.mPos = {1, 2, 3};
        model.move();
        EXPECT_EQ(model.getState(), c.state) << c.what;
        EXPECT_EQ(model.getFix(), c.state == cUnit::STATE_ACTIVE) << c.what;
        if (c.state == cUnit::STATE_ACTIVE) {
            EXPECT_EQ(model.getWorldMatrixRef().m[3][1], 2.0f) << "the ordinary move placed it";
        }
    }
    EXPECT_TRUE(nCollision::uPreviewModel::DTI().isHidden());
}

} // namespace
