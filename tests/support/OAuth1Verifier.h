#pragma once
// The OAuth 1.0 verifier lives with the loopback server core (test peers and the fixture
// backend's routes share it); tests include it from here.
#include "tools/httpserver/OAuth1Verifier.h"
