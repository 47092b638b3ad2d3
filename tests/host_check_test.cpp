// The Host names the explorer answers to, and the name part of a header.
#include "explorer/host_check.h"

#include <gtest/gtest.h>

namespace {

TEST(HostCheck, AddressesLocalhostAndTheAllowedNamesOnly) {
    // Mixed case here and "CLASS.example:8765" below show that case is ignored on both sides and
    // the port dropped. An allowed name covers itself alone, so "x.class.example" is refused,
    // while "a.b.localhost" passes.
    const std::vector<std::string> allowed{"Class.Example"};
    const struct {
        const char* name;
        const char* host;
        bool allowed;
    } cases[] = {
        {"IPv4WithPort", "127.0.0.1:8765", true},
        {"IPv4OfAnotherMachine", "192.0.2.7", true},
        {"IPv6Bracketed", "[::1]:8765", true},
        {"IPv4MappedIPv6", "[::ffff:127.0.0.1]", true},
        {"Localhost", "localhost", true},
        {"LocalhostAbsolute", "localhost.:80", true},
        {"UnderLocalhost", "a.b.localhost", true},
        {"AllowedAnyCase", "CLASS.example:8765", true},
        {"Foreign", "evil.example", false},
        {"EndsLikeLocalhost", "evillocalhost", false},
        {"AllowedAsSuffixOnly", "x.class.example", false},
        {"Empty", "", false},
        {"PortOnly", ":8765", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host_allowed(c.host, allowed), c.allowed) << c.name;
}

TEST(HostCheck, TheNamePartIsWithoutPortAndBrackets) {
    EXPECT_EQ(host_name_of("example.org:80"), "example.org");
    EXPECT_EQ(host_name_of("[::1]:80"), "::1");
    // Without brackets, several colons mean a bare IPv6 address, not a port: cutting at the last
    // colon, as for "example.org:80", would leave only ":" of it.
    EXPECT_EQ(host_name_of("::1"), "::1");
    EXPECT_EQ(host_name_of("example.org"), "example.org");
}

}  // namespace
