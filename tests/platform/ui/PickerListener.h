#pragma once
// A picker's delegate that records what it hands over: each chosen item's info, and cancels.
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIImagePickerController.h"

namespace platform::ui::test {

class PickerListener final : public Object, public UIImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&, const Value& info) override {
        infos.push_back(info);
    }
    void imagePickerControllerDidCancel(UIImagePickerController&) override { ++cancels; }
    std::vector<Value> infos;
    int cancels = 0;
};

}  // namespace platform::ui::test
