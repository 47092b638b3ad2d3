// The Host names the explorer answers to, and the name part of a header.
#include "explorer/host_check.h"

#include <gtest/gtest.h>

namespace {

// An address passes whichever machine it names, without being listed. Under localhost a subdomain
// passes too, but only after a dot, so evillocalhost fails; a listed name must match whole, so
// x.class.example fails.
TEST(HostCheck, AddressesLocalhostAndTheAllowedNamesOnly) {
    // Mixed case on purpose: the row CLASS.example:8765 matches only if case is ignored on both
    // sides.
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
        // Malformed, whatever name they begin with.
        {"NameAfterTheBrackets", "[::1].evil.example", false},
        {"NameRightAfterTheBrackets", "[::1]evil.example:80", false},
        {"UserinfoBeforeAForeignName", "localhost:80@evil.example", false},
        {"UserinfoBeforeLocalhost", "evil.example@localhost", false},
        {"APath", "localhost/evil", false},
        {"AWordForPort", "localhost:http", false},
        {"IPv6WithoutBrackets", "::1", false},
        {"BracketsAroundAName", "[localhost]", false},
        {"AnUnclosedBracket", "[::1", false},
    };
    // Here allowed is the list of names and c.allowed the verdict expected of the row.
    for (const auto& c : cases) EXPECT_EQ(host_allowed(c.host, allowed), c.allowed) << c.name;
}

// Form alone is judged here, with no list of names. The port may be empty after its colon but
// holds digits only, and a percent sign needs two hex digits after it: x%41y passes, x%4 and x%4g
// do not.
TEST(HostCheck, WellFormedAsRfc9112HasIt) {
    const struct {
        const char* host;
        bool well_formed;
    } cases[] = {
        {"localhost", true},
        {"localhost:", true},
        {"127.0.0.1:8765", true},
        {"[::1]", true},
        {"[::1]:80", true},
        {"a-b.c_d~e", true},
        {"x%41y", true},
        {"x%4", false},
        {"x%4g", false},
        {"", false},
        {"[::1].evil.example", false},
        {"[::1]evil.example:80", false},
        {"a:80@b", false},
        {"a@b", false},
        {"a b", false},
        {"a:1:2", false},
        {"[v1.x]", false},
        {"[::1%25eth0]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host_well_formed(c.host), c.well_formed) << c.host;
}

// The colons of a bare ::1 belong to the address, so cutting at the last one as if a port followed
// would spoil it. The name is given back even though host_allowed() refuses that same text as a
// header.
TEST(HostCheck, TheNamePartIsWithoutPortAndBrackets) {
    EXPECT_EQ(host_name_of("example.org:80"), "example.org");
    EXPECT_EQ(host_name_of("[::1]:80"), "::1");
    EXPECT_EQ(host_name_of("::1"), "::1");
    EXPECT_EQ(host_name_of("example.org"), "example.org");
}

}  // namespace
