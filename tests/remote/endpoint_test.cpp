// SPDX-License-Identifier: GPL-3.0-or-later
// Endpoints as operators write them, and the loopback rule.
#include <gtest/gtest.h>

#include "remote/endpoint.h"

namespace {

TEST(Endpoint, ReadsPortAloneIpv4AndBracketedIpv6) {
    struct Case {
        const char* text;
        const char* address;  // null: refused
        int port;
    };
    // A bare port gets the loopback address, and 65536 is refused as one past the highest port.
    // "::1:4532" is refused because without brackets the port's colon can't be told from the
    // address's own.
    const Case cases[] = {
        {"4532", "127.0.0.1", 4532},
        {"0", "127.0.0.1", 0},
        {"127.0.0.1:4532", "127.0.0.1", 4532},
        {"0.0.0.0:6789", "0.0.0.0", 6789},
        {"[::1]:4532", "::1", 4532},
        {"[::]:4532", "::", 4532},
        {"localhost:4532", "localhost", 4532},
        {"65536", nullptr, 0},
        {"45a2", nullptr, 0},
        {"", nullptr, 0},
        {"127.0.0.1:", nullptr, 0},
        {":4532", nullptr, 0},
        {"::1:4532", nullptr, 0},
        {"[::1]4532", nullptr, 0},
        {"[nonsense]:4532", nullptr, 0},
        {"[::1", nullptr, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto e = remote::parseEndpoint(c.text, error);
        // A refused row must also leave a reason in `error`; `continue` then keeps the empty
        // result from being dereferenced below.
        if (!c.address) {
            EXPECT_FALSE(e) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(e) << c.text << ": " << error;
        EXPECT_EQ(e->address, c.address);
        EXPECT_EQ(e->port, c.port);
    }
    // The brackets come back for IPv6, so the text matches a form accepted in the table above.
    EXPECT_EQ((remote::Endpoint{"::1", 4532}.text()), "[::1]:4532");
}

TEST(Endpoint, OnlyLoopbackIsOpenWithoutAllowRemote) {
    for (const char* a : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1", "localhost"})
        EXPECT_TRUE(remote::isLoopback(a)) << a;
    for (const char* a : {"0.0.0.0", "::", "192.168.1.5", "128.0.0.1", "::2", "example.org", ""})
        EXPECT_FALSE(remote::isLoopback(a)) << a;
    const remote::Endpoint any{"0.0.0.0", 4532};
    // An empty string means permission; otherwise the text names the option, the endpoint and the
    // flag that lifts the refusal.
    const std::string refusal = remote::remoteRefusal(any, false, "--rigctld");
    EXPECT_NE(refusal.find("--rigctld 0.0.0.0:4532"), std::string::npos);
    EXPECT_NE(refusal.find("--allow-remote"), std::string::npos);
    EXPECT_EQ(remote::remoteRefusal(any, true, "--rigctld"), "");
    EXPECT_EQ(remote::remoteRefusal({"127.0.0.1", 4532}, false, "--rigctld"), "");
}

}  // namespace
