#include "include/request_guard.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    request_origin headers;
    const char* refusedBy; // the header named in the refusal, or null when the request passes
};

} // namespace

TEST(RequestGuard, RefusesWhatOtherPagesAndNamesSend)
{
    const Case cases[] = {
        // The control centre and curl: no such headers, or only our own Host.
        {{}, nullptr},
        {{"127.0.0.1:8765"}, nullptr},
        {{"localhost:8765"}, nullptr},
        {{"LocalHost:8765"}, nullptr},
        {{"[::1]:8765"}, nullptr},
        {{""}, nullptr},
        // DNS rebinding and other ports or hosts.
        {{"evil.example:8765"}, "Host"},
        {{"127.0.0.1"}, "Host"},
        {{"127.0.0.1:9000"}, "Host"},
        {{"127.0.0.1:87650"}, "Host"},
        {{"127.0.0.1:"}, "Host"},
        {{"127.0.0.2:8765"}, "Host"},
        {{"localhost.:8765"}, "Host"},
        {{"[::1]"}, "Host"},
        {{"[::1"}, "Host"},
        {{"user@127.0.0.1:8765"}, "Host"},
        // The console's own pages, and those of other origins.
        {{"127.0.0.1:8765", "http://127.0.0.1:8765"}, nullptr},
        {{"localhost:8765", "http://localhost:8765"}, nullptr},
        {{"127.0.0.1:8765", "http://evil.example"}, "Origin"},
        {{"127.0.0.1:8765", "http://127.0.0.1:9000"}, "Origin"},
        {{"127.0.0.1:8765", "https://127.0.0.1:8765"}, "Origin"},
        {{"127.0.0.1:8765", "null"}, "Origin"},
        {{"127.0.0.1:8765", "http://127.0.0.1:8765/"}, "Origin"},
        {{"evil.example:8765", "http://evil.example:8765"}, "Host"},
        // Browsers say where a request comes from, also when it carries no Origin.
        {{"127.0.0.1:8765", nullptr, "same-origin"}, nullptr},
        {{"127.0.0.1:8765", nullptr, "none"}, nullptr},
        {{"127.0.0.1:8765", nullptr, "same-site", "http://127.0.0.1:9000/"}, "Sec-Fetch-Site"},
        {{"127.0.0.1:8765", nullptr, "cross-site"}, "Sec-Fetch-Site"},
        {{"127.0.0.1:8765", nullptr, "Same-Origin"}, "Sec-Fetch-Site"},
        {{"127.0.0.1:8765", "http://127.0.0.1:8765", "same-origin", "http://127.0.0.1:8765/x.html"}, nullptr},
        // Older engines: the Referer alone.
        {{"127.0.0.1:8765", nullptr, nullptr, "http://127.0.0.1:8765/index.html"}, nullptr},
        {{"127.0.0.1:8765", nullptr, nullptr, "http://localhost:8765"}, nullptr},
        {{"127.0.0.1:8765", nullptr, nullptr, "http://127.0.0.1:8765?a=1"}, nullptr},
        {{"127.0.0.1:8765", nullptr, nullptr, "http://127.0.0.1:9000/"}, "Referer"},
        {{"127.0.0.1:8765", nullptr, nullptr, "http://127.0.0.1:87651/"}, "Referer"},
        {{"127.0.0.1:8765", nullptr, nullptr, "http://evil.example/http://127.0.0.1:8765/"}, "Referer"},
        {{"127.0.0.1:8765", nullptr, nullptr, "http://127.0.0.1:8765@evil.example/"}, "Referer"},
        {{"127.0.0.1:8765", nullptr, nullptr, "file:///home/user/page.html"}, "Referer"},
    };
    for (const Case& c : cases) {
        auto refusal = request_refusal(c.headers, 8765);
        std::string where = std::string("Host ") + (c.headers.host ? c.headers.host : "-") + ", Origin " +
                            (c.headers.origin ? c.headers.origin : "-") + ", Sec-Fetch-Site " +
                            (c.headers.sec_fetch_site ? c.headers.sec_fetch_site : "-") + ", Referer " +
                            (c.headers.referer ? c.headers.referer : "-");
        if (!c.refusedBy) {
            EXPECT_FALSE(refusal) << where << ": " << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal) << where;
        EXPECT_TRUE(refusal->starts_with(std::string("request refused (") + c.refusedBy + " ")) << *refusal;
    }
}

TEST(RequestGuard, PortEightyMayBeLeftOutAndTheLogShowsNoControlCharacters)
{
    EXPECT_FALSE(request_refusal({"localhost", "http://127.0.0.1"}, 80));
    EXPECT_FALSE(request_refusal({"localhost:80", "http://127.0.0.1:80"}, 80));
    auto refusal = request_refusal({"127.0.0.1:8765", "http://evil.example\x1b[2J"}, 8765);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, "request refused (Origin \"http://evil.example?[2J\"): another origin");
}
