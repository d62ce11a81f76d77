// Downloading one file over https, http or file:// with libcurl.
//
// Redirects are followed up to kMaxRedirects, never from https to
// anything else and never to file://. The connection must be made within
// 10 s, and a transfer that receives nothing for 30 s is given up. TLS
// certificates and host names are always verified (with the CA bundle of
// SSL_CERT_FILE or the directory SSL_CERT_DIR when set); proxies come from
// the environment as libcurl reads it (http_proxy, https_proxy, all_proxy,
// no_proxy, SOCKS included). file:// reads a local file, no network.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace archives {

inline constexpr long kMaxRedirects = 5;

struct FetchOptions {
  // A body larger than this fails.
  std::uint64_t maxBytes = 0;
  // Bytes received so far and the total (0 while unknown), a few times a
  // second and once at the end.
  std::function<void(std::uint64_t received, std::uint64_t total)> progress;
  // Set (by a signal handler) to give up at once.
  const volatile std::sig_atomic_t* stop = nullptr;
};

// Takes each piece of the body in order; a failure ends the transfer with
// its error.
using Sink = std::function<base::Status(std::string_view)>;

// Fetches url into sink. The error is the reason alone ("HTTP status 404",
// "larger than 1.00 MiB", libcurl's account), for the caller to put after
// the address it shows.
base::Status Fetch(const std::string& url, const Sink& sink, const FetchOptions& options);

}  // namespace archives
