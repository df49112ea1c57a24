#include <gtest/gtest.h>

#include "engine/ai/path/ai_field_path_trace.h"
#include "engine/ai/path/ai_sv_open_field.h"
#include "engine/ai/path/ai_way_graph_trace.h"
#include "engine/ai/system/ai_point_evaluater_list.h"
#include "engine/ai/system/ai_sv_position_pick.h"

namespace {

// Files, tools and the AI system create these classes by name: each has a
// type record under its parent that makes an object of its own class.
TEST(AIWayPointClasses, EveryClassIsRegisteredAndCreatable)
{
    struct Case {
        const char* name;
        const KxDTI* parent;
    };
    const Case cases[] = {
        {"rAIWayPointExpand", &cResource::DTI()},
        {"rAIWayPointExpand::WayPoint", &rAIWayPoint::DTI()},
        {"rAIWayPointExpand::ExpandInfo", &cAIResource::DTI()},
        {"cAISvWayPoint", &cAIService::DTI()},
        {"cAISvWayPointExpand", &cAISvWayPoint::DTI()},
        {"nAIPositionPick::PositionPickObject", &cAIObject::DTI()},
        {"nAIPositionPick::PointFilter", &nAIPositionPick::PositionPickObject::DTI()},
        {"nAIPositionPick::PointEvaluater", &nAIPositionPick::PositionPickObject::DTI()},
        {"nAIPositionPick::PointEvaluaterList", &cAIObject::DTI()},
        {"nAIPositionPick::Result", &cAIObject::DTI()},
        {"nAIPositionPick::PointNodeList", &cAIObject::DTI()},
        {"cAISvPositionPick", &cAIService::DTI()},
        {"cAISvPositionPick::UserInfo", &cAIObject::DTI()},
        {"rAIPointEvaluaterList", &cResource::DTI()},
        {"cAIWayPathTrace", &cAIPathTrace::DTI()},
        {"cAIWayGraphTrace", &cAIPathTrace::DTI()},
        {"cAIFieldPathTrace", &cAIWayPathTrace::DTI()},
        {"cAIFieldPathTrace::FieldTracePoint", &cAIPathTrace::TracePoint::DTI()},
        {"cAISvOpenField", &cAIService::DTI()},
        {"rAIOpenFieldLayout", &cResource::DTI()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxDTI* type = KxDTI::findByName(c.name, &KxDTI::root());
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getParent(), c.parent);
        KxObject* object = type->createInstance();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getDTI(), type);
        if (auto* resource = static_cast<cResource*>(object->castTo(&cResource::DTI())))
            resource->release();
        else
            delete object;
    }
    // Created through its type record, the position pick has no way points
    // and room for 32 users, and is stepped only in the explicit pass.
    KxObject* pick = KxDTI::findByName("cAISvPositionPick", &KxDTI::root())->createInstance();
    auto* service = static_cast<cAISvPositionPick*>(pick);
    EXPECT_EQ(service->mUserCapacity, 32u);
    EXPECT_EQ(service->mpWayPoint, nullptr);
    EXPECT_EQ(service->getServiceFlags() & cAIService::FLAG_REQUESTED_ONLY, cAIService::FLAG_REQUESTED_ONLY);
    delete pick;
}

} // namespace
