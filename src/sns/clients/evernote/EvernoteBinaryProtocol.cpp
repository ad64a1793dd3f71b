/*
 * Reads note-service replies through checked overrides of the binary protocol's read calls, while
 * writing goes through the plain binary writer. Each message starts by resetting the memory budget
 * from the transport's known reply size and by resetting the exception-reply tracking. Field,
 * struct and i32 reads then work together to clamp an exception reply's type field. Every string
 * or container header is checked against the bytes left on the wire (requireRemaining). Its memory
 * is also charged to the budget (admitReplyMemory): here for strings, and through
 * admitReplyElements from the generated readers for containers.
 */
#include "src/sns/clients/evernote/EvernoteBinaryProtocol.h"

#include <algorithm>

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include "src/sns/clients/evernote/EvernoteReaderBounds.h"

namespace sns::clients::evernote {

using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

namespace {

// The top 16 bits hold the version and the low byte the message type, so 0x80010002 is version 1
// with type 2.
constexpr uint32_t kVersionMask = 0xffff0000;
constexpr uint32_t kVersion1 = 0x80010000;
// The exception reply's field that holds its type.
constexpr int16_t kExceptionTypeField = 2;

// The fewest bytes a value of the type takes on the wire (a struct: its stop byte).
int64_t minimumWireBytes(TType type) {
    // A string needs its 4-byte length. A list or set needs its type byte plus a 4-byte count (5),
    // and a map needs two type bytes plus the count (6).
    switch (type) {
        case apache::thrift::protocol::T_BOOL:
        case apache::thrift::protocol::T_BYTE:
        case apache::thrift::protocol::T_STRUCT: return 1;
        case apache::thrift::protocol::T_I16: return 2;
        case apache::thrift::protocol::T_I32:
        case apache::thrift::protocol::T_STRING: return 4;
        case apache::thrift::protocol::T_I64:
        case apache::thrift::protocol::T_DOUBLE: return 8;
        case apache::thrift::protocol::T_SET:
        case apache::thrift::protocol::T_LIST: return 5;
        case apache::thrift::protocol::T_MAP: return 6;
        default: return 1;
    }
}

}  // namespace

// The library's own string and container limits are zero, which it treats as none, so the bounds
// come from the checks below. Reads are strict and writes are not.
EvernoteBinaryProtocol::EvernoteBinaryProtocol(std::shared_ptr<EvernoteReplyTransport> transport)
    : TBinaryProtocolT(transport, 0, 0, true, false), reply_(std::move(transport)) {}

// Example: with 1,052,576 bytes left and 40 bytes per element, 1,052,576 / 40 = 26,314, so a count
// of 30,000 throws while 26,000 is charged.
void EvernoteBinaryProtocol::admitReplyMemory(uint64_t count, uint64_t bytes, const char* what) {
    // Compared by division: the product of two hostile counts could wrap.
    if (bytes != 0 && count > memoryLeft_ / bytes)
        throw TProtocolException(TProtocolException::SIZE_LIMIT,
                                 std::string("The reply declares a ") + what + " of " + std::to_string(count) +
                                     " that would take more memory than a reply of " +
                                     std::to_string(reply_->knownMessageSize()) + " bytes may make");
    // The check above guarantees count * bytes <= memoryLeft_, so this neither wraps nor
    // underflows. Zero-byte elements charge nothing.
    memoryLeft_ -= count * bytes;
}

void admitReplyElements(apache::thrift::protocol::TProtocol* reader, uint32_t count, size_t elementBytes,
                        const char* what) {
    // Under any other protocol nothing is charged and the call returns quietly.
    if (auto* reply = dynamic_cast<EvernoteBinaryProtocol*>(reader)) reply->admitReplyMemory(count, elementBytes, what);
}

// T_STOP is allowed only where a field may begin. A container's element, key or value type may
// never be T_STOP.
TType EvernoteBinaryProtocol::checkedType(int8_t byte, bool stopAllowed) {
    switch (byte) {
        case apache::thrift::protocol::T_STOP:
            if (!stopAllowed) break;
            return apache::thrift::protocol::T_STOP;
        case apache::thrift::protocol::T_BOOL:
        case apache::thrift::protocol::T_BYTE:
        case apache::thrift::protocol::T_I16:
        case apache::thrift::protocol::T_I32:
        case apache::thrift::protocol::T_I64:
        case apache::thrift::protocol::T_DOUBLE:
        case apache::thrift::protocol::T_STRING:
        case apache::thrift::protocol::T_STRUCT:
        case apache::thrift::protocol::T_MAP:
        case apache::thrift::protocol::T_SET:
        case apache::thrift::protocol::T_LIST: return static_cast<TType>(byte);
        default: break;
    }
    throw TProtocolException(TProtocolException::INVALID_DATA,
                             "The reply holds an unknown type byte " + std::to_string(byte));
}

void EvernoteBinaryProtocol::requireRemaining(int32_t count, int64_t elementBytes, const char* what) {
    // The sign is checked before the multiplication and the cast below, so a negative count never
    // turns into a huge or negative byte figure.
    if (count < 0)
        throw TProtocolException(TProtocolException::NEGATIVE_SIZE,
                                 std::string("The reply declares a ") + what + " of negative size");
    try {
        // Example: a list of 1,000,000 i64 needs at least 8,000,000 bytes left. The transport's
        // refusal is rethrown as a protocol SIZE_LIMIT that names the container.
        trans_->checkReadBytesAvailable(static_cast<long>(count * elementBytes));
    } catch (const apache::thrift::transport::TTransportException&) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT, std::string("The reply declares a ") + what + " of " +
                                                                     std::to_string(count) +
                                                                     " that does not fit in what is left of it");
    }
}

