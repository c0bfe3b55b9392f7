/*
 * Drives a whole curl transfer and checks when the system's curl library appears in the process.
 * Global start and shutdown alone must leave it out, while a real fetch must bring it in and give
 * curl's own result code and body. The checks ask the dynamic loader directly, so each depends on
 * no earlier test in the same process having loaded the library.
 */
#include <gtest/gtest.h>

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool curlLoaded()
{
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so asking never
    // loads it. A handle obtained this way still adds a reference, which is why it is closed
    // again.
    void* library = dlopen(SLDC_CURL_SONAME, RTLD_NOLOAD | RTLD_LAZY);
    if (library)
        dlclose(library);
    return library != nullptr;
}

size_t appendTo(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    // curl takes any count other than the one it handed over as a write error and ends the
    // transfer.
    return size * count;
}

struct Fetched {
    CURLcode result = CURLE_OK;
    std::string body;
};

// Fetches a URL as the parser's net accessor does: through a multi handle, waiting on its sockets.
Fetched fetch(const std::string& url)
{
    Fetched fetched;
    EXPECT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    EXPECT_NE(multi, nullptr);
    EXPECT_NE(easy, nullptr);
    // curl keeps the pointer to this list without copying it, so the list is freed only after the
    // easy handle is gone.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    // One option of each kind of argument: pointer, function, long, large offset.
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendTo), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetched.body), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L), CURLE_OK);
    // The value must have the type curl_off_t, because the variadic call reads exactly that type
    // for a large option. 1 << 40 is 1 TiB, far above any body fetched here.
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{1} << 40), CURLE_OK);
    EXPECT_EQ(curl_multi_add_handle(multi, easy), CURLM_OK);
    // Starting at 1 makes the first perform happen; perform then writes 0 once the transfer has
    // ended, whether it succeeded or failed.
    for (int running = 1; running;) {
        EXPECT_EQ(curl_multi_perform(multi, &running), CURLM_OK);
        long timeout = 0;
        EXPECT_EQ(curl_multi_timeout(multi, &timeout), CURLM_OK);
        fd_set readSet, writeSet, errorSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        int maxFd = -1;
        EXPECT_EQ(curl_multi_fdset(multi, &readSet, &writeSet, &errorSet, &maxFd), CURLM_OK);
    }
    int left = 0;
    CURLMsg* message = curl_multi_info_read(multi, &left);
    EXPECT_NE(message, nullptr);
    // The message belongs to the multi handle and does not outlive the removal of the easy handle,
    // so the result is copied out first.
    if (message)
        fetched.result = message->data.result;
    long code = -1;
    EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code), CURLE_OK);
    EXPECT_EQ(curl_multi_remove_handle(multi, easy), CURLM_OK);
    curl_easy_cleanup(easy);
    EXPECT_EQ(curl_multi_cleanup(multi), CURLM_OK);
    curl_slist_free_all(headers);
    curl_global_cleanup();
    return fetched;
}

// Each test runs in a process of its own, so each starts with curl not loaded.
TEST(LazyCurl, StartAndShutdownAloneNeverLoadCurl)
{
    EXPECT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
    EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    curl_global_cleanup();
    curl_global_cleanup();
    curl_global_cleanup(); // one more than the starts, as curl allows
    EXPECT_FALSE(curlLoaded());
}

struct FetchCase {
    const char* name;
    bool local; // a file of the test's own, or the URL as given
    const char* url; // the file's bytes when local
    CURLcode result;
};

class LazyCurlFetch : public testing::TestWithParam<FetchCase> { };

TEST_P(LazyCurlFetch, FetchesThroughTheSystemCurlOnceAsked)
{
    const FetchCase& c = GetParam();
    std::string url = c.url;
    std::string path;
    if (c.local) {
        char name[] = "/tmp/sldc-lazycurl-XXXXXX";
        // mkstemp writes the chosen name over the X's in the array, so the path is taken from it
        // only afterwards.
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.url, std::char_traits<char>::length(c.url)),
                  static_cast<ssize_t>(std::char_traits<char>::length(c.url)));
        close(fd);
        path = name;
        url = "file://" + path;
    }
    EXPECT_FALSE(curlLoaded());
    Fetched fetched = fetch(url);
    EXPECT_TRUE(curlLoaded());
    EXPECT_EQ(fetched.result, c.result);
    EXPECT_EQ(fetched.body, c.local ? std::string(c.url) : std::string());
    if (!path.empty())
        std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Urls, LazyCurlFetch,
                         testing::Values(FetchCase{"LocalFile", true, "<a>fetched</a>", CURLE_OK},
                                         FetchCase{"RefusedConnection", false, "http://127.0.0.1:1/a.dtd",
                                                   CURLE_COULDNT_CONNECT}),
                         [](const testing::TestParamInfo<FetchCase>& info) { return info.param.name; });

} // namespace
