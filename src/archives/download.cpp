/*
 * Runs one libcurl transfer to its end and turns the outcome into a short reason. Fetch hands both
 * callbacks one Transfer on its own stack: onData counts the body, enforces the size limit and
 * feeds the sink, while onProgress reports and checks the stop flag. A return value can only tell
 * libcurl to stop, so onData leaves its reason in the Transfer, where Fetch picks it up
 * afterwards.
 */
#include "archives/download.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "archives/libcurl.h"
#include "git/progress.h"

namespace archives {

namespace {

struct Transfer {
  const Sink* sink;
  const FetchOptions* options;
  std::uint64_t received = 0;
  std::optional<base::Error> failure;  // why the write callback stopped
};

extern "C" std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->received += n;
  // The piece is counted before it is passed on, so one that crosses the limit is refused whole:
  // with maxBytes 100 and 90 received, a piece of 20 makes 110 and the sink never sees it.
  // Returning 0 for a non-empty piece makes libcurl end with CURLE_WRITE_ERROR.
  if (t->received > t->options->maxBytes) {
    t->failure = base::Error("larger than " + git::FormatBytes(t->options->maxBytes));
    return 0;
  }
  if (auto taken = (*t->sink)(std::string_view(data, n)); !taken) {
    t->failure = taken.error();
    return 0;
  }
  return n;
}

extern "C" int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which Fetch reports as
  // "interrupted".
  if (t->options->stop != nullptr && *t->options->stop != 0) return 1;
  if (t->options->progress) {
    t->options->progress(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total));
  }
  return 0;
}

// A variable set to the empty string counts as unset, so libcurl keeps its own default for it.
const char* envOrNull(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

base::Status Fetch(const std::string& url, const Sink& sink, const FetchOptions& options) {
  const auto loaded = LoadCurl();
  if (!loaded) return base::Fail(loaded.error());
  const CurlApi& api = **loaded;
  const auto cleanup = [&api](CURL* h) { api.curl_easy_cleanup(h); };
  const std::unique_ptr<CURL, decltype(cleanup)> handle(api.curl_easy_init(), cleanup);
  if (!handle) return base::Fail("could not start libcurl");
  CURL* h = handle.get();

  Transfer transfer{&sink, &options, 0, std::nullopt};
  char why[CURL_ERROR_SIZE] = {};
  const bool secure = url.starts_with("https://");
  api.curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  api.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // A redirect never leaves https, so the sums cannot be swapped on the way.
  api.curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  api.curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api.curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  api.curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  api.curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  api.curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
  api.curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api.curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* file = envOrNull("SSL_CERT_FILE")) api.curl_easy_setopt(h, CURLOPT_CAINFO, file);
  if (const char* dir = envOrNull("SSL_CERT_DIR")) api.curl_easy_setopt(h, CURLOPT_CAPATH, dir);
  api.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api.curl_easy_setopt(h, CURLOPT_USERAGENT, "vesk++/1.0-alpha");
  api.curl_easy_setopt(h, CURLOPT_ERRORBUFFER, why);
  api.curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  api.curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // libcurl leaves progress calls off by default; without this neither the progress reports nor
  // the stop flag would work.
  api.curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  api.curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  api.curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode r = api.curl_easy_perform(h);
  long status = 0;
  api.curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (r == CURLE_WRITE_ERROR && transfer.failure) return base::Fail(*transfer.failure);
  if (r == CURLE_ABORTED_BY_CALLBACK) return base::Fail("interrupted");
  if (r == CURLE_HTTP_RETURNED_ERROR) return base::Fail("HTTP status " + std::to_string(status));
  if (r != CURLE_OK) return base::Fail(why[0] != '\0' ? std::string(why) : api.curl_easy_strerror(r));
  // CURLOPT_FAILONERROR covers only 400 and up, so other answers outside 2xx, such as a 300
  // without a Location, are caught here, when their body may already have reached the sink. A
  // file: URL has no HTTP status to test.
  if (!url.starts_with("file:") && (status < 200 || status > 299)) {
    return base::Fail("HTTP status " + std::to_string(status));
  }
  // Ends on a full count even where the total was unknown: 500 bytes give progress(500, 500).
  if (options.progress) options.progress(transfer.received, transfer.received);
  return {};
}

}  // namespace archives
