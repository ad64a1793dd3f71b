#pragma once
// What the generated readers call before they fill a list, set or map from a reply (the build
// writes the call in after every container's count: cmake/ThriftBoundReaders.cmake): the memory
// the filled container will hold, count times the size of one element in memory, is charged
// against what the reply may make (EvernoteBinaryProtocol::admitReplyMemory) before anything is
// reserved. The protocol alone checks the count against the bytes on the wire only, and an
// element can take hundreds of bytes in memory for one byte on the wire (an empty struct), so
// the bound is made where the element's type is known. Under any other protocol (a test store
// reading requests) the containers are filled as Thrift does.
#include <cstddef>
#include <cstdint>

#include <thrift/protocol/TProtocol.h>

namespace sns::clients::evernote {

// Charges `count` elements of `elementBytes` each to the reply `reader` reads, when it is the
// note service's reply protocol; throws a TProtocolException (SIZE_LIMIT) when they do not fit.
// `what` names the container in the error.
void admitReplyElements(apache::thrift::protocol::TProtocol* reader, uint32_t count, size_t elementBytes,
                        const char* what);

// The bytes one element of the container takes: a vector's slot, or a set's or map's tree node
// (its value and the node's links and colour).
template <class Container>
constexpr size_t replyElementBytes() {
    if constexpr (requires { typename Container::key_type; })
        return sizeof(typename Container::value_type) + 4 * sizeof(void*);
    else return sizeof(typename Container::value_type);
}

template <class Container>
constexpr const char* replyContainerName() {
    if constexpr (requires { typename Container::mapped_type; }) return "map";
    else if constexpr (requires { typename Container::key_type; }) return "set";
    else return "list";
}

template <class Container>
void admitReplyContainer(apache::thrift::protocol::TProtocol* reader, const Container& /*container*/, uint32_t count) {
    admitReplyElements(reader, count, replyElementBytes<Container>(), replyContainerName<Container>());
}

}  // namespace sns::clients::evernote
