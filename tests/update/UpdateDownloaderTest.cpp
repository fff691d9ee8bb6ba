/*
 * Runs isAllowedAddress over a table of addresses: https may name a remote host, while plain http
 * is accepted for loopback hosts.
 */
#include "update/UpdateDownloader.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

// Checked without any transfer: only the rule for addresses.
TEST(UpdateDownloader, OnlyHttpsOrLoopbackHttp) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.org/appcast.xml", true},
        {"HTTPS://updates.example.org/appcast.xml", true},
        {"http://updates.example.org/appcast.xml", false},
        {"http://127.0.0.1:8080/appcast.xml", true},
        {"http://127.5.6.7/appcast.xml", true},
        {"http://[::1]:8080/appcast.xml", true},
        {"http://localhost/appcast.xml", true},
        {"http://localhost.example.org/appcast.xml", false},
        {"http://10.0.0.1/appcast.xml", false},
        {"ftp://127.0.0.1/appcast.xml", false},
        {"file:///tmp/appcast.xml", false},
        {"appcast.xml", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDownloader::isAllowedAddress(QUrl(c.url)), c.allowed) << c.url;
    }
}

} // namespace
} // namespace sorv
