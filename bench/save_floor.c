/* The floor for a save under load: the fsyncs of the door's save, and
   nothing else, in a loop, every one of the save's under the lock, one after
   another (the door does the store's and the record's while it waits, and
   flushes its two screens at once). Under a blocking flock of the save lock
   it reads the store, writes the store and two screens beside their files
   (each flushed), writes the record (flushed, renamed into place, its
   directory flushed), renames the three, flushes the directory and removes
   the record; then, with the lock let go, it writes the drop file back the
   same way. The bench runs many at once beside the door.
   Staged, it places the fsyncs as the door does: the store written and
   flushed, the screens' temporary files made and the record written and
   flushed before the lock; under it the screens' content, their two fsyncs
   at once, the record renamed into place and the rest as above.
     save_floor DIR NAME SECONDS [staged]   prints the saves it made */
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char screen[1600];

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int SyncDirectory(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC), ok = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

/* Writes path's new content beside it, flushed; the temporary name in temp. */
static int Prepare(const char* path, const char* content, size_t size, char* temp) {
  int fd;
  snprintf(temp, 4096, "%s.%d.XXXXXX.tmp", path, (int)getpid());
  fd = mkstemps(temp, 4);
  if (fd < 0) return 0;
  if (write(fd, content, size) != (ssize_t)size || fchmod(fd, 0644) != 0 || fsync(fd) != 0) {
    close(fd);
    return 0;
  }
  return close(fd) == 0;
}

static void* SyncThread(void* fd) { return fsync(*(int*)fd) == 0 ? fd : NULL; }

/* The staged save under the lock, its store and record done beforehand. */
static int StagedUnderLock(char files[3][4096], char temps[3][4096], const char* record,
                           const char* recordTemp, const char* lockDir, const char* dir) {
  int fds[3], i, ok = 1;
  pthread_t other;
  void* result = NULL;
  for (i = 1; i < 3; ++i) {
    fds[i] = open(temps[i], O_WRONLY | O_CLOEXEC);
    if (fds[i] < 0 || write(fds[i], screen, sizeof screen) != (ssize_t)sizeof screen ||
        fchmod(fds[i], 0644) != 0)
      return 0;
  }
  if (pthread_create(&other, NULL, SyncThread, &fds[2]) != 0) return 0;
  ok = fsync(fds[1]) == 0;
  pthread_join(other, &result);
  ok = ok && result != NULL && close(fds[1]) == 0 && close(fds[2]) == 0;
  if (!ok || rename(recordTemp, record) != 0 || !SyncDirectory(lockDir)) return 0;
  for (i = 0; i < 3; ++i)
    if (rename(temps[i], files[i]) != 0) return 0;
  return SyncDirectory(dir);
}

int main(int argc, char** argv) {
  char lock[4096], record[4096 + 16], lockDir[4096], files[3][4096], temps[3][4096],
      recordTemp[4096], drop[4096];
  char store[4096];
  const char* names[3] = {"LastMsg.WS4", "AUTO.ANS", "AUTO.ASC"};
  double until;
  long saves = 0;
  int i;
  int staged = argc == 5 && strcmp(argv[4], "staged") == 0;
  if (argc != 4 && !staged) return 2;
  until = Now() + atof(argv[3]);
  memset(screen, 'x', sizeof screen);
  snprintf(lockDir, sizeof lockDir, "%s/LastMsg.WS4.lock", argv[1]);
  snprintf(lock, sizeof lock, "%s", lockDir);
  snprintf(record, sizeof record, "%s/intent", lockDir);
  snprintf(drop, sizeof drop, "%s/%s.SYS", argv[1], argv[2]);
  mkdir(lockDir, 0700);
  for (i = 0; i < 3; ++i) snprintf(files[i], sizeof files[i], "%s/%s", argv[1], names[i]);
  while (Now() < until) {
    struct stat st;
    int fd, in;
    char dropTemp[4096];
    if (staged) {
      if (!Prepare(files[0], screen, 500, temps[0])) return 1;
      for (i = 1; i < 3; ++i) {
        snprintf(temps[i], sizeof temps[i], "%s.%d.XXXXXX.tmp", files[i], (int)getpid());
        in = mkstemps(temps[i], 4);
        if (in < 0) return 1;
        close(in);
      }
      if (!Prepare(record, screen, 600, recordTemp)) return 1;
    }
    fd = open(lock, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) return 1;
    (void)stat(record, &st);
    in = open(files[0], O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
      if (read(in, store, sizeof store) < 0) return 1;
      close(in);
    }
    if (staged) {
      if (!StagedUnderLock(files, temps, record, recordTemp, lockDir, argv[1])) return 1;
    } else {
      for (i = 0; i < 3; ++i)
        if (!Prepare(files[i], screen, i == 0 ? 500 : sizeof screen, temps[i])) return 1;
      if (!Prepare(record, screen, 600, recordTemp) || rename(recordTemp, record) != 0 ||
          !SyncDirectory(lockDir))
        return 1;
      for (i = 0; i < 3; ++i)
        if (rename(temps[i], files[i]) != 0) return 1;
      if (!SyncDirectory(argv[1])) return 1;
    }
    unlink(record);
    close(fd);
    if (!Prepare(drop, screen, 400, dropTemp) || rename(dropTemp, drop) != 0 ||
        !SyncDirectory(argv[1]))
      return 1;
    ++saves;
  }
  printf("%ld\n", saves);
  return 0;
}
