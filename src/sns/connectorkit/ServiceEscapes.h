#pragma once
// The escapes the service connectors write into addresses and bodies. Each named set is a
// table of the bytes it leaves as they are, over the one percent-escape of the program; every
// other byte (so every byte of a multi-byte UTF-8 character) becomes "%XX".
#include <string>
#include <string_view>

namespace sns::services {

enum class ServiceEscape {
    // The platform's escaping of text in an address: RFC 3986's unreserved characters and
    // "!#$&'()*+,./:;=?@", the characters an address may carry as they are.
    PlatformUrl,
    // Parameter values in the Facebook and Renren addresses: the platform's set less
    // "!*'();:@&=+$,/?#", which leaves only the unreserved characters.
    FacebookSerializer,
    RenrenSerializer,
    // Renren's form values: the platform's set less "&+,/:;=?@#".
    RenrenValue,
    // Flickr's signed query values: the platform's set less "&".
    FlickrArgument,
    // Flickr's OAuth values: the platform's set less "`~!@#$^&*()=+[]\{}|;':",/<>?".
    FlickrOAuth,
};

std::string serviceEscape(std::string_view text, ServiceEscape set);

}  // namespace sns::services
