#pragma once
// The binary protocol the note service's clients speak: messages are written with the
// non-strict header the service expects, and replies are read strictly and distrustfully. A
// reply must carry the versioned header; every type byte must name a type the binary protocol
// has, checked before it becomes a TType (an unknown one is a TProtocolException, not a value
// the library and generated code go on to load as an enum); and every string length and
// container count must fit in what the transport says is left of the reply
// (TTransport::checkReadBytesAvailable, so the transport has to report the reply's real size),
// so a few hostile bytes cannot make the reader reserve gigabytes. What a reply makes in memory
// is bounded too, since a byte on the wire can become hundreds in memory (an empty struct in a
// list): every string and every container the generated readers fill is charged before it is
// made (admitReplyMemory, through EvernoteReaderBounds.h), and a reply may make at most
// kReplyMemoryPerByte times its size plus kReplyMemoryAllowance. An exception reply's type
// outside the ones the library names is read as UNKNOWN, since the library loads it as an enum.
#include <cstdint>
#include <memory>
#include <string>

#include <thrift/protocol/TBinaryProtocol.h>

#include "src/sns/clients/evernote/EvernoteReplyTransport.h"

namespace sns::clients::evernote {

class EvernoteBinaryProtocol final : public apache::thrift::protocol::TBinaryProtocol {
public:
    // What a reply may make in memory: this many bytes for each of its bytes, and the allowance
    // beside, so that a small reply is never refused for the few structures it holds.
    static constexpr uint64_t kReplyMemoryPerByte = 4;
    static constexpr uint64_t kReplyMemoryAllowance = uint64_t{1} << 20;

    explicit EvernoteBinaryProtocol(std::shared_ptr<EvernoteReplyTransport> transport);

    // Charges `count` things of `bytes` each (a container's elements, a string's bytes) to the
    // reply being read; throws a TProtocolException (SIZE_LIMIT) naming `what` when the reply
    // would make more than it may. The charges start again with each message.
    void admitReplyMemory(uint64_t count, uint64_t bytes, const char* what);

    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& messageType,
                                   int32_t& seqid) override;
    uint32_t readFieldBegin_virt(std::string& name, apache::thrift::protocol::TType& fieldType,
                                 int16_t& fieldId) override;
    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& keyType, apache::thrift::protocol::TType& valType,
                               uint32_t& size) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
    uint32_t readMessageEnd_virt() override;
    uint32_t readStructBegin_virt(std::string& name) override;
    uint32_t readStructEnd_virt() override;
    uint32_t readI32_virt(int32_t& value) override;
    uint32_t readString_virt(std::string& str) override;
    uint32_t readBinary_virt(std::string& str) override;
    // Skips through this protocol's own checked reads (the library's skip would call the
    // unchecked ones directly).
    uint32_t skip_virt(apache::thrift::protocol::TType type) override;

private:
    // A type byte that the binary protocol defines (T_STOP only where `stopAllowed`).
    static apache::thrift::protocol::TType checkedType(int8_t byte, bool stopAllowed);
    // A count of `count` elements each at least `elementBytes` long must fit in the reply.
    void requireRemaining(int32_t count, int64_t elementBytes, const char* what);
    uint32_t readCount(int32_t& count, int64_t elementBytes, const char* what);

    std::shared_ptr<EvernoteReplyTransport> reply_;
    // What the current reply may still make in memory.
    uint64_t memoryLeft_ = kReplyMemoryAllowance;

    // Where the reader is within an exception reply (T_EXCEPTION): its struct depth, and whether
    // the next i32 is the exception's own type field.
    bool inExceptionReply_ = false;
    int structDepth_ = 0;
    bool exceptionTypeNext_ = false;
};

}  // namespace sns::clients::evernote
