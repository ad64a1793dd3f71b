// The note service's replies come from the network: any bytes, read as the reply to any of the
// calls the note sharer makes, must give a result or a Thrift error (TException), never a crash,
// an undefined-behaviour finding (an unknown type byte loaded as an enum) or an allocation out of
// proportion to the reply (libFuzzer's malloc limit). The first byte picks the call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "src/sns/clients/evernote/EvernoteBinaryProtocol.h"
#include "src/sns/clients/evernote/EvernoteReplyTransport.h"

namespace edam = sns::clients::evernote::edam;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto transport = std::make_shared<sns::clients::evernote::EvernoteReplyTransport>();
    auto protocol = std::make_shared<sns::clients::evernote::EvernoteBinaryProtocol>(transport);
    try {
        transport->takeReply(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        switch (data[0] % 4) {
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
    } catch (const apache::thrift::TException& e) {
        // What the sharer does with a failed call: its text goes to the log.
        (void)std::string(e.what());
    }
    return 0;
}
