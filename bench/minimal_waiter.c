/* The floor for the door's memory: the least a C program does on a caller's
   pty in the door's place. It puts the line in raw mode, asks the question,
   echoes what is typed and ends after seven lines; the bench measures its
   peak memory the same way as the door's. */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios found, raw;
  int lines = 0;
  static const char question[] = "Do you wish to change the AutoMessage? Y/N";
  if (tcgetattr(0, &found) == 0) {
    raw = found;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  if (write(1, question, sizeof question - 1) < 0) return 1;
  while (lines < 7) {
    struct pollfd p = {0, POLLIN, 0};
    char bytes[64];
    ssize_t n, i;
    if (poll(&p, 1, -1) < 0) continue;
    n = read(0, bytes, sizeof bytes);
    if (n <= 0) break;
    if (write(1, bytes, (size_t)n) < 0) break;
    for (i = 0; i < n; ++i) lines += bytes[i] == '\r';
  }
  tcsetattr(0, TCSANOW, &found);
  return 0;
}
