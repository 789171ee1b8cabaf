#include "kit/terminal/pipe_codes.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "kit/platform/files.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

struct PipeCode {
  char letter;
  std::int16_t foreground;
};

// No code for black and none for a background.
constexpr PipeCode kPipeCodes[] = {
    {'b', 1}, {'g', 2},  {'c', 3},  {'r', 4},  {'m', 5},  {'y', 6},  {'w', 7},  {'L', 8},
    {'B', 9}, {'G', 10}, {'C', 11}, {'R', 12}, {'M', 13}, {'Y', 14}, {'W', 15},
};

const PipeCode* FindPipeCode(char letter) {
  for (const PipeCode& code : kPipeCodes)
    if (code.letter == letter) return &code;
  return nullptr;
}

constexpr std::size_t kFileBlock = 32000;

// A screen file counts only when it is there and opens for reading; a
// directory of that name does not.
bool Readable(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in != nullptr) std::fclose(in);
  return in != nullptr;
}

std::int16_t ShowNamed(Session& s, const std::string& name) {
  if (!Readable(ResolveDosPath(name))) return -1;
  SendFile(s, name);
  return 0;
}

// A dot anywhere in the name, a directory's included, counts as an extension.
std::string WithDefaultExtension(std::string name, const char* extension) {
  if (name.find('.') == std::string::npos) name += extension;
  return name;
}

}  // namespace

// The background is the one the local screen has at each code, so a code
// changes only the foreground. A "|" before anything but a code letter is
// text, and the byte after it is looked at again as ordinary text.
void ApplyPipeCodes(Session& s, std::string_view text) {
  std::string_view rest = text;
  for (;;) {
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
      EmitText(s, rest);
      return;
    }
    EmitText(s, rest.substr(0, bar));
    const PipeCode* code = bar + 1 < rest.size() ? FindPipeCode(rest[bar + 1]) : nullptr;
    if (code) {
      SetColor(s, code->foreground, static_cast<std::int16_t>(s.emulator.CurAttr / 16));
      rest.remove_prefix(bar + 2);
    } else {
      EmitText(s, "|");
      rest.remove_prefix(bar + 1);
    }
  }
}

std::int16_t ShowAnsiFile(Session& s, std::string name) {
  return ShowNamed(s, WithDefaultExtension(std::move(name), ".ANS"));
}

std::int16_t ShowAvatarFile(Session& s, std::string name) {
  return ShowNamed(s, WithDefaultExtension(std::move(name), ".AVT"));
}

std::int16_t ShowFile(Session& s, const std::string& name) { return ShowNamed(s, name); }

// Sent as it is, through the pump only: no macros, no pipe codes. One block
// is held at a time; the last block is what is left after the full ones,
// empty when the length is a multiple of the block.
void SendFile(Session& s, const std::string& name) {
  const std::string path = ResolveDosPath(name);
  if (!Readable(path)) return;
  // Closed however the sending ends: a hang-up ends the call from EmitText.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                           &std::fclose);
  if (!in) return;
  std::string block(kFileBlock, '\0');
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, kFileBlock, in.get());
    EmitText(s, std::string_view(block.data(), got));
    if (got < kFileBlock) return;
  }
}

}  // namespace doorkit
