// The note service's interface as this application speaks it: the structures, exceptions and
// calls of its user and note stores that the note sharer writes or reads. Every field is
// optional, so a structure writes only the fields that are set. The C++ is generated into the
// build tree (see CMakeLists.txt).

namespace cpp sns.clients.evernote.edam

const i16 EDAM_VERSION_MAJOR = 1
const i16 EDAM_VERSION_MINOR = 16

struct EDAMData {
  1: optional binary bodyHash,
  2: optional i32 size,
  3: optional binary body
}

struct EDAMResourceAttributes {
  1: optional string sourceURL
}

struct EDAMResource {
  1: optional string guid,
  2: optional string noteGuid,
  3: optional EDAMData data,
  4: optional string mime,
  5: optional i16 width,
  6: optional i16 height,
  7: optional i16 duration,
  8: optional bool active,
  9: optional EDAMData recognition,
  11: optional EDAMResourceAttributes attributes,
  12: optional i32 updateSequenceNum,
  13: optional EDAMData alternateData
}

struct EDAMNoteAttributes {
  1: optional i64 subjectDate,
  10: optional double latitude,
  11: optional double longitude,
  12: optional double altitude,
  13: optional string author,
  14: optional string source,
  15: optional string sourceURL,
  16: optional string sourceApplication
}

struct EDAMNote {
  1: optional string guid,
  2: optional string title,
  3: optional string content,
  4: optional binary contentHash,
  5: optional i32 contentLength,
  6: optional i64 created,
  7: optional i64 updated,
  8: optional i64 deleted,
  9: optional bool active,
  10: optional i32 updateSequenceNum,
  11: optional string notebookGuid,
  12: optional list<string> tagGuids,
  13: optional list<EDAMResource> resources,
  14: optional EDAMNoteAttributes attributes,
  15: optional list<string> tagNames
}

struct EDAMUser {
  14: optional string shardId
}

struct EDAMAuthenticationResult {
  1: optional i64 currentTime,
  2: optional string authenticationToken,
  3: optional i64 expiration,
  4: optional EDAMUser user
}

struct EDAMNotebook {
  1: optional string guid,
  6: optional bool defaultNotebook
}

exception EDAMUserException {
  1: optional i32 errorCode,
  2: optional string parameter
}

exception EDAMSystemException {
  1: optional i32 errorCode,
  2: optional string message
}

exception EDAMNotFoundException {
  1: optional string identifier,
  2: optional string key
}

service EDAMUserStore {
  bool checkVersion(1: string clientName, 2: i16 edamVersionMajor, 3: i16 edamVersionMinor),

  EDAMAuthenticationResult authenticate(1: string username, 2: string password, 3: string consumerKey,
                                        4: string consumerSecret)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException)
}

service EDAMNoteStore {
  list<EDAMNotebook> listNotebooks(1: string authenticationToken)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException),

  EDAMNote createNote(1: string authenticationToken, 2: EDAMNote note)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException,
            3: EDAMNotFoundException notFoundException)
}