uint32_t EvernoteBinaryProtocol::readCount(int32_t& count, int64_t elementBytes, const char* what) {
    const uint32_t result = readI32(count);
    requireRemaining(count, elementBytes, what);
    return result;
}

uint32_t EvernoteBinaryProtocol::readMessageBegin_virt(std::string& name, TMessageType& messageType, int32_t& seqid) {
    // A negative known size counts as 0. A 1,000-byte reply gets a budget of 4 * 1,000 + 1,048,576
    // = 1,052,576 bytes.
    const auto replyBytes = static_cast<uint64_t>(std::max(reply_->knownMessageSize(), 0L));
    memoryLeft_ = kReplyMemoryPerByte * replyBytes + kReplyMemoryAllowance;
    int32_t header = 0;
    uint32_t result = readI32(header);
    // The header must carry version 1; a non-strict header that starts with a name length is
    // refused here.
    if ((static_cast<uint32_t>(header) & kVersionMask) != kVersion1)
        throw TProtocolException(TProtocolException::BAD_VERSION, "The reply has no Thrift message header");
    const int kind = static_cast<int>(static_cast<uint32_t>(header) & 0xff);
    // Only message types T_CALL through T_ONEWAY become a TMessageType.
    if (kind < apache::thrift::protocol::T_CALL || kind > apache::thrift::protocol::T_ONEWAY)
        throw TProtocolException(TProtocolException::INVALID_DATA,
                                 "The reply holds an unknown message type " + std::to_string(kind));
    messageType = static_cast<TMessageType>(kind);
    result += readString_virt(name);
    result += readI32(seqid);
    // The depth and the pending flag are reset for every message, so state left by an earlier read
    // that threw does not carry over.
    inExceptionReply_ = messageType == apache::thrift::protocol::T_EXCEPTION;
    structDepth_ = 0;
    exceptionTypeNext_ = false;
    return result;
}

uint32_t EvernoteBinaryProtocol::readMessageEnd_virt() {
    inExceptionReply_ = false;
    exceptionTypeNext_ = false;
    return TBinaryProtocolT::readMessageEnd();
}

uint32_t EvernoteBinaryProtocol::readStructBegin_virt(std::string& name) {
    // Depth 1 is the message's top-level struct, which in an exception reply is the exception
    // itself.
    ++structDepth_;
    return TBinaryProtocolT::readStructBegin(name);
}

