#pragma once
// The multipart readers live with the loopback server under tools/; tests include them from here.
#include "tools/httpserver/MultipartParser.h"
