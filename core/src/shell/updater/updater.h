// The updater: asks the update server whether a newer version exists, downloads its package,
// verifies the package's minisign signature against the configured public key and hands exactly
// the verified bytes to the install step.
//
// The check asks each endpoint in turn (its "{{target}}" and "{{current_version}}" filled in) until
// one answers: 204 means no update; 200 carries a release description, whose version must be newer
// than the running one and which must hold a package for this target; any other answer, an
// unreachable server or an unusable description is an error. Every failed signature check fails
// with a text beginning "The signature verification failed".
//
// Thread safety: an Updater is only read after it is made; check, download, install may run on
// several threads at once (the start-up check and the settings view may overlap). The event
// callbacks run on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "shell/app_context.h"
#include "shell/updater/http_client.h"
#include "shell/updater/installer.h"
#include "shell/updater/minisign.h"
#include "shell/updater/version.h"
#include "util/result.h"

namespace keltrin::shell::updater {

// How long the updater waits on its server, the one place these bounds are set. A release
// description (at most 1 MiB) must arrive within 60 s in all. A package may take as long as it keeps
// coming, since a large one on a slow line takes minutes, but a download that brings less than
// 1 KiB in 30 s has stopped making progress and fails.
inline constexpr RequestLimits kDescriptionLimits{std::chrono::seconds(60), std::nullopt};
inline constexpr RequestLimits kPackageLimits{std::nullopt, std::chrono::seconds(30), 1024};

// This build's target name, the "{{target}}" of the endpoint and the key of its package in a
// release description: "windows-x86_64" or "linux-x86_64".
std::string_view default_target();

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // URL templates
  std::string pubkey;                  // Base64 of a minisign public-key file
  std::string current_version;
  std::string target{default_target()};
  HttpOptions http;
  RequestLimits description_limits = kDescriptionLimits;
  RequestLimits package_limits = kPackageLimits;
  std::uint64_t max_description_bytes = 1 << 20;
  std::uint64_t max_package_bytes = std::uint64_t{1} << 30;
};

// An offered update: what the check found, and everything the download needs.
struct Update {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::string body;  // the release notes
  std::string target;
  std::string download_url;
  std::string signature;  // Base64 of the signature file
  json::Value raw_json;   // the release description as the server sent it
};

struct DownloadEvents {
  // Once, when the server has answered, with the total length if it announced one.
  std::function<void(std::optional<std::uint64_t> total)> on_start;
  // Once per piece received: its length and the announced total.
  std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)> on_chunk;
  // Once, when the whole package has been received (before it is verified).
  std::function<void()> on_finish;
};

// By when a call asked at a moment must have begun, and the failure it ends with when it has not:
// the words its request would end with there. A deadline of time_point::max() means no bound.
struct CallBound {
  TransferWatch::Clock::time_point deadline;
  std::string failure;
};

class Updater {
 public:
  // Fails when the settings are unusable: no endpoint, an endpoint that is no https address, a
  // public key that does not decode, a current version that is no version.
  static Result<std::shared_ptr<Updater>> create(UpdaterSettings settings, std::shared_ptr<HttpClient> http,
                                                 std::shared_ptr<Installer> installer);

  // Each call's limits count from `call.asked`: a check must be answered within the description's
  // bound in all, whichever endpoint answers; a download's first stall window begins there.
  Result<std::optional<Update>> check(const CallStart& call = {}) const;
  // The package, downloaded and verified.
  Result<VerifiedPackage> download(const Update& update, const DownloadEvents& events,
                                   const CallStart& call = {}) const;
  Result<void> install(const VerifiedPackage& package) const;
  CallBound check_bound(TransferWatch::Clock::time_point asked) const;
  CallBound download_bound(const Update& update, TransferWatch::Clock::time_point asked) const;
  // Installs nothing once the call is stopped.
  Result<void> download_and_install(const Update& update, const DownloadEvents& events,
                                    const CallStart& call = {}) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  Updater(UpdaterSettings settings, PublicKey key, Version current, std::shared_ptr<HttpClient> http,
          std::shared_ptr<Installer> installer);
  Result<std::optional<Update>> check_endpoint(const std::string& endpoint, const CallStart& call) const;

  UpdaterSettings settings_;
  PublicKey key_;
  Version current_;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<Installer> installer_;
};

// The program's updater, from the application's configuration (its limits too, where the harness
// gives shorter ones for a test's server), with the build's HTTP client and the system's install
// step. Fails when the updater is not active or its configuration is unusable.
Result<std::shared_ptr<Updater>> system_updater(const AppContext& context);

}  // namespace keltrin::shell::updater
