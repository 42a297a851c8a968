/*
 * Writes a verified package to disk and starts it as an installer. package_kind reads the first
 * bytes, and that kind fixes both the file name and the launch command; install makes a fresh
 * owner-only folder under the staging root, writes the bytes there, launches the file through the
 * configured launcher and then runs after_launch.
 */
#include "shell/updater/installer.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace keltrin::shell::updater {
namespace {

// The leading bytes package_kind takes for an MSI package; it tests them before the two-byte check
// for a setup program.
constexpr std::uint8_t kCompoundFile[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// False when the data is shorter than the magic, so an empty package matches no kind.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::string random_suffix() {
  std::uint8_t bytes[8];
  // Idempotent and safe from any thread; the random source needs it first.
  [[maybe_unused]] const int ready = sodium_init();
  randombytes_buf(bytes, sizeof(bytes));
  std::string hex;
  for (const auto b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

// A folder that did not exist before this call: its name is fresh and creating it is atomic, so
// nobody else's file can already be waiting in it.
Result<std::filesystem::path> fresh_folder(const std::filesystem::path& root) {
  // A false return with no error means the name was already taken, since create_directory does not
  // fail on an existing folder, so another random name is tried, up to eight times; a real error
  // ends the search at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto folder = root / fmt::format("keltrin-update-{}", random_suffix());
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) {
      // The folder is limited to its owner before the package file is created in it.
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
      return folder;
    }
    if (error) return Err(fmt::format("could not create a folder for the update: {}", error.message()));
  }
  return Err("could not create a folder for the update");
}

// Arguments travel as UTF-8; a path's native narrow form on Windows is the ANSI code page instead.
std::string utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Result<PackageKind> package_kind(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPe[] = {'M', 'Z'};
  static constexpr std::uint8_t kElf[] = {0x7F, 'E', 'L', 'F'};
  static constexpr std::uint8_t kScript[] = {'#', '!'};
  if (starts_with(bytes, kCompoundFile)) return PackageKind::Msi;
  if (starts_with(bytes, kPe)) return PackageKind::WindowsSetup;
  if (starts_with(bytes, kElf) || starts_with(bytes, kScript)) return PackageKind::LinuxProgram;
  return Err("the package is neither an MSI package nor a setup program");
}

std::string package_file_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::Msi:
      return "keltrin-update.msi";
    case PackageKind::WindowsSetup:
      return "keltrin-update-setup.exe";
    case PackageKind::LinuxProgram:
      // A Linux program falls out of the switch to the plain name, without an extension.
      break;
  }
  return "keltrin-update";
}

platform::ProcessLaunch install_command(PackageKind kind, const std::filesystem::path& file) {
  switch (kind) {
    case PackageKind::Msi:
      // msiexec gets the path as a UTF-8 argument with /i and /passive; a setup program or a Linux
      // program is itself the executable.
      return {"msiexec.exe", {"/i", utf8(file), "/passive"}};
    case PackageKind::WindowsSetup:
      return {file, {"/update", "/passive"}};
    case PackageKind::LinuxProgram:
      break;
  }
  return {file, {"--update"}};
}

Installer::Installer(Options options) : options_(std::move(options)) {
  if (options_.staging_root.empty()) {
    std::error_code error;
    options_.staging_root = std::filesystem::temp_directory_path(error);
  }
  if (!options_.launcher) options_.launcher = &platform::system_process_launcher();
  if (!options_.after_launch)
    options_.after_launch = [] {
      // The default ends the process only where the platform says its installer needs that;
      // elsewhere install returns normally.
      if (platform::installer_needs_exit()) platform::exit_process(0);
    };
}

Result<void> Installer::install(const VerifiedPackage& package) const {
  // The kind is decided before anything touches the disk, so an unrecognised package leaves no
  // folder behind.
  KELTRIN_TRY_ASSIGN(const PackageKind kind, package_kind(package.bytes()));
  KELTRIN_TRY_ASSIGN(const std::filesystem::path folder, fresh_folder(options_.staging_root));
  const auto file = folder / package_file_name(kind);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(package.bytes().data()),
              static_cast<std::streamsize>(package.bytes().size()));
    // Closing before testing the stream lets a failed final flush show up in the check below.
    out.close();
    if (!out) return Err(fmt::format("could not write the update to {}", utf8(file)));
  }
  std::error_code error;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                               error);
  auto launched = options_.launcher->launch(install_command(kind, file));
  if (!launched) return Err(fmt::format("could not start the installer: {}", launched.error()));
  // Runs only after a successful launch; with the default it may end the process, in which case
  // install never returns.
  options_.after_launch();
  return {};
}

}  // namespace keltrin::shell::updater
