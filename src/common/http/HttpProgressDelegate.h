#pragma once
// What progress receivers (the two progress delegates and the owning queue) can answer.
// Amounts are signed: a negative amount takes back what was reported before.
namespace common::http {

class HttpRequest;

class HttpProgressDelegate {
public:
    virtual ~HttpProgressDelegate() = default;
    virtual void requestDidReceiveBytes(HttpRequest&, long long /*bytes*/) {}
    virtual void requestDidSendBytes(HttpRequest&, long long /*bytes*/) {}
    virtual void requestIncrementDownloadSizeBy(HttpRequest&, long long /*amount*/) {}
    virtual void requestIncrementUploadSizeBy(HttpRequest&, long long /*amount*/) {}
};

// A progress indicator (a view with setProgress:), from 0 to 1.
class HttpProgressIndicator {
public:
    virtual ~HttpProgressIndicator() = default;
    virtual void setProgress(float progress) = 0;
};

}  // namespace common::http
