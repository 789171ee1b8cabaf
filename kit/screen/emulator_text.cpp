// The emulator's text path: the same result as the byte path over a whole
// text, but runs of ordinary bytes go straight into the screen's rows 16 at a
// time and an ESC [ sequence is read in one pass. Whatever is rare goes back
// to the byte path in emulator.cpp, which this file must always agree with.
#include <algorithm>
#include <array>
#include <bit>

#include "kit/screen/emulator.h"
#include "kit/screen/emulator_parts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace doorkit {

using namespace emulator_parts;

namespace {

#if defined(__SSE2__)
// Which of 16 bytes ground state acts on, one bit each.
unsigned GroundActions(__m128i v) {
  const __m128i fromBel = _mm_sub_epi8(v, _mm_set1_epi8(kBel));
  const __m128i belToCr = _mm_cmpeq_epi8(_mm_min_epu8(fromBel, _mm_set1_epi8(kCr - kBel)), fromBel);
  const __m128i vt = _mm_cmpeq_epi8(v, _mm_set1_epi8(11));
  __m128i hit = _mm_andnot_si128(vt, belToCr);
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(kAvatarLead)));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(kRepeatLead)));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(kEsc)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// 16 ones then 16 zeros: from offset 16 - n, a mask of the first n cells.
alignas(16) constexpr std::array<std::uint16_t, 32> kFirstCells = {
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// Writes the first n (0-16) of 16 bytes as cells; the other cells keep what
// they hold, so the run's length costs no branch.
void PutSixteen(Cell* row, __m128i bytes, __m128i attr, unsigned n) {
  const auto* mask = reinterpret_cast<const __m128i*>(kFirstCells.data() + 16 - n);
  auto* cells = reinterpret_cast<__m128i*>(row);
  const __m128i low = _mm_unpacklo_epi8(bytes, attr), high = _mm_unpackhi_epi8(bytes, attr);
  const __m128i keepLow = _mm_loadu_si128(mask), keepHigh = _mm_loadu_si128(mask + 1);
  _mm_storeu_si128(cells, _mm_or_si128(_mm_and_si128(keepLow, low),
                                       _mm_andnot_si128(keepLow, _mm_loadu_si128(cells))));
  _mm_storeu_si128(cells + 1, _mm_or_si128(_mm_and_si128(keepHigh, high),
                                           _mm_andnot_si128(keepHigh, _mm_loadu_si128(cells + 1))));
}
#endif

// Writes ordinary bytes from p as cells from row on, at most limit of them;
// returns how many. Sixteen at a time while both the text and the screen
// have sixteen left (cells beyond limit are rewritten unchanged).
std::ptrdiff_t PutRun(Cell* row, const Cell* screenEnd, const std::uint8_t* p,
                      const std::uint8_t* end, std::ptrdiff_t limit, std::uint8_t attr) {
  std::ptrdiff_t n = 0;
#if defined(__SSE2__)
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  while (end - (p + n) >= 16 && screenEnd - (row + n) >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const unsigned actions = GroundActions(bytes);
    const auto take = static_cast<unsigned>(
        std::min<std::ptrdiff_t>(actions ? std::countr_zero(actions) : 16, limit - n));
    PutSixteen(row + n, bytes, attrs, take);
    n += take;
    if (take < 16) return n;
  }
#endif
  const auto high = static_cast<std::uint16_t>(attr << 8);
  while (n < limit && !kGroundAction[p[n]]) {
    row[n] = static_cast<Cell>(high | p[n]);
    ++n;
  }
  return n;
}

// Draws ordinary bytes from text while the parser is in ground state, row by
// row straight into the screen's cells; returns where it stopped.
const std::uint8_t* DrawRun(ScreenHost& s, const std::uint8_t* p, const std::uint8_t* end) {
  LocalScreen& w = s.emulator;
  const Cell* screenEnd = s.video.RowData(kScreenRows) + kScreenCols;
  const std::uint8_t* start = p;
  while (p < end && !kGroundAction[*p]) {
    Cell* row = s.video.RowData(w.CursorRow) + w.CursorCol - 1;
    // At least one cell, for a cursor that a tab left beyond the window.
    const std::ptrdiff_t room = std::max(w.WinRight - w.CursorCol + 1, 1);
    const std::ptrdiff_t n = PutRun(row, screenEnd, p, end, std::min(room, end - p), w.CurAttr);
    p += n;
    if (n == room) {
      w.CursorCol = w.WinLeft;
      TextNextLine(s);
      w.WrapRow = w.CursorRow;
      w.WrapCol = w.CursorCol;
    } else {
      w.CursorCol = static_cast<std::int16_t>(w.CursorCol + n);
    }
  }
  if (p != start) Place(s);
  return p;
}

// The byte path from p until the parser is back in ground state.
const std::uint8_t* ByteByByte(ScreenHost& s, const std::uint8_t* p, const std::uint8_t* end) {
  const EmulatorParser& q = s.emulator.parser;
  do {
    LocalEmulator(s, *p++);
  } while (p < end && (q.EmuState != kGround || q.MusicMode || q.PatternBytesLeft > 0));
  return p;
}

// Reads a whole ESC [ sequence from text at once, with the same effect as
// its bytes one by one. Each parameter is stored as soon as its digits end
// (the byte path stores it at the next ; or final byte, to the same effect).
// What is rare takes the byte path: a sequence that the text cuts short, a
// number of four digits or more, more than five parameters, and music.
const std::uint8_t* DrawSequence(ScreenHost& s, const std::uint8_t* p, const std::uint8_t* end) {
  std::array<std::int16_t, 5> params{};
  int count = 0;
  const std::uint8_t* at = p + 2;
  auto digit = [&at, end] { return at < end && static_cast<unsigned>(*at - '0') < 10; };
  for (;;) {
    if (digit()) {
      int value = *at++ - '0';
      if (digit()) {
        value = value * 10 + (*at++ - '0');
        if (digit()) {
          value = value * 10 + (*at++ - '0');
          if (digit()) return ByteByByte(s, p, end);
        }
      }
      if (count == 5) return ByteByByte(s, p, end);
      params[count++] = static_cast<std::int16_t>(value);
    }
    if (at == end) return ByteByByte(s, p, end);
    if (*at != ';') break;
    ++at;
  }
  if (*at == 'M') return ByteByByte(s, p, end);
  s.emulator.parser.InsertMode = false;
  // Save cursor is tested before the table of finals: animations send it
  // around nearly every line they draw, and a plain test costs less than a
  // jump that the processor cannot foresee.
  if (*at == 's') TextSaveCursor(s.emulator);
  else if (!TextAnsiFinal(s, *at, {params, count})) TextBreakOff(s, *at);
  return at + 1;
}

}  // namespace

void LocalEmulateText(ScreenHost& s, std::string_view text) {
  const EmulatorParser& q = s.emulator.parser;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (q.EmuState == kGround && q.PatternBytesLeft == 0 && !q.MusicMode) {
      if (!kGroundAction[*p] && !q.InsertMode) {
        p = DrawRun(s, p, end);
        continue;
      }
      if (*p == kEsc && end - p > 1 && p[1] == '[') {
        p = DrawSequence(s, p, end);
        continue;
      }
      TextGround(s, *p++);
      continue;
    }
    LocalEmulator(s, *p++);
  }
}

}  // namespace doorkit
