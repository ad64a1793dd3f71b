#pragma once
// Proxy scripts as requests use them (the rest is HttpRequestEngine's, in
// HttpRequestProxies.cpp): the texts kept between requests and the evaluators that run them.

namespace common::http {

// Forgets every kept script text and gives every evaluator a fresh start (the shared one now,
// each thread's channel at its next question), so that a test meets nothing an earlier one left.
void resetProxyScriptsForTesting();

}  // namespace common::http
