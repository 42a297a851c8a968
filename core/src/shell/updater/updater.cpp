/*
 * Builds the updater from its settings, asks endpoints for a release description, downloads and
 * verifies a package and passes it to the install step. Both transfers go through HttpClient::get
 * with two callbacks backed by a Collector: on_head refuses an announced length over the cap and
 * on_piece refuses a body once it would grow past it, so neither body is held beyond its cap.
 * check_endpoint checks status, version, target and package address before it builds an Update.
 * download verifies the signature over exactly the collected bytes before building a
 * VerifiedPackage. bound turns a request's limits into the deadline and failure text that the
 * update threads use for a call that waits too long.
 */
#include "shell/updater/updater.h"

#include <fmt/format.h>

#include "shell/app_config.h"
#include "shell/updater/release.h"

namespace keltrin::shell::updater {
namespace {

// Collects a body, refusing one that grows past `limit`.
struct Collector {
  std::uint64_t limit;
  std::string what;
  std::string body;

  // Only an announced length is checked here; when the server gives none, add alone enforces the
  // cap.
  Result<void> check_length(const ResponseHead& head) const {
    if (head.content_length && *head.content_length > limit)
      return Err(fmt::format("{} is larger than {} bytes", what, limit));
    return {};
  }
  Result<void> add(std::string_view piece) {
    // Equal to the cap passes: with a 1048576-byte cap, a body of 1048000 bytes plus a 1000-byte
    // piece is 1049000 and fails, while a 576-byte piece fits exactly.
    if (body.size() + piece.size() > limit)
      return Err(fmt::format("{} is larger than {} bytes", what, limit));
    body.append(piece);
    return {};
  }
};

CallBound bound(const std::string& url, const RequestLimits& limits, TransferWatch::Clock::time_point asked) {
  // The watch starts at the asking moment and is asked at that same moment, so left is the whole
  // bound.
  const TransferWatch watch(limits, asked);
  const auto left = watch.time_left(asked);
  // No bound gives time_point::max, which CallQueue::next_deadline skips, so such a call may wait
  // as long as it takes.
  if (!left) return {TransferWatch::Clock::time_point::max(), {}};
  const auto deadline = asked + *left;
  // The failure is the watch's own text at the deadline, worded like the HTTP client's, so a call
  // that ends while waiting reads like one that timed out in transfer; with the 60 s description
  // limit asked at t, the deadline is t+60s.
  return {deadline, fmt::format("could not fetch {}: {}", url, watch.overdue(deadline).value_or(""))};
}

}  // namespace

std::string_view default_target() {
#ifdef _WIN32
  return "windows-x86_64";
#else
  return "linux-x86_64";
#endif
}

Updater::Updater(UpdaterSettings settings, PublicKey key, Version current, std::shared_ptr<HttpClient> http,
                 std::shared_ptr<Installer> installer)
    : settings_(std::move(settings)),
      key_(key),
      current_(std::move(current)),
      http_(std::move(http)),
      installer_(std::move(installer)) {}

Result<std::shared_ptr<Updater>> Updater::create(UpdaterSettings settings, std::shared_ptr<HttpClient> http,
                                                 std::shared_ptr<Installer> installer) {
  // The checks run in order and the first failure is returned. The constructor is private, which
  // is why a plain new is used instead of make_shared.
  if (settings.endpoints.empty()) return Err("the updater has no endpoint");
  for (const auto& endpoint : settings.endpoints)
    if (!allowed_address(endpoint, settings.http))
      return Err(fmt::format("the endpoint `{}` is not an https address", endpoint));
  auto key = decode_public_key(settings.pubkey);
  if (!key) return Err(fmt::format("the updater's public key is unusable: {}", key.error()));
  auto current = parse_version(settings.current_version);
  if (!current) return Err(fmt::format("the current version {}", current.error()));
  if (settings.target.empty()) return Err("the updater has no target");
  return std::shared_ptr<Updater>(
      new Updater(std::move(settings), *key, std::move(*current), std::move(http), std::move(installer)));
}

Result<std::optional<Update>> Updater::check(const CallStart& call) const {
  // Starting as an error means an empty endpoint list yields it. When every endpoint fails, the
  // last one's error is returned.
  Result<std::optional<Update>> outcome = Err("the updater has no endpoint");
  // The first endpoint that gives an answer decides; the next one is asked only after a failure.
  for (const auto& endpoint : settings_.endpoints) {
    outcome = check_endpoint(endpoint, call);
    // A 204 or an answer that is not newer is a success (an empty optional), so it also stops the
    // loop.
    if (outcome) break;
  }
  return outcome;
}

Result<std::optional<Update>> Updater::check_endpoint(const std::string& endpoint,
                                                      const CallStart& call) const {
  const auto url = updater_url(endpoint, settings_.target, settings_.current_version);
  Collector description{settings_.max_description_bytes, "the release description", {}};
  const auto on_head = [&](const ResponseHead& head) { return description.check_length(head); };
  const auto on_piece = [&](std::string_view piece) { return description.add(piece); };
  KELTRIN_TRY_ASSIGN(
      const ResponseHead head,
      http_->get(url, "application/json", settings_.description_limits, call, on_head, on_piece));
  // Checked before the 200 test; any body that came with the 204 is ignored.
  if (head.status == 204) return std::optional<Update>();
  if (head.status != 200)
    return Err(fmt::format("the update server answered {} with status {}", url, head.status));
  KELTRIN_TRY_ASSIGN(Release release, parse_release(description.body));
  // An equal version is no update, just as an older one is not.
  if (release.version <= current_) return std::optional<Update>();
  const auto package = release.platforms.find(settings_.target);
  if (package == release.platforms.end())
    return Err(fmt::format("the release description has no package for {}", settings_.target));
  if (!allowed_address(package->second.url, settings_.http))
    return Err(fmt::format("the package address `{}` is not an https address", package->second.url));
  Update update;
  update.current_version = settings_.current_version;
  update.version = release.version_text;
  update.date = release.pub_date;
  update.body = release.notes;
  update.target = settings_.target;
  update.download_url = package->second.url;
  update.signature = package->second.signature;
  update.raw_json = std::move(release.raw);
  return std::optional<Update>(std::move(update));
}

Result<VerifiedPackage> Updater::download(const Update& update, const DownloadEvents& events,
                                          const CallStart& call) const {
  // Checked again here because download accepts any Update it is given, not only one built by
  // check_endpoint.
  if (!allowed_address(update.download_url, settings_.http))
    return Err(fmt::format("the package address `{}` is not an https address", update.download_url));
  Collector package{settings_.max_package_bytes, "the package", {}};
  std::optional<std::uint64_t> total;
  const auto on_head = [&](const ResponseHead& head) -> Result<void> {
    // The curl client calls on_head before the first piece, so an error page is refused before any
    // of it is collected.
    if (head.status != 200)
      return Err(
          fmt::format("the update server answered {} with status {}", update.download_url, head.status));
    if (auto fits = package.check_length(head); !fits) return fits;
    // Kept for on_chunk, which reports the same total with each piece.
    total = head.content_length;
    if (events.on_start) events.on_start(total);
    return {};
  };
  const auto on_piece = [&](std::string_view piece) -> Result<void> {
    if (auto added = package.add(piece); !added) return added;
    if (events.on_chunk) events.on_chunk(piece.size(), total);
    return {};
  };
  KELTRIN_TRY(http_->get(update.download_url, "application/octet-stream", settings_.package_limits, call,
                         on_head, on_piece));
  // Fires before verification, so a finished download can still fail on its signature.
  if (events.on_finish) events.on_finish();

  // A view over the body without a copy; the body is moved into the VerifiedPackage only after
  // verify has passed.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package.body.data()),
                                            package.body.size());
  KELTRIN_TRY_ASSIGN(const Signature signature, decode_signature(update.signature));
  KELTRIN_TRY(verify(key_, signature, bytes));
  return VerifiedPackage(std::move(package.body), update.version);
}

