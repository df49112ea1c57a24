#include "engine/gui/gui_wrap_point.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(nGUI::WrapPoint, KxObject, 0, 0)

namespace nGUI {

void WrapPoint::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "Unicode", mUnicode));
    list->addProperty(
        P::member<P::TYPE_BOOL>(this, "Start a new line after continued wrap points", mNewLineAfterContinued));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Valid", mValid));
}

} // namespace nGUI
