#pragma once
// The scripted loopback HTTP/1.1 server lives with the tools (the fixture backend runs on it);
// tests keep including it from here.
#include "tools/httpserver/HttpTestServer.h"