CallBound Updater::check_bound(TransferWatch::Clock::time_point asked) const {
  // The last endpoint's words: a check past its bound fails at each endpoint in turn.
  const auto url = updater_url(settings_.endpoints.back(), settings_.target, settings_.current_version);
  return bound(url, settings_.description_limits, asked);
}

CallBound Updater::download_bound(const Update& update, TransferWatch::Clock::time_point asked) const {
  return bound(update.download_url, settings_.package_limits, asked);
}

Result<void> Updater::install(const VerifiedPackage& package) const {
  return installer_->install(package);
}

Result<void> Updater::download_and_install(const Update& update, const DownloadEvents& events,
                                           const CallStart& call) const {
  KELTRIN_TRY_ASSIGN(const VerifiedPackage package, download(update, events, call));
  // A stop asked during the download prevents the install even when the package arrived and
  // verified.
  if (call.stop.stop_requested()) return Err(std::string(kClosingText));
  return install(package);
}

Result<std::shared_ptr<Updater>> system_updater(const AppContext& context) {
  const auto& config = context.config.updater;
  if (!config.active) return Err("the updater is not active");
  UpdaterSettings settings;
  settings.endpoints = config.endpoints;
  settings.pubkey = config.pubkey;
  settings.current_version = context.config.identity.version;
  settings.http.allow_plain_http = config.allow_plain_http;
  // Only the limits that are configured are overridden; the others keep kDescriptionLimits and
  // kPackageLimits.
  if (config.description_limit) settings.description_limits.total = *config.description_limit;
  if (config.download_stall_limit) settings.package_limits.stall = *config.download_stall_limit;
  // The client is built from the same HttpOptions that create uses to check the endpoint
  // addresses.
  auto http = make_http_client(settings.http);
  return Updater::create(std::move(settings), std::move(http), std::make_shared<Installer>());
}

}  // namespace keltrin::shell::updater
