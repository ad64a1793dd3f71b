#pragma once
// Include in exactly one source file of a program built with the leak checker.
//
// Fontconfig, Pango and Cairo keep process-wide font caches that live until exit; resetting
// them at exit races with their own clean-up, so the leak checker is told to ignore them. The
// HEVC encoder (x265) that the picture tests write HEIF photos with leaves a few buffers behind
// each encoder it closes.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libx265.so\n";
}
