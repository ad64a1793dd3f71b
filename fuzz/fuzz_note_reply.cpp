// The note service's replies come from the network: any bytes, read as the reply to any of the
// calls the note sharer makes, must give a result or a Thrift error (TException), never a crash,
// an undefined-behaviour finding (an unknown type byte loaded as an enum) or an allocation out of
// proportion to the reply: what the read holds at once may not pass kMemoryPerByte times the
// reply's size and kMemoryAllowance beside (a looser bound than the protocol keeps, so that only
// a real excess is reported). The first byte picks the call.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sanitizer/allocator_interface.h>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "src/sns/clients/evernote/EvernoteBinaryProtocol.h"
#include "src/sns/clients/evernote/EvernoteReplyTransport.h"

namespace edam = sns::clients::evernote::edam;

namespace {

constexpr int64_t kMemoryPerByte = 8;
constexpr int64_t kMemoryAllowance = int64_t{2} << 20;

// The bytes the read holds at once, counted by the sanitizer's hooks while `watching`; the
// target runs on one thread.
bool watching = false;
int64_t held = 0, peakHeld = 0;

void noteAllocation(const volatile void*, size_t size) {
    if (!watching) return;
    held += static_cast<int64_t>(size);
    if (held > peakHeld) peakHeld = held;
}

void noteRelease(const volatile void* block) {
    if (watching) held -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}

void readReply(uint8_t call, const std::shared_ptr<sns::clients::evernote::EvernoteBinaryProtocol>& protocol) {
    switch (call % 4) {
        case 0: (void)edam::EDAMUserStoreClient(protocol).recv_checkVersion(); break;
        case 1: {
            edam::EDAMAuthenticationResult result;
            edam::EDAMUserStoreClient(protocol).recv_authenticate(result);
            break;
        }
        case 2: {
            std::vector<edam::EDAMNotebook> notebooks;
            edam::EDAMNoteStoreClient(protocol).recv_listNotebooks(notebooks);
            break;
        }
        default: {
            edam::EDAMNote note;
            edam::EDAMNoteStoreClient(protocol).recv_createNote(note);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without the hooks (the sanitizer's few slots taken) the read is still fuzzed, unmeasured.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&noteAllocation, &noteRelease) != 0;
    if (size == 0) return 0;
    auto transport = std::make_shared<sns::clients::evernote::EvernoteReplyTransport>();
    auto protocol = std::make_shared<sns::clients::evernote::EvernoteBinaryProtocol>(transport);
    try {
        transport->takeReply(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        held = peakHeld = 0;
        watching = true;
        readReply(data[0], protocol);
    } catch (const apache::thrift::TException& e) {
        // What the sharer does with a failed call: its text goes to the log.
        (void)std::string(e.what());
    }
    watching = false;
    if (hooked && peakHeld > kMemoryPerByte * static_cast<int64_t>(size) + kMemoryAllowance) {
        std::fprintf(stderr, "a reply of %zu bytes held %lld bytes at once while it was read\n", size,
                     static_cast<long long>(peakHeld));
        __builtin_trap();
    }
    return 0;
}
