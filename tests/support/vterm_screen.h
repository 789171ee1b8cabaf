#pragma once
// An emulator that is not ours, for the screens tests compare: libvterm,
// fed the bytes a terminal gets and read back cell by cell. It stands for
// the caller's terminal of today's kind (an xterm-like terminal in UTF-8,
// or one that reads bytes as code page 437, as BBS terminals do: the bytes
// are then read through glibc's CP437 before libvterm sees them), and for
// what a terminal shows of a capture of the door's console.
#include <iconv.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit::testing {

// Bytes read as code page 437, written as UTF-8; control bytes stay.
inline std::string Cp437AsUtf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  std::string out(bytes.size() * 3, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size(), outLeft = out.size();
  char* at = out.data();
  iconv(cd, &in, &inLeft, &at, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Whether bytes are valid UTF-8 throughout.
inline bool ValidUtf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  char* at = out.data();
  std::size_t inLeft = bytes.size(), outLeft = out.size();
  const bool ok =
      iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  return ok;
}

// What the eye sees in one cell: a blank shows only its background. Colours
// are the terminal's indexes: 0-15 for the text (bold shown bright, the
// default light grey), 0-7 for the background (the default black).
struct SeenCell {
  char32_t ch = U' ';
  int fg = 7, bg = 0;
  bool blink = false;
  bool operator==(const SeenCell&) const = default;
};

class VtermScreen {
 public:
  enum class Reads { Utf8, Cp437 };

  VtermScreen(int rows, int cols, Reads reads) : reads_(reads), vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes) {
    const std::string text = reads_ == Reads::Cp437 ? Cp437AsUtf8(bytes) : std::string(bytes);
    vterm_input_write(vt_, text.data(), text.size());
  }

  // What the terminal sends back of itself (its answer to a cursor-position
  // request), taken once.
  std::string Answers() {
    std::string out(256, '\0');
    out.resize(vterm_output_read(vt_, out.data(), out.size()));
    return out;
  }

  // Rows and columns from 1.
  SeenCell At(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    SeenCell seen;
    seen.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    seen.bg = Index(cell.bg, 0);
    if (seen.ch == U' ') return seen;
    seen.fg = Index(cell.fg, 7);
    seen.blink = cell.attrs.blink;
    return seen;
  }
  // A row's text for messages, "?" for what is not ASCII.
  std::string Row(int row, int cols = 80) const {
    std::string out;
    for (int col = 1; col <= cols; ++col) {
      const char32_t ch = At(row, col).ch;
      out += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    return out;
  }

 private:
  static int Index(const VTermColor& c, int fallback) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c) ||
        !VTERM_COLOR_IS_INDEXED(&c))
      return fallback;
    return c.indexed.idx;
  }

  Reads reads_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace doorkit::testing
