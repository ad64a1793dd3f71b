#pragma once
// Test-time certificates live with the loopback server under tools/; tests include them from here.
#include "tools/httpserver/TlsTestCerts.h"
