// The install step: hands a verified package to the system.
//
// The package's bytes are written to a new file in a new folder of this user's temporary folder
// (created for this install alone, so no other file can stand in its place) and that file is
// started: an MSI package through the system's msiexec in passive mode, a Windows setup program in
// its update mode, passive; a Linux program with its update flag. Which one is decided by the
// package's own first bytes. Where the system needs the program gone while the installer runs
// (Windows), the process then ends with exit code 0.
//
// Thread safety: install may be called from any thread; it touches only its own new folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/process_launch.h"
#include "util/result.h"

namespace keltrin::shell::updater {

// Bytes that passed the signature check. Only the updater makes one, after verifying them.
class VerifiedPackage {
 public:
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }
  const std::string& version() const { return version_; }

 private:
  friend class Updater;
  VerifiedPackage(std::string bytes, std::string version)
      : bytes_(std::move(bytes)), version_(std::move(version)) {}
  std::string bytes_;
  std::string version_;
};

enum class PackageKind { Msi, WindowsSetup, LinuxProgram };

// The kind from the package's first bytes; fails for anything that is no installer.
Result<PackageKind> package_kind(std::span<const std::uint8_t> bytes);

// The file name the package is written under, and the program started for it.
std::string package_file_name(PackageKind kind);
platform::ProcessLaunch install_command(PackageKind kind, const std::filesystem::path& file);

class Installer {
 public:
  struct Options {
    std::filesystem::path staging_root;             // default: the system's temporary folder
    platform::ProcessLauncher* launcher = nullptr;  // default: the system's
    // Run once the installer has started; default: end the process with exit code 0 where the
    // system's installer needs that.
    std::function<void()> after_launch;
  };
  Installer() : Installer(Options{}) {}
  explicit Installer(Options options);

  Result<void> install(const VerifiedPackage& package) const;

 private:
  Options options_;
};

}  // namespace keltrin::shell::updater
