// An updater over a scripted HTTP client, offering a signed package, with a recording launcher.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "shell/updater/updater.h"
#include "support/fakes.h"
#include "support/signing.h"
#include "support/temp_dir.h"

namespace keltrin::test {

// Kept as plain text with its placeholders; check_url() is this template filled with
// default_target() and the version updater() sets.
inline constexpr const char* kEndpoint = "https://updates.test/api/update/{{target}}/{{current_version}}";
inline constexpr const char* kPackageUrl = "https://updates.test/pkg";

// 1000 bytes the Linux install step takes for a program.
inline std::string package_bytes() {
  // The script lines come first; resize pads with '#' to exactly 1000 bytes.
  std::string bytes = "#!/bin/sh\necho installing\n";
  bytes.resize(1000, '#');
  return bytes;
}

// Doubled braces are fmt escapes that become JSON braces; the one platform entry is keyed by
// default_target().
inline std::string release_json(std::string_view version, std::string_view url, std::string_view signature) {
  return fmt::format(R"({{"version":"{}","notes":"Faster playback","pub_date":"2026-01-05T09:30:00Z",)"
                     R"("platforms":{{"{}":{{"url":"{}","signature":"{}"}}}}}})",
                     version, shell::updater::default_target(), url, signature);
}

inline std::string check_url() {
  return fmt::format("https://updates.test/api/update/{}/0.0.20", shell::updater::default_target());
}

class UpdateFixture {
 public:
  UpdateFixture() : http(std::make_shared<ScriptedHttp>()) {}

  // Offers version 0.0.21 whose package arrives in `pieces`, signed over `signed_bytes`.
  void offer(std::vector<std::string> pieces, bool announce_length, const std::string& signed_bytes) {
    // The signature covers signed_bytes, which a test can make differ from the joined pieces.
    http->responses[check_url()] = {
        200, {release_json("0.0.21", kPackageUrl, key.signature_base64(signed_bytes))}};
    http->responses[kPackageUrl] = {200, std::move(pieces), announce_length};
  }

  std::shared_ptr<shell::updater::Updater> updater() {
    shell::updater::UpdaterSettings settings;
    settings.endpoints = {kEndpoint};
    settings.pubkey = key.public_key_base64();
    // Must stay 0.0.20 to match check_url(), while offer() announces the newer 0.0.21.
    settings.current_version = "0.0.20";
    shell::updater::Installer::Options options;
    options.staging_root = staging.path();
    // Stored as a raw pointer, so the fixture must outlive the updater it makes.
    options.launcher = &launcher;
    options.after_launch = [] {};
    auto made =
        shell::updater::Updater::create(settings, http, std::make_shared<shell::updater::Installer>(options));
    // nullptr when create fails, so a test can assert on the pointer.
    return made ? *made : nullptr;
  }

  SigningKey key;
  std::shared_ptr<ScriptedHttp> http;
  RecordingLauncher launcher;
  testing::TempDir staging;
};

}  // namespace keltrin::test
