#pragma once
// Random (version 4) UUID texts in the platform's form: upper case,
// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" with Y one of 8, 9, A, B.
#include <functional>
#include <string>

namespace platform::crypto {

class Uuid {
public:
    using Generator = std::function<std::string()>;

    // A new UUID text from the current generator.
    static std::string create();
    // Tests: replace the generator (for a fixed sequence); an empty function restores the
    // random one. Process-wide.
    static void setGenerator(Generator generator);
    // The random generator itself, whatever is installed.
    static std::string random();
};

}  // namespace platform::crypto