uint32_t EvernoteBinaryProtocol::readStructEnd_virt() {
    --structDepth_;
    return TBinaryProtocolT::readStructEnd();
}

uint32_t EvernoteBinaryProtocol::readI32_virt(int32_t& value) {
    const uint32_t result = readI32(value);
    // The flag is consumed by the very next i32 read, and only that read is clamped.
    if (exceptionTypeNext_) {
        exceptionTypeNext_ = false;
        using apache::thrift::TApplicationException;
        // Any value outside UNKNOWN through UNSUPPORTED_CLIENT_TYPE becomes UNKNOWN.
        if (value < TApplicationException::UNKNOWN || value > TApplicationException::UNSUPPORTED_CLIENT_TYPE)
            value = TApplicationException::UNKNOWN;
    }
    return result;
}

uint32_t EvernoteBinaryProtocol::readFieldBegin_virt(std::string& /*name*/, TType& fieldType, int16_t& fieldId) {
    int8_t byte = 0;
    uint32_t result = readByte(byte);
    fieldType = checkedType(byte, true);
    fieldId = 0;
    // A stop byte has no field id and leaves fieldId at 0, so a stop never arms the clamp below.
    if (fieldType != apache::thrift::protocol::T_STOP) result += readI16(fieldId);
    // This arms only for an i32 field 2 read directly inside an exception reply's top-level
    // struct. Every other field disarms it.
    exceptionTypeNext_ = inExceptionReply_ && structDepth_ == 1 && fieldId == kExceptionTypeField &&
                         fieldType == apache::thrift::protocol::T_I32;
    return result;
}

uint32_t EvernoteBinaryProtocol::readMapBegin_virt(TType& keyType, TType& valType, uint32_t& size) {
    int8_t key = 0, value = 0;
    uint32_t result = readByte(key);
    result += readByte(value);
    keyType = checkedType(key, false);
    valType = checkedType(value, false);
    int32_t count = 0;
    // Each entry needs both minima: a map<string,i32> needs at least 4 + 4 = 8 bytes per entry.
    result += readCount(count, minimumWireBytes(keyType) + minimumWireBytes(valType), "map");
    size = static_cast<uint32_t>(count);
    return result;
}

uint32_t EvernoteBinaryProtocol::readListBegin_virt(TType& elemType, uint32_t& size) {
    int8_t element = 0;
    uint32_t result = readByte(element);
    elemType = checkedType(element, false);
    int32_t count = 0;
    result += readCount(count, minimumWireBytes(elemType), "list");
    size = static_cast<uint32_t>(count);
    return result;
}

uint32_t EvernoteBinaryProtocol::readSetBegin_virt(TType& elemType, uint32_t& size) {
    int8_t element = 0;
    uint32_t result = readByte(element);
    elemType = checkedType(element, false);
    int32_t count = 0;
    result += readCount(count, minimumWireBytes(elemType), "set");
    size = static_cast<uint32_t>(count);
    return result;
}

uint32_t EvernoteBinaryProtocol::readString_virt(std::string& str) {
    int32_t length = 0;
    // The length is first checked against the bytes left at one byte each, and only then charged
    // to the memory budget, before any storage is resized.
    const uint32_t result = readCount(length, 1, "string");
    admitReplyMemory(static_cast<uint64_t>(length), 1, "string");
    str.resize(static_cast<size_t>(length));
    // An empty string reads nothing from the transport.
    if (length > 0) trans_->readAll(reinterpret_cast<uint8_t*>(str.data()), static_cast<uint32_t>(length));
    // The result is the 4 length bytes plus the string's own bytes.
    return result + static_cast<uint32_t>(length);
}

// Binary has the same wire form as a string, so it gets the same checks.
uint32_t EvernoteBinaryProtocol::readBinary_virt(std::string& str) { return readString_virt(str); }

uint32_t EvernoteBinaryProtocol::skip_virt(TType type) {
    return apache::thrift::protocol::skip(static_cast<apache::thrift::protocol::TProtocol&>(*this), type);
}

}  // namespace sns::clients::evernote
