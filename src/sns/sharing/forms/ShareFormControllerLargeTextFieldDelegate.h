#pragma once
// The large text form's delegate role (a status sharer): the form hands itself over when Send is
// pressed (the sharer reads the text view and sends) and reports Cancel. Every Sharer takes the
// role: its sendDidCancel is the sharer's own report, and sendForm does nothing until a status
// sharer overrides it.
namespace sns::sharing {

class ShareFormControllerLargeTextField;

class ShareFormControllerLargeTextFieldDelegate {
public:
    virtual ~ShareFormControllerLargeTextFieldDelegate() = default;
    virtual void sendForm(ShareFormControllerLargeTextField&) {}
    virtual void sendDidCancel() {}
};

}  // namespace sns::sharing
